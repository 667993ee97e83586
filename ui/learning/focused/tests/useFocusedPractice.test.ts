import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { SpecialPaperDetail } from '@core/api/endpoints/learningTypes'
import { toast } from '@core/app/toast'
import { FakeEngine, useFakeSpeech } from '@components/reading/tests/fakeEngine'
import { useSpecialPractice } from '../useFocusedPractice'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const ok = <T>(data: T) => Promise.resolve({ code: 1, msg: '操作成功', data })
const papers: Record<number, SpecialPaperDetail> = {
  209: {
    id: 209,
    title: '模拟卷第一套词表',
    type_text: '读多音节词语',
    test_type: 2,
    groups: [
      [
        { text: '国', pinyin: 'guó' },
        { text: '王', pinyin: 'wáng' },
      ],
    ],
    ref_text: '国(guo2)王(wang2)',
  },
  221: { id: 221, title: '我喜欢的一项运动', type_text: '命题说话', test_type: 4, groups: [], ref_text: '' },
}

function serve() {
  vi.spyOn(learningApi, 'listSpecialCategories').mockImplementation(() =>
    ok({ categories: [1, 2, 3, 4].map((type) => ({ type: type as 1, type_text: `题型${type}`, paper_total: 2 })) }),
  )
  vi.spyOn(learningApi, 'listSpecialClassifies').mockImplementation(() => ok({ lists: [{ id: 73, title: '模拟卷词表', total: 3 }] }))
  const list = vi.spyOn(learningApi, 'listSpecialPapers').mockImplementation(() =>
    ok({ lists: [{ id: 209, title: '模拟卷第一套词表' }, { id: 221, title: '我喜欢的一项运动' }], total: 2 }),
  )
  vi.spyOn(learningApi, 'getSpecialDetail').mockImplementation((id) => ok({ ...papers[Number(id)]!, last: undefined }))
  return list
}

async function openedWith(paperId: number) {
  const list = serve()
  const special = useSpecialPractice()
  special.open()
  await flushPromises()
  await special.openPaper(special.papers.value.find((entry) => entry.id === paperId)!)
  return { special, list }
}

useFakeSpeech()

