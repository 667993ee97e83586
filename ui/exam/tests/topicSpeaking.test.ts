import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { toast } from '@core/app/toast'
import { resetNavigationLock } from '@core/router/navigationLock'
import { useExamStore } from '@core/stores/exam'
import ExamQuestionShell from '../frame/ExamQuestionShell.vue'
import TopicSpeakingView from '../items/TopicSpeakingView.vue'
import { AI_MAX_POLLS, recognisedText, waitForAiAnalysis, type AnalysisWait } from '../items/topicSpeaking'
import { engines, installFakeEngine, mountScreen, noMicrophone, players, type MountedScreen } from './itemFixture'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))
vi.mock('@speech/recording/audioPlayer', async () => (await import('./itemFixture')).fakeAudioPlayerModule())
vi.mock('@speech/recording/answerPersistence', () => ({
  keepAnswer: vi.fn(async () => ({ persisted: null, learnerAudioUrl: '' })),
}))
vi.mock('@components/messageDialog', () => ({ openMessageDialog: vi.fn(async () => true) }))

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  resetNavigationLock()
  players.length = 0
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  noMicrophone()
  installFakeEngine()
})

afterEach(() => {
  resetNavigationLock()
  vi.useRealTimers()
})

describe('the recognised text of a talk', () => {
  it.each([
    ['我说话的题目是', '我说话的题目是'],
    [{ hypothesis: '今天天气很好' }, '今天天气很好'],
    [{ hypothesis: ' ', sentenceInfo: [{ hypothesis: '今天' }, {}, { hypothesis: '很好' }] }, '今天很好'],
    [{ result: { hypothesis: '嵌套的' } }, '嵌套的'],
    [{ overall: 10 }, ''],
    [null, ''],
  ])('of %o is "%s"', (result, text) => {
    expect(recognisedText(result)).toBe(text)
  })
})

describe('waiting for the AI analysis after handing in', () => {
  const control = (skip: () => boolean = () => false): AnalysisWait & { shown: number[] } => {
    const shown: number[] = []
    return {
      shown,
      skipped: skip,
      progress: (p) => shown.push(p),
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    }
  }

  it('polls every 2 s at most 60 times, with a progress estimate up to 95', async () => {
    const ask = vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 2 } })
    const wait = control()
    const outcome = waitForAiAnalysis(31, 9, wait)
    await vi.advanceTimersByTimeAsync(AI_MAX_POLLS * 2000)
    await expect(outcome).resolves.toBe(0)
    expect(ask).toHaveBeenCalledTimes(1 + AI_MAX_POLLS)
    expect(ask).toHaveBeenCalledWith({ details_id: 31 })
    expect(wait.shown.slice(0, 3)).toEqual([7, 13, 20])
    expect(wait.shown.at(-1)).toBe(95)
  })

  it.each([
    { name: 'done at once', replies: [{ code: 1, data: { ai_status: 1 } }], outcome: 1, asks: 1 },
    { name: 'failed at once', replies: [{ code: 1, data: { ai_status: -1 } }], outcome: -1, asks: 1 },
    { name: 'refused', replies: [{ code: 0, msg: '该考试没有命题说话的作答' }], outcome: -2, asks: 1 },
    { name: 'done on the third poll', replies: [{ code: 1, data: {} }, { code: 1, data: { ai_status: 0 } }, { code: 1, data: { ai_status: 2 } }, { code: 1, data: { ai_status: 1 } }], outcome: 1, asks: 4 },
    { name: 'refused while polling', replies: [{ code: 1, data: { ai_status: 2 } }, { code: 0 }], outcome: -2, asks: 2 },
  ])('ends with the server: $name', async ({ replies, outcome, asks }) => {
    const ask = vi.spyOn(examApi, 'aiAnalyze')
    for (const reply of replies) ask.mockResolvedValueOnce(reply as never)
    const waiting = waitForAiAnalysis(31, 9, control())
    await vi.advanceTimersByTimeAsync(20_000)
    await expect(waiting).resolves.toBe(outcome)
    expect(ask).toHaveBeenCalledTimes(asks)
  })

  it('goes on polling after a failed poll, but not after a failed first request', async () => {
    const ask = vi.spyOn(examApi, 'aiAnalyze')
    ask.mockRejectedValueOnce(new Error('down'))
    await expect(waitForAiAnalysis(31, 9, control())).resolves.toBe(-2)
    ask.mockResolvedValueOnce({ code: 1, data: { ai_status: 0 } }).mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce({ code: 1, data: { ai_status: 1 } })
    const waiting = waitForAiAnalysis(31, 9, control())
    await vi.advanceTimersByTimeAsync(4000)
    await expect(waiting).resolves.toBe(1)
  })

  it('asks by the exam record without an answer record, and not at all without either', async () => {
    const ask = vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 1 } })
    await expect(waitForAiAnalysis(null, 9, control())).resolves.toBe(1)
    expect(ask).toHaveBeenCalledWith({ record_id: 9 })
    await expect(waitForAiAnalysis(null, null, control())).resolves.toBe(-2)
    expect(ask).toHaveBeenCalledTimes(1)
  })

  it('ends as skipped when the candidate stops waiting', async () => {
    vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 2 } })
    let skipped = false
    const waiting = waitForAiAnalysis(31, 9, control(() => skipped))
    await vi.advanceTimersByTimeAsync(5000)
    skipped = true
    await vi.advanceTimersByTimeAsync(2000)
    await expect(waiting).resolves.toBe(2)
  })
})

