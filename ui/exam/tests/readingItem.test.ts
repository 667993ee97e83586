import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { toast } from '@core/app/toast'
import { resetNavigationLock } from '@core/router/navigationLock'
import { useExamStore } from '@core/stores/exam'
import { readExamResults } from '../examRecords'
import ExamQuestionShell from '../frame/ExamQuestionShell.vue'
import SingleSyllableView from '../items/SingleSyllableView.vue'
import { keepAnswer } from '@speech/recording/answerPersistence'
import { engines, installFakeEngine, mountScreen, noMicrophone, players, type MountedScreen } from './itemFixture'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))
vi.mock('@speech/recording/audioPlayer', async () => (await import('./itemFixture')).fakeAudioPlayerModule())
vi.mock('@speech/recording/answerPersistence', () => ({
  keepAnswer: vi.fn(async () => ({ persisted: null, learnerAudioUrl: 'http://media/kestrix/answer.wav' })),
}))

const EXAM_DATA = {
  monosyllable: [
    { text: '波', pinyin: 'bō', confidence_level: 0 },
    { text: '民', pinyin: 'mín', confidence_level: 0 },
  ],
  monosyllable_title: '',
  monosyllable_min: 0,
  monosyllable_max: 0,
  monosyllable_id: '401',
  paper_id: '4',
  fast: '2',
}

let screen: MountedScreen

async function show(data: Record<string, unknown> = EXAM_DATA): Promise<MountedScreen> {
  localStorage.setItem('examData', JSON.stringify(data))
  screen = await mountScreen(SingleSyllableView, '/single-syllable')
  return screen
}

async function pass(seconds: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(seconds * 1000)
  await flushPromises()
}

/** The prompt plays to its end; the item then starts recording by itself. */
async function endPrompt(): Promise<void> {
  players[0]!.progress(12, 12, 0)
  players[0]!.ended()
  await flushPromises()
}

const shell = () => screen.wrapper.findComponent(ExamQuestionShell)

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  resetNavigationLock()
  players.length = 0
  ;(globalThis as { refusePlayback?: boolean }).refusePlayback = false
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  noMicrophone()
  installFakeEngine()
  vi.spyOn(examApi, 'logPaperEvaluation').mockResolvedValue({ code: 1 })
  vi.spyOn(examApi, 'renewRecordDetail').mockResolvedValue({ code: 1 })
})

afterEach(() => {
  screen?.wrapper.unmount()
  resetNavigationLock()
  vi.useRealTimers()
})