describe('an attempt at a paper', () => {
  it('of words is read against its reference text and submitted with the built one; the row changes without a reload', async () => {
    const { special, list } = await openedWith(209)
    expect(list).toHaveBeenCalledWith({ test_type: 1, classify: 73, page: 1, keyword: '' })
    const submit = vi
      .spyOn(learningApi, 'submitSpecial')
      .mockImplementation(() => ok({ total_score: 90.5, error_total: 3, record_id: 5, usage_time: 12, words: [] }))

    special.startRecording()
    const engine = FakeEngine.made[0]!
    expect(engine.started).toEqual([{ mode: 'chapter', refText: '国(guo2)王(wang2)', phonemes: true }])
    vi.advanceTimersByTime(7_000)
    special.stopRecording()
    expect(toast.warning).toHaveBeenCalledWith('录音至少 10 秒，还需 3 秒')
    expect(special.recording.value).toBe(true)
    vi.advanceTimersByTime(5_000)
    special.stopRecording()
    expect(engine.stopped).toBe(1)

    engine.result('http://h/mine.wav')
    await flushPromises()
    expect(submit).toHaveBeenCalledWith({
      paper_id: 209,
      test_type: 2,
      mine_audio: 'http://h/mine.wav',
      usage_time: 12,
      test_id: 209,
      ref_text: '国(guo2)王(wang2)',
    })
    expect(special.result.value?.total_score).toBe(90.5)
    expect(special.last.value).toMatchObject({ total_score: 90.5, error_total: 3, time_text: '刚刚', id: 5 })
    expect(special.papers.value[0]!.last).toMatchObject({ total_score: 90.5, time_text: '刚刚' })
    expect(list).toHaveBeenCalledTimes(1)
    expect(toast.success).toHaveBeenCalledWith('练习已保存')
  })

  it('of a topic is free speech without a reference text', async () => {
    const { special } = await openedWith(221)
    const submit = vi.spyOn(learningApi, 'submitSpecial').mockImplementation(() => ok({ total_score: 70 }))
    special.startRecording()
    const engine = FakeEngine.made[0]!
    expect(engine.started).toEqual([{ mode: 'freedom', refText: '', phonemes: true }])
    expect(engine.options.params).toEqual({ mode: 'freedom', refText: '' })
    vi.advanceTimersByTime(240_000)
    expect(toast.info).toHaveBeenCalledWith('已达到 240 秒上限，正在自动提交')
    engine.result()
    await flushPromises()
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ test_type: 4, ref_text: '', usage_time: 240 }))
  })

  it.each([
    [4, 'freedom', 4, ''],
    ['4', 'freedom', 4, ''],
    [2, 'chapter', 2, '国(guo2)王(wang2)'],
    ['2', 'chapter', 2, '国(guo2)王(wang2)'],
    ['3', 'chapter', 3, '国(guo2)王(wang2)'],
  ] as const)('of type %j is recorded in %s mode and submitted as type %j', async (type, mode, submitted, refText) => {
    const { special } = await openedWith(209)
    papers[300] = { ...papers[209]!, id: 300, test_type: type as never }
    await special.openPaper({ id: 300, title: '题型' })
    const submit = vi.spyOn(learningApi, 'submitSpecial').mockImplementation(() => ok({ total_score: 70 }))
    special.startRecording()
    const engine = FakeEngine.made[0]!
    expect(engine.started).toEqual([{ mode, refText, phonemes: true }])
    vi.advanceTimersByTime(12_000)
    special.stopRecording()
    engine.result('http://h/mine.wav')
    await flushPromises()
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ paper_id: 300, test_type: submitted }))
  })

  it('keeps its own recording: no new attempt starts until its result has been submitted', async () => {
    const { special } = await openedWith(209)
    const submit = vi.spyOn(learningApi, 'submitSpecial').mockImplementation(() => ok({ total_score: 88 }))
    special.startRecording()
    vi.advanceTimersByTime(30_000)
    special.stopRecording()
    const engine = FakeEngine.made[0]!

    special.startRecording()
    expect([engine.started.length, special.recording.value]).toEqual([1, false])
    expect(toast.warning).toHaveBeenCalledWith('上一次录音正在评分，请稍候')
    expect(special.scoring.value).toBe(true)
    vi.advanceTimersByTime(2_000)
    engine.result('http://h/thirty.wav')
    await flushPromises()

    expect(toast.warning).not.toHaveBeenCalledWith('录音不足 10 秒，请重新录制')
    expect(submit).toHaveBeenCalledWith(expect.objectContaining({ mine_audio: 'http://h/thirty.wav', usage_time: 30 }))
    expect([special.result.value?.total_score, special.scoring.value]).toEqual([88, false])
    special.startRecording()
    expect([engine.started.length, special.recording.value]).toEqual([2, true])
  })

  it('is dropped when another paper is opened while recording', async () => {
    const { special } = await openedWith(209)
    const submit = vi.spyOn(learningApi, 'submitSpecial')
    special.startRecording()
    vi.advanceTimersByTime(15_000)
    await special.openPaper(special.papers.value[1]!)
    FakeEngine.made[0]!.result()
    await flushPromises()
    expect(FakeEngine.made[0]!.cancelled).toBe(1)
    expect(submit).not.toHaveBeenCalled()
    expect(special.paper.value?.id).toBe(221)
  })

  it('is not submitted for another paper opened while its evaluation is still coming', async () => {
    const { special } = await openedWith(209)
    const submit = vi.spyOn(learningApi, 'submitSpecial')
    special.startRecording()
    vi.advanceTimersByTime(12_000)
    special.stopRecording()
    await special.openPaper(special.papers.value[1]!)
    FakeEngine.made[0]!.result()
    await flushPromises()
    expect(FakeEngine.made[0]!.cancelled).toBe(1)
    expect(submit).not.toHaveBeenCalled()
  })

  it('keeps the paper open without a result when the submission fails', async () => {
    const { special } = await openedWith(209)
    vi.spyOn(learningApi, 'submitSpecial').mockImplementation(() => Promise.resolve({ code: 0, msg: '录音无法评测' }))
    special.startRecording()
    vi.advanceTimersByTime(11_000)
    special.stopRecording()
    FakeEngine.made[0]!.result()
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('录音无法评测')
    expect([special.result.value, special.submitting.value, special.paper.value?.id]).toEqual([null, false, 209])
  })

  it('cannot go back to the list while recording', async () => {
    const { special } = await openedWith(209)
    special.startRecording()
    special.backToList()
    expect(toast.warning).toHaveBeenCalledWith('请先结束录音')
    expect(special.paper.value).not.toBeNull()
  })
})

describe('choosing papers', () => {
  it('goes back to the list and loads the first page when the type changes', async () => {
    const { special, list } = await openedWith(209)
    special.changePage(2)
    await flushPromises()
    await special.chooseType(3)
    expect(special.paper.value).toBeNull()
    expect(list).toHaveBeenLastCalledWith({ test_type: 3, classify: 73, page: 1, keyword: '' })
  })

  it('lists a type’s papers without a category when its categories cannot be loaded', async () => {
    const list = serve()
    vi.spyOn(learningApi, 'listSpecialClassifies').mockImplementation(() => Promise.reject(new Error('offline')))
    const special = useSpecialPractice()
    special.open()
    await flushPromises()
    expect(special.classifies.value).toEqual([])
    expect(list).toHaveBeenCalledWith({ test_type: 1, classify: 0, page: 1, keyword: '' })
  })
})