describe('the topic speaking item', () => {
  let screen: MountedScreen
  const shell = () => screen.wrapper.findComponent(ExamQuestionShell)
  const topics = () => screen.wrapper.findAll('[data-testid="topic-option"]')

  async function show(): Promise<void> {
    localStorage.setItem(
      'examData',
      JSON.stringify({
        propositionTitles: [
          { id: 1, title: '我的爱好', special_reminder: '' },
          { id: 2, title: '今天的天气', special_reminder: '' },
        ],
        proposition_min: 0,
        proposition_max: 0,
        proposition_id: '404',
        paper_id: '4',
        fast: '2',
      }),
    )
    screen = await mountScreen(TopicSpeakingView, '/topic-speaking')
  }

  async function promptAt(seconds: number): Promise<void> {
    players[0]!.progress(seconds, 61, 61 - seconds)
    await flushPromises()
  }

  afterEach(() => screen?.wrapper.unmount())

  it('allows the choice from 12 s of the prompt, prepares 30 s, and records at the later end', async () => {
    await show()
    await promptAt(10)
    await topics()[1]!.trigger('click')
    expect(toast.warning).toHaveBeenCalledWith('请等待音频播放到可选择题目阶段')
    await promptAt(13)
    expect(toast.info).toHaveBeenCalledWith('现在可以选择题目了')
    await topics()[1]!.trigger('click')
    await flushPromises()
    expect(toast.success).toHaveBeenCalledWith('已选择题目：2. 今天的天气')
    expect(JSON.parse(localStorage.getItem('examResults') ?? '{}')).toEqual({ selectedTopic: '今天的天气', selectedTopicIndex: 1 })
    expect(screen.wrapper.find('[data-testid="topic-preparation"]').text()).toContain('准备倒计时30秒')

    // The choice made at 13 s ends its preparation at 43 s, before the prompt's end: recording waits for that.
    await vi.advanceTimersByTimeAsync(30_000)
    await flushPromises()
    expect(engines).toHaveLength(0)
    players[0]!.ended()
    await flushPromises()
    expect(toast.success).toHaveBeenCalledWith('音频播放完成，可以开始作答')
    expect(engines[0]!.started).toEqual([{ mode: 'freedom', refText: '' }])
    expect(shell().props('mode')).toBe('recording')
  })

  it('chooses the first topic at 25 s for a candidate who did not, and keeps a choice final', async () => {
    await show()
    await promptAt(25)
    expect(toast.success).toHaveBeenCalledWith('已选择题目：1. 我的爱好')
    expect(screen.wrapper.find('[data-testid="topic-preparation"]').exists()).toBe(true)
    // A choice late in the prompt: its preparation outlasts the prompt and starts the recording itself.
    players[0]!.ended()
    await flushPromises()
    expect(engines).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(30_000)
    await flushPromises()
    expect(toast.info).toHaveBeenCalledWith('准备时间到，自动开始作答')
    expect(engines[0]!.started).toHaveLength(1)
  })

  it('refuses a second topic', async () => {
    await show()
    await promptAt(13)
    await topics()[0]!.trigger('click')
    await flushPromises()
    expect(screen.wrapper.findAll('[data-testid="topic-option"]')).toHaveLength(0)
    shell().vm.$emit('toggle')
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith('请等待测试音频播放完成后再开始录音')
  })

  it('hands the exam in after confirmation, waits for the analysis and opens the result', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 9, record_details_id: 31 } })
    vi.spyOn(examApi, 'logPaperEvaluation').mockResolvedValue({ code: 1 })
    const ask = vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 1 } })
    localStorage.setItem('examSource', 'profile')
    await show()
    await promptAt(25)
    players[0]!.ended()
    await vi.advanceTimersByTimeAsync(30_000)
    await vi.advanceTimersByTimeAsync(60_000)
    await flushPromises()
    expect(screen.action()).toBe('提交')
    engines[0]!.options.getRealtimeResult?.({ hypothesis: '我说话的题目是我的爱好' })
    await screen.click()
    engines[0]!.finish({ duration: 58 })
    await flushPromises()
    expect(submit).toHaveBeenCalledWith(
      expect.objectContaining({ test_type: 4, test_id: '404', usage_time: 60, complete: 1, paper_result: '我说话的题目是我的爱好' }),
    )
    expect(ask).toHaveBeenCalledWith({ details_id: 31 })
    expect(screen.wrapper.find('[data-testid="submission-overlay"]').text()).toContain('提交完成')
    await vi.advanceTimersByTimeAsync(600)
    await flushPromises()
    expect(toast.success).toHaveBeenCalledWith('考试提交成功')
    expect(localStorage.getItem('examSource')).toBeNull()
    expect(JSON.parse(localStorage.getItem('examResults') ?? '{}')).toMatchObject({ record_id: 9 })
    await vi.waitFor(() => expect(screen.router.currentRoute.value.fullPath).toBe('/result?type=1'))
  })

  it('stops the total time once the exam is handed in, so that the analysis may be awaited', async () => {
    vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 9, record_details_id: 31, complete: 1 } })
    vi.spyOn(examApi, 'logPaperEvaluation').mockResolvedValue({ code: 1 })
    vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 0 } })
    await show()
    await promptAt(25)
    players[0]!.ended()
    await vi.advanceTimersByTimeAsync(30_000 + 61_000)
    const exam = useExamStore()
    exam.setTotalRemainingTime(5)
    exam.startTotalTimeTimer()
    await screen.click()
    engines[0]!.finish({ duration: 58 })
    await flushPromises()
    expect(screen.wrapper.find('[data-testid="submission-overlay"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(exam.totalRemainingTime).toBe(5)
    expect(toast.warning).not.toHaveBeenCalledWith('考试时间已结束，考试自动完成')
    expect(screen.router.currentRoute.value.path).toBe('/topic-speaking')
  })

  it('hands the exam in when its time is spent on attempts that ended without a result', async () => {
    const submit = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 9, record_details_id: 31, complete: 1 } })
    vi.spyOn(examApi, 'logPaperEvaluation').mockResolvedValue({ code: 1 })
    vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 1 } })
    await show()
    await promptAt(25)
    players[0]!.ended()
    await vi.advanceTimersByTimeAsync(30_000 + 170_000)
    engines[0]!.fail('服务繁忙')
    await flushPromises()
    await screen.click()
    await vi.advanceTimersByTimeAsync(10_000)
    engines[0]!.fail('服务繁忙')
    await flushPromises()
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ test_type: 4, usage_time: 180, complete: 1, payload: null }))
    await vi.advanceTimersByTimeAsync(600)
    await vi.waitFor(() => expect(screen.router.currentRoute.value.fullPath).toBe('/result?type=1'))
  })

  it('keeps the candidate on the item when handing in fails', async () => {
    vi.spyOn(examApi, 'submitRecord').mockRejectedValue(new Error('down'))
    await show()
    await promptAt(25)
    players[0]!.ended()
    await vi.advanceTimersByTimeAsync(30_000 + 61_000)
    await screen.click()
    engines[0]!.finish({ duration: 58 })
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith('提交异常，请重试')
    expect(screen.wrapper.find('[data-testid="submission-overlay"]').exists()).toBe(false)
    expect(screen.action()).toBe('提交')
    expect(screen.router.currentRoute.value.path).toBe('/topic-speaking')
  })
})
