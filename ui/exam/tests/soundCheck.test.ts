import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { NO_PAPER_ERROR, PAPER_ERROR, prepareExamData, recordingProgress, statusText } from '../soundCheck/soundCheck'

beforeEach(() => {
  localStorage.clear()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

const DETAILS = {
  monosyllable: { id: 401, words: [[{ text: '波', pinyin: 'bō' }]], audio_min_mock: 3, audio_max_mock: 15 },
  reading: { id: 403, words: [], paper_result: '细细的春雨' },
  proposition: { id: 404, words: [], paper_proposition: [{ id: 1, title: '我的爱好' }] },
  monosyllable_title: '一、读单音节字词',
}

describe('preparing the paper for the items', () => {
  it('keeps the chosen paper\'s content as examData', async () => {
    localStorage.setItem('selectedTestPaper', JSON.stringify({ id: 4, fast: 2 }))
    const details = vi.spyOn(examApi, 'getPaperDetails').mockResolvedValue({ code: 1, data: { details: DETAILS } })
    await expect(prepareExamData()).resolves.toEqual({ ok: true })
    expect(details).toHaveBeenCalledWith('4')
    const data = JSON.parse(localStorage.getItem('examData') ?? '{}')
    expect(data).toMatchObject({
      paper_id: '4',
      fast: '2',
      monosyllable: [{ text: '波', pinyin: 'bō', confidence_level: 0 }],
      monosyllable_min: 3,
      monosyllable_max: 15,
      reading_paper_result: '细细的春雨',
      propositionTitles: [{ id: 1, title: '我的爱好', special_reminder: '' }],
      proposition_id: '404',
    })
  })

  it('picks a paper when none is chosen, and says so when there is none', async () => {
    const list = vi.spyOn(examApi, 'listPapers').mockResolvedValue({ code: 1, data: { lists: [] } })
    await expect(prepareExamData()).resolves.toEqual({ ok: false, error: NO_PAPER_ERROR })
    expect(list).toHaveBeenCalled()
  })

  it.each([
    { name: 'a refusal', reply: () => Promise.resolve({ code: 0, msg: '试卷不存在' }) },
    { name: 'a reply without data', reply: () => Promise.resolve({ code: 1 }) },
    { name: 'a failed request', reply: () => Promise.reject(new Error('down')) },
  ])('stops with the paper error after $name, leaving an earlier examData alone', async ({ reply }) => {
    localStorage.setItem('selectedTestPaper', JSON.stringify({ id: 4 }))
    localStorage.setItem('examData', '{"paper_id":"1"}')
    vi.spyOn(examApi, 'getPaperDetails').mockImplementation(reply as never)
    await expect(prepareExamData()).resolves.toEqual({ ok: false, error: PAPER_ERROR })
    expect(localStorage.getItem('examData')).toBe('{"paper_id":"1"}')
  })
})

describe('the sound check texts', () => {
  it('counts ten ticks to a full bar', () => {
    expect([1, 5, 9, 10, 11].map(recordingProgress)).toEqual([10, 50, 90, 100, 100])
  })

  it.each([
    ['preparing', 0, '', '正在准备麦克风…'],
    ['playing', 0, '', '正在播放提示音，请留意耳机音量'],
    ['recording', 4, '', '正在录音 00:04 / 00:10，请朗读上面的句子'],
    ['finishing', 10, '', '试音完成，正在进入考试…'],
    ['recording', 4, PAPER_ERROR, PAPER_ERROR],
  ] as const)('in %s after %s s (error "%s") reads "%s"', (phase, seconds, error, text) => {
    expect(statusText(phase, seconds, error)).toBe(text)
  })
})
