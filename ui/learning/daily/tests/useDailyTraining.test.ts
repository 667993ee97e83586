import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { learningApi } from '@core/api/endpoints/learningApi'
import { toast } from '@core/app/toast'
import { FakeAudio, FakeEngine, useFakeSpeech } from '@components/reading/tests/fakeEngine'
import { useDailyTraining } from '../useDailyTraining'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const ok = <T>(data: T) => Promise.resolve({ code: 1, msg: '操作成功', data })
const day = (date: string, total = 4, done = 0) => ({ date, week: '周日', total, done, percent: 0, is_today: false, finished: false })
const items = [
  { id: 1, text: '举', pinyin: 'jǔ', kind: '字' as const, chars: [{ text: '举', pinyin: 'jǔ' }], standard_audio: '' },
  { id: 2, text: '丢', pinyin: 'diū', kind: '字' as const, chars: [{ text: '丢', pinyin: 'diū' }], standard_audio: 'http://h/diu.wav' },
  { id: 3, text: '爽快', pinyin: 'shuǎng kuài', kind: '词' as const, chars: [{ text: '爽', pinyin: 'shuǎng' }, { text: '快', pinyin: 'kuài' }] },
]

function serve({ total = 4 } = {}) {
  vi.spyOn(learningApi, 'getTrainingDirectory').mockImplementation(() =>
    ok({ days: [day('2026-12-13', total), day('2026-12-12')], today: '2026-12-13', weakness: { summary: '还没有练习数据' } }),
  )
  return vi
    .spyOn(learningApi, 'getTrainingDay')
    .mockImplementation((date) => ok({ date, date_text: '今日', total, done: 0, items: structuredClone(items) }))
}

async function opened() {
  const daily = useDailyTraining()
  daily.open()
  await flushPromises()
  return daily
}

useFakeSpeech()

describe('testing a section', () => {
  it('records the section in one go, scores every item and records the scores for the tested day', async () => {
    serve()
    const daily = await opened()
    expect(daily.chosenDate.value).toBe('2026-12-13')
    const follow = vi.spyOn(learningApi, 'followReading').mockImplementation(() =>
      ok({ words: [[{ text: '举', confidence_level: 1 as const }], [{ text: '丢', confidence_level: 2 as const }]] }),
    )
    const submit = vi.spyOn(learningApi, 'submitTrainingBatch').mockImplementation(() => ok({ done: 2, total: 4 }))

    daily.testSection('single')
    const engine = FakeEngine.made[0]!
    expect(engine.started).toEqual([{ mode: 'chapter', refText: '举(ju3) 丢(diu1) ', phonemes: true }])
    expect(daily.buttonDisabled('single')).toBe(true)
    expect(daily.buttonDisabled('multi')).toBe(true)
    vi.advanceTimersByTime(10_000)
    expect(daily.buttonDisabled('single')).toBe(false)
    daily.testSection('single')
    expect([engine.stopped, daily.testing.value]).toEqual([1, null])

    engine.result('http://h/mine.wav')
    await flushPromises()
    expect(follow).toHaveBeenCalledWith({
      character: '举 丢',
      mine_audio: 'http://h/mine.wav',
      test_type: 1,
      segmentation: 0,
      ref_text: '',
    })
    expect(submit).toHaveBeenCalledWith('2026-12-13', [
      { item_id: '1', score: 100 },
      { item_id: '2', score: 50 },
    ])
    expect(daily.sections.value.single.map((item) => [item.done, item.score])).toEqual([
      [true, 100],
      [true, 50],
    ])
    expect(daily.days.value[0]).toMatchObject({ done: 2, total: 4, percent: 50, finished: false })
    expect(daily.set.value).toMatchObject({ done: 2, total: 4 })
    expect(daily.lastScores.single).toBe(75)
    expect(toast.success).toHaveBeenCalledWith('本次得分 75 分，恭喜！')
  })

  it('keeps the new levels but no score when recording the scores fails', async () => {
    serve()
    const daily = await opened()
    vi.spyOn(learningApi, 'followReading').mockImplementation(() => ok({ words: [{ text: '爽', confidence_level: 1 as const }] }))
    vi.spyOn(learningApi, 'submitTrainingBatch').mockImplementation(() => Promise.resolve({ code: 0, msg: '' }))
    daily.testSection('multi')
    vi.advanceTimersByTime(12_000)
    daily.testSection('multi')
    FakeEngine.made[0]!.result()
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('记录失败')
    expect(toast.success).not.toHaveBeenCalled()
    expect(daily.lastScores.multi).toBeUndefined()
    expect(daily.sections.value.multi[0]!.chars.map((c) => c.confidence_level)).toEqual([1, undefined])
  })

  it('lands a result on the section it was recorded for, with no other section started while it is scored', async () => {
    serve()
    const daily = await opened()
    let answer: (value: unknown) => void = () => {}
    const follow = vi.spyOn(learningApi, 'followReading').mockImplementation(
      () => new Promise((resolve) => (answer = resolve)) as never,
    )
    const submit = vi.spyOn(learningApi, 'submitTrainingBatch').mockImplementation(() => ok({ done: 2, total: 4 }))
    daily.testSection('single')
    vi.advanceTimersByTime(10_000)
    daily.testSection('single')
    const engine = FakeEngine.made[0]!
    const whileScored = () => [daily.scoring.value, daily.buttonDisabled('single'), daily.buttonDisabled('multi')]

    // Scored by the service, then by the server: both sections wait.
    daily.testSection('multi')
    expect([engine.started.length, daily.testing.value]).toEqual([1, null])
    expect(toast.warning).toHaveBeenCalledWith('上一次录音正在评分，请稍候')
    expect(whileScored()).toEqual(['single', true, true])
    engine.result('http://h/mine.wav')
    await flushPromises()
    expect(whileScored()).toEqual(['single', true, true])
    answer({ code: 1, msg: '', data: { words: [{ text: '举', confidence_level: 1 }, { text: '丢', confidence_level: 1 }] } })
    await flushPromises()

    expect(follow).toHaveBeenCalledTimes(1)
    expect(follow).toHaveBeenCalledWith(expect.objectContaining({ character: '举 丢', test_type: 1 }))
    expect(submit).toHaveBeenCalledWith('2026-12-13', [
      { item_id: '1', score: 100 },
      { item_id: '2', score: 100 },
    ])
    expect(daily.lastScores).toEqual({ single: 100 })
    expect(whileScored()).toEqual([null, false, false])
    daily.testSection('multi')
    expect([engine.started.length, daily.testing.value]).toEqual([2, 'multi'])
  })

  it('lets the other section start once a failed evaluation has been told', async () => {
    serve()
    const daily = await opened()
    daily.testSection('multi')
    vi.advanceTimersByTime(10_000)
    daily.testSection('multi')
    const engine = FakeEngine.made[0]!
    engine.options.engineBackResultError?.(23110, '评测超时')
    expect(toast.error).toHaveBeenCalledWith('评测错误：评测超时')
    expect([daily.scoring.value, daily.buttonDisabled('single')]).toEqual([null, false])
  })

  it('ends by itself at 240 seconds', async () => {
    serve()
    const daily = await opened()
    daily.testSection('single')
    vi.advanceTimersByTime(240_000)
    expect(toast.info).toHaveBeenCalledWith('录音已达 240 秒上限，自动提交评测')
    expect([FakeEngine.made[0]!.stopped, daily.testing.value]).toEqual([1, null])
  })

  it('refuses playback and another day while a section is under test', async () => {
    const load = serve()
    const daily = await opened()
    daily.testSection('single')
    await daily.playItem(daily.sections.value.single[1]!)
    daily.chooseDay('2026-12-12')
    expect(vi.mocked(toast.warning).mock.calls).toEqual([
      ['正在测试录音，请先点「结束并评分」'],
      ['正在测试录音，请先点「结束并评分」'],
    ])
    expect(FakeAudio.made).toHaveLength(0)
    expect(load).toHaveBeenCalledTimes(1)
  })
})

