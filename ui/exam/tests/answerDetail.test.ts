import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { AiAnalysisPoller, DETAIL_MAX_POLLS, TIMEOUT_TEXT } from '../result/aiAnalysis'
import { SECTIONS, detailFigures, detailSections, rateColour, type LoadedSections } from '../result/answerFigures'
import { expectedContour } from '@components/reading/toneContour'
import { expectedTone, hasToneMistake, learnerContour } from '../result/toneContour'

describe('the answer detail figures', () => {
  it('sums scores and errors, and averages the rates of the sections there are', () => {
    const sections: LoadedSections = {
      monosyllable: { full_marks: 10, total_score: 9.55, error_number: 2 },
      polysyllabic: { full_marks: 20, total_score: '14', error_number: '3' },
    }
    // 96 % and 70 %: the two absent sections do not count.
    expect(detailFigures(sections)).toEqual({ total: '23.6', errors: 5, averageRate: 83 })
  })

  it('counts a section with full marks but no score, and one with a score but no full marks', () => {
    const sections: LoadedSections = {
      monosyllable: { full_marks: 10, total_score: 0 },
      reading: { total_score: 27 },
      proposition: { error_number: 4 },
    }
    // 0 % and 27 / 30 = 90 %; topic speaking has neither.
    expect(detailFigures(sections)).toEqual({ total: '27.0', errors: 4, averageRate: 45 })
    expect(detailFigures({})).toEqual({ total: '0.0', errors: 0, averageRate: 0 })
  })

  it.each([
    [9, '#67c23a'],
    [7, '#e6a23c'],
    [6.9, '#f56c6c'],
  ])('colours a single-syllable score of %s as %s', (score, colour) => {
    expect(rateColour({ total_score: score }, SECTIONS[0]!)).toBe(colour)
  })

  it('reads the sections under details, else at the top', () => {
    expect(Object.keys(detailSections({ details: { reading: { words: [] } } }))).toEqual(['reading'])
    expect(Object.keys(detailSections({ monosyllable: {}, polysyllabic: {} }))).toEqual(['monosyllable', 'polysyllabic'])
  })
})

describe('a wrongly toned character', () => {
  it.each([
    [{ text: '好', pinyin: 'hǎo' }, 3],
    [{ text: '的', pinyin: 'de' }, 5],
    [{ text: '一', pinyin: 'yī', expected_tone: 2 }, 2],
    [{ text: '？', pinyin: '' }, 0],
  ])('expects %o in tone %s', (character, tone) => {
    expect(expectedTone(character)).toBe(tone)
  })

  it('is one read wrong whose heard tone differs, or whose contour was kept', () => {
    expect(hasToneMistake({ text: '民', pinyin: 'mín', confidence_level: 3, particulars: { tone: 4 } })).toBe(true)
    expect(hasToneMistake({ text: '民', pinyin: 'mín', confidence_level: 3, particulars: { tone: 2 } })).toBe(false)
    expect(hasToneMistake({ text: '民', pinyin: 'mín', confidence_level: 1, particulars: { tone: 4 } })).toBe(false)
    expect(hasToneMistake({ text: '民', pinyin: 'mín', confidence_level: 2, pitch: [-1, 0, 1] })).toBe(true)
  })

  it('draws the measured contour when there is one, else the shape of the tone heard', () => {
    expect(learnerContour({ text: '民', pinyin: 'mín', confidence_level: 3, particulars: { tone: 4 } })).toEqual({
      expected: 2,
      heard: 4,
      pitch: expectedContour(4, 8),
      measured: false,
    })
    expect(learnerContour({ text: '民', pinyin: 'mín', confidence_level: 3, particulars: { tone: 4 }, pitch: [5, '0', -5] })).toMatchObject({
      pitch: [5, 0, -5],
      measured: true,
    })
    expect(learnerContour({ text: '民', pinyin: 'mín', confidence_level: 3 }).pitch).toEqual([])
  })
})