describe('a reading item', () => {
  it('plays its prompt, records at its end, and submits the answer once the result is in', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 77, record_details_id: 5 } })
    await show()
    expect(useExamStore().currentStep).toBe(5)
    expect(players[0]!.url).toBe('/music/SingleSyllable.mp3')
    players[0]!.progress(6, 12, 6)
    await flushPromises()
    expect(shell().props('mode')).toBe('playing')
    expect(shell().props('progress')).toBe(50)

    await endPrompt()
    expect(toast.success).toHaveBeenCalledWith('音频播放完成，自动开始录音')
    expect(engines[0]!.started).toEqual([{ mode: 'chapter', refText: '波(bo1) 民(min2) ' }])
    expect(engines[0]!.options.coreType.langType).toBe('zh-cmn-Hans-CN')
    expect(shell().props('mode')).toBe('recording')

    // No way out before the minimum answer of 30 s.
    await pass(29)
    expect(screen.action()).toBeNull()
    await pass(1)
    expect(screen.action()).toBe('下一题')
    expect(shell().props('progress')).toBeCloseTo((30 / 210) * 100)

    await screen.click()
    await screen.click()
    expect(engines[0]!.stops).toBe(1)
    expect(submit).not.toHaveBeenCalled()

    engines[0]!.piece()
    engines[0]!.finish({ overall: 91, audioUrl: 'http://svc/soe/a.wav' })
    await flushPromises()
    expect(submit).toHaveBeenCalledTimes(1)
    expect(submit).toHaveBeenCalledWith({
      paper_id: '4',
      test_type: 1,
      test_id: '401',
      fast: '2',
      usage_time: 30,
      payload: { overall: 91, audioUrl: 'http://svc/soe/a.wav' },
      mine_audio: 'http://media/kestrix/answer.wav',
      paper_result: '',
      challenge: '',
      complete: 0,
    })
    expect(JSON.parse(localStorage.getItem('examResults') ?? '{}')).toEqual({ record_id: 77 })
    expect(toast.success).toHaveBeenCalledWith('单音节测试提交成功')
    await vi.waitFor(() => expect(screen.router.currentRoute.value.path).toBe('/multi-syllable'))
  })

  it('refuses to start recording while the prompt plays', async () => {
    await show()
    shell().vm.$emit('toggle')
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith('请等待测试音频播放完成后再开始录音')
    expect(engines).toHaveLength(0)
  })

  it('bounds the recording time of all attempts by the item time limit', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    await show()
    await endPrompt()
    // The first attempt ends in an evaluation error after 100 s; the learner records again.
    await pass(100)
    engines[0]!.fail('服务繁忙')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('评测错误: 服务繁忙')
    expect(screen.action()).toBe('重新录音')
    await screen.click()
    expect(engines[0]!.started).toHaveLength(2)

    // 110 s of the 210 s are left for the second attempt.
    await pass(109)
    expect(engines[0]!.stops).toBe(0)
    await pass(1)
    expect(engines[0]!.stops).toBe(1)
    expect(toast.warning).toHaveBeenCalledWith('时间已到，录音自动停止')

    engines[0]!.finish()
    await flushPromises()
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ usage_time: 210, test_type: 1 }))
  })

  it.each([
    { name: 'a result too short', last: 'finish', payload: { overall: 90, audioUrl: 'http://svc/soe/a.wav' } },
    { name: 'no result at all', last: 'fail', payload: null },
  ] as const)('hands in what exists once the time is spent on attempts: $name', async ({ last, payload }) => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    await show()
    await endPrompt()
    // 200 s end in an evaluation error; the 10 s left make an answer shorter than the minimum.
    await pass(200)
    engines[0]!.fail('服务繁忙')
    await flushPromises()
    await screen.click()
    await pass(10)
    expect(toast.warning).toHaveBeenCalledWith('时间已到，录音自动停止')
    if (last === 'finish') engines[0]!.finish()
    else engines[0]!.fail('服务繁忙')
    await flushPromises()
    expect(submit).toHaveBeenCalledTimes(1)
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ usage_time: 210, test_type: 1, payload }))
    await vi.waitFor(() => expect(screen.router.currentRoute.value.path).toBe('/multi-syllable'))
  })

  it('offers a new recording for an answer too short to submit, and keeps counting down from where it stood', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    await show()
    await endPrompt()
    await pass(25)
    shell().vm.$emit('toggle')
    engines[0]!.finish()
    await flushPromises()
    expect(screen.action()).toBe('重新录音')
    shell().vm.$emit('submit')
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith('录音时间太短，请重试')
    expect(submit).not.toHaveBeenCalled()

    await screen.click()
    expect(engines[0]!.started).toHaveLength(2)
    expect(shell().props('recordedSeconds')).toBe(0)
    // 185 s of the budget remain: the new recording stops itself after them.
    await pass(185)
    expect(engines[0]!.stops).toBe(2)
  })

  it('stops a recording at the paper maximum once, and submits the answer when its result arrives', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    await show({ ...EXAM_DATA, monosyllable_min: 5, monosyllable_max: 40 })
    await endPrompt()
    await pass(40)
    expect(engines[0]!.stops).toBe(1)
    expect(shell().props('recordedSeconds')).toBe(40)
    await pass(5)
    expect(engines[0]!.stops).toBe(1)
    engines[0]!.finish()
    await flushPromises()
    expect(submit).toHaveBeenCalledTimes(1)
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ usage_time: 40 }))
  })

  it('ends an attempt the microphone refused, and lets the learner try again', async () => {
    await show()
    await endPrompt()
    engines[0]!.options.micForbidCallback?.('13000:用户拒绝了麦克风权限')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('麦克风权限被拒绝: 13000:用户拒绝了麦克风权限')
    expect(shell().props('isRecording')).toBe(false)
    await pass(60)
    expect(shell().props('recordedSeconds')).toBe(0)
    expect(screen.action()).toBe('重新录音')
    await screen.click()
    expect(engines[0]!.started).toHaveLength(2)
  })

  it('says that the recording is being sent while a slow upload holds the submission, and submits once it is', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    const closed = vi.fn()
    vi.mocked(toast.persistent).mockReturnValue({ setText: vi.fn(), close: closed })
    let uploaded: (saved: { persisted: null; learnerAudioUrl: string }) => void = () => {}
    vi.mocked(keepAnswer).mockReturnValueOnce(new Promise((resolve) => (uploaded = resolve)))
    await show()
    await endPrompt()
    await pass(30)
    await screen.click()
    engines[0]!.finish()
    await pass(5)
    expect(toast.persistent).toHaveBeenCalledWith('正在上传录音，请稍候…')
    expect(submit).not.toHaveBeenCalled()
    // The upload failed after its time limit: the answer goes without the learner's copy.
    uploaded({ persisted: null, learnerAudioUrl: '' })
    await flushPromises()
    expect(closed).toHaveBeenCalled()
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ mine_audio: 'http://svc/soe/a.wav' }))
  })

  it('moves on when the submission fails, keeping the answer to send with the next one', async () => {
    vi.spyOn(examApi, 'submitRecord').mockRejectedValue(new Error('网络错误'))
    await show()
    await endPrompt()
    await pass(30)
    await screen.click()
    engines[0]!.finish({ overall: 80 })
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('考试结果提交失败: 网络错误')
    expect(toast.warning).toHaveBeenCalledWith('提交异常，继续下一题')
    const results = readExamResults()
    expect(results.record_id).toBeUndefined()
    expect(results.unsentAnswers).toEqual([
      expect.objectContaining({ testType: 1, paperId: '4', testId: '401', usageTime: 30, payload: { overall: 80 } }),
    ])
    await vi.waitFor(() => expect(screen.router.currentRoute.value.path).toBe('/multi-syllable'))
  })

  it('answers without its prompt when the prompt cannot be played', async () => {
    ;(globalThis as { refusePlayback?: boolean }).refusePlayback = true
    await show()
    expect(toast.error).toHaveBeenCalledWith('播放音频失败，请重试')
    expect(engines[0]!.started).toHaveLength(1)
    expect(shell().props('mode')).toBe('recording')
  })

  it('releases the engine and the prompt when left while recording, and submits nothing', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord')
    await show()
    await endPrompt()
    await pass(40)
    screen.wrapper.unmount()
    expect(engines[0]).toMatchObject({ stops: 1, cancelled: 1, destroyed: true })
    expect(players[0]!.destroyed).toBe(true)
    await pass(300)
    expect(submit).not.toHaveBeenCalled()
  })
})