describe('model readings', () => {
  it('are fetched once for an item without one, then played without a request', async () => {
    serve()
    const daily = await opened()
    const follow = vi.spyOn(learningApi, 'followReading').mockImplementation(() => ok({ standard_audio: 'http://h/ju.wav' }))
    const item = daily.sections.value.single[0]!
    await daily.playItem(item)
    expect(follow).toHaveBeenCalledWith({ character: '举', test_type: 1, segmentation: 0 })
    expect(FakeAudio.made.map((audio) => audio.src)).toEqual(['http://h/ju.wav'])
    expect(daily.playingId.value).toBe('1')
    FakeAudio.ended()
    expect(daily.playingId.value).toBeNull()
    await daily.playItem(item)
    expect(follow).toHaveBeenCalledTimes(1)
    expect(FakeAudio.made).toHaveLength(2)
  })

  it('are reported missing when the server has none', async () => {
    serve()
    const daily = await opened()
    vi.spyOn(learningApi, 'followReading').mockImplementation(() => ok({}))
    await daily.playItem(daily.sections.value.multi[0]!)
    expect(toast.warning).toHaveBeenCalledWith('暂无示范发音')
    expect(daily.playingId.value).toBeNull()
  })
})

describe('the directory', () => {
  it('shows a day whose set is empty at 0 % and not finished', async () => {
    serve({ total: 0 })
    const daily = await opened()
    expect(daily.days.value[0]).toMatchObject({ percent: 0, finished: false, total: 0 })
  })

  it('stays empty with no day chosen when it cannot be loaded', async () => {
    vi.spyOn(learningApi, 'getTrainingDirectory').mockImplementation(() => Promise.resolve({ code: 0, msg: '' }))
    const daily = await opened()
    expect(toast.error).toHaveBeenCalledWith('获取训练目录失败')
    expect([daily.days.value, daily.chosenDate.value]).toEqual([[], ''])
  })
})