describe('the AI analysis on the answer detail', () => {
  const topic = { id: 31, paper_result: '我说话的题目是我的爱好', ai_status: 0 }
  let ask: ReturnType<typeof vi.spyOn>

  beforeEach(() => {
    vi.useFakeTimers()
    ask = vi.spyOn(examApi, 'aiAnalyze').mockResolvedValue({ code: 1, data: { ai_status: 2 } })
  })
  afterEach(() => vi.useRealTimers())

  it('asks at once and every 2 s, and gives up after 45 polls with a retry', async () => {
    const poller = new AiAnalysisPoller(vi.fn())
    poller.start(topic)
    await vi.advanceTimersByTimeAsync(0)
    expect(ask).toHaveBeenCalledWith({ details_id: 31 })
    await vi.advanceTimersByTimeAsync(DETAIL_MAX_POLLS * 2000)
    expect(ask).toHaveBeenCalledTimes(1 + DETAIL_MAX_POLLS)
    expect(poller.state.status).toBe(2)
    await vi.advanceTimersByTimeAsync(2000)
    expect(poller.state).toMatchObject({ status: -1, error: TIMEOUT_TEXT })
    await vi.advanceTimersByTimeAsync(60_000)
    expect(ask).toHaveBeenCalledTimes(1 + DETAIL_MAX_POLLS)

    ask.mockResolvedValue({
      code: 1,
      data: {
        ai_status: 1,
        content: '',
        analysis: {
          text_punctuated: ' 我说话的题目是我的爱好。 ',
          summary: '（自动生成的反馈）本题估计得分 30 / 40 分。',
          dimensions: [{ name: '说话时长', score: 80, comment: '时长达标。' }],
          suggestions: ['继续保持。'],
        },
      },
    })
    poller.retry()
    await vi.advanceTimersByTimeAsync(0)
    expect(poller.state).toMatchObject({
      status: 1,
      error: '',
      textPunctuated: '我说话的题目是我的爱好。',
      dimensions: [{ name: '说话时长', score: 80, comment: '时长达标。' }],
      suggestions: ['继续保持。'],
    })
  })

  it('reloads the details once when the analysis is done, and stops', async () => {
    const reload = vi.fn()
    ask.mockResolvedValue({ code: 1, data: { ai_status: 1, analysis: { summary: 's' } } })
    const poller = new AiAnalysisPoller(reload)
    poller.start(topic)
    await vi.advanceTimersByTimeAsync(10_000)
    poller.start(topic)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(reload).toHaveBeenCalledTimes(1)
    expect(ask).toHaveBeenCalledTimes(2)
  })

  it.each([
    { name: 'no answer record', section: { paper_result: 'x', ai_status: 1 } },
    { name: 'no transcript and no analysis', section: { id: 31, paper_result: '', ai_status: 0 } },
  ])('shows nothing and asks nothing for $name', async ({ section }) => {
    const poller = new AiAnalysisPoller(vi.fn())
    poller.start(section)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(poller.state.status).toBe(-2)
    expect(ask).not.toHaveBeenCalled()
  })

  it.each([1, 2, -1])('shows the analysis of a talk without a transcript when the server has one (ai_status %s)', async (aiStatus) => {
    ask.mockResolvedValue({ code: 1, data: { ai_status: 1, analysis: { summary: '语速适中。', text_punctuated: '我的爱好是读书。' } } })
    const poller = new AiAnalysisPoller(vi.fn())
    poller.start({ id: 31, paper_result: '', ai_status: aiStatus })
    await vi.advanceTimersByTimeAsync(0)
    expect(ask).toHaveBeenCalledWith({ details_id: 31 })
    expect(poller.state).toMatchObject({ status: 1, summary: '语速适中。', textPunctuated: '我的爱好是读书。' })
  })

  it('hides the panel on a refusal, and after closing ignores what arrives', async () => {
    ask.mockResolvedValueOnce({ code: 0, msg: '答题记录不存在' })
    const refused = new AiAnalysisPoller(vi.fn())
    refused.start(topic)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(refused.state).toMatchObject({ status: -2, error: '答题记录不存在' })
    expect(ask).toHaveBeenCalledTimes(1)

    let answer: (value: unknown) => void = () => {}
    ask.mockReturnValue(new Promise((resolve) => (answer = resolve)) as never)
    const closed = new AiAnalysisPoller(vi.fn())
    closed.start(topic)
    closed.close()
    answer({ code: 1, data: { ai_status: 1, analysis: { summary: 'late' } } })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(closed.state.status).toBe(0)
    expect(closed.state.summary).toBe('')
  })

  it('a failed retry shows its error', async () => {
    ask.mockResolvedValueOnce({ code: 1, data: { ai_status: -1, error: '没有可分析的说话内容' } })
    const poller = new AiAnalysisPoller(vi.fn())
    poller.start(topic)
    await vi.advanceTimersByTimeAsync(0)
    expect(poller.state).toMatchObject({ status: -1, error: '没有可分析的说话内容' })
    ask.mockRejectedValue(new Error('Failed to fetch'))
    poller.retry()
    await vi.advanceTimersByTimeAsync(0)
    expect(poller.state).toMatchObject({ status: -1, error: 'Failed to fetch' })
  })
})
