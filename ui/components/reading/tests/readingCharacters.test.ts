import { describe, expect, it } from 'vitest'
import {
  cellTone,
  countLevels,
  creditScore,
  flattenResults,
  hasToneMistake,
  readingScore,
  scoreBand,
  withResult,
  type ReadingCharacter,
} from '../readingCharacters'
import { chartRange, expectedContour, markedPinyin, pitchChartOption, singleSyllableReference } from '../toneContour'
import { formatClock } from '@core/app/clock'
import { secondsStillNeeded } from '../useRecordingClock'
import { segmentAddress } from '../usePlayback'

const read = (levels: (1 | 2 | 3 | undefined)[]): ReadingCharacter[] =>
  levels.map((level, i) => ({ text: String(i), pinyin: '', ...(level ? { confidence_level: level } : {}) }))

describe('counting and scoring a reading', () => {
  it.each([
    { name: '8 right, 2 inaccurate', levels: [1, 1, 1, 1, 1, 1, 1, 1, 2, 2], score: 90, band: '良好', missed: 0 },
    { name: '7 right, 1 inaccurate, 1 wrong, 1 missed', levels: [1, 1, 1, 1, 1, 1, 1, 2, 3, undefined], score: 75, band: '合格', missed: 1 },
    { name: 'all right', levels: [1, 1, 1, 1], score: 100, band: '优秀', missed: 0 },
    { name: 'nothing read', levels: [undefined, undefined], score: 0, band: '待加强', missed: 2 },
  ] as const)('$name scores $score ($band)', ({ levels, score, band, missed }) => {
    const counts = countLevels(read([...levels]))
    expect(counts.missed).toBe(missed)
    expect(counts.right + counts.inaccurate + counts.wrong + counts.missed).toBe(levels.length)
    expect(readingScore(counts)).toBe(score)
    expect(scoreBand(score).band).toBe(band)
  })

  it('gives an empty group 0 and keeps scores within 0 and 100', () => {
    expect(readingScore(countLevels([]))).toBe(0)
    expect(creditScore(12, 0, 10)).toBe(100)
    expect(creditScore(1, 1, 3)).toBe(50)
  })

  it.each([
    [100, '优秀', '#67c23a'],
    [95, '优秀', '#67c23a'],
    [94, '良好', '#409eff'],
    [85, '良好', '#409eff'],
    [84, '合格', '#e6a23c'],
    [70, '合格', '#e6a23c'],
    [69, '待加强', '#f56c6c'],
    [0, '待加强', '#f56c6c'],
  ])('score %i falls in band %s', (score, band, colour) => {
    expect(scoreBand(score)).toMatchObject({ band, colour })
  })
})

describe('server results', () => {
  it('flatten in reading order from words, single results and lists nested twice', () => {
    const results = flattenResults([
      [{ text: '你' }, { text: '好' }],
      { text: '世' },
      [[{ text: '界' }], [{ text: '我' }]],
    ])
    expect(results.map((r) => r.text).join('')).toBe('你好世界我')
  })

  it('give a character its level and particulars, and a missing or unknown level none', () => {
    const character = { text: '好', pinyin: 'hǎo', confidence_level: 3 as const }
    expect(withResult(character, { text: '好', confidence_level: 1, particulars: { tone: 3 } })).toEqual({
      text: '好',
      pinyin: 'hǎo',
      confidence_level: 1,
      particulars: { tone: 3 },
    })
    expect(withResult(character, { text: '好', confidence_level: 7 as never })).toEqual({ text: '好', pinyin: 'hǎo' })
    expect(withResult(character, undefined)).toEqual({ text: '好', pinyin: 'hǎo' })
  })

  it('mark a cell by its worst character', () => {
    expect(cellTone(read([1, 2, 3]))).toBe('wrong')
    expect(cellTone(read([1, 2, undefined]))).toBe('inaccurate')
    expect(cellTone(read([1, undefined]))).toBe('right')
    expect(cellTone(read([undefined]))).toBe('neutral')
  })
})

describe('tone mistakes', () => {
  const measured = (level: 1 | 3, expected: number, heard: number | undefined, pitch = [0, 1, 2, 3]) =>
    withResult({ text: '宝', pinyin: 'bǎo' }, {
      text: '宝',
      confidence_level: level,
      particulars: heard === undefined ? {} : { tone: heard },
      pitch,
      expected_tone: expected,
      begin: 1.2,
      end: 1.6,
      pinyin: 'bao3',
    } as never)

  it('are wrong characters heard in another tone than expected, with a contour', () => {
    expect(hasToneMistake(measured(3, 3, 2))).toBe(true)
    expect(hasToneMistake(measured(3, 3, 3))).toBe(false) // wrong for its sounds, not its tone
    expect(hasToneMistake(measured(1, 3, 2))).toBe(false)
    expect(hasToneMistake(measured(3, 3, undefined))).toBe(false)
    expect(hasToneMistake(measured(3, 5, 2))).toBe(false) // neutral tones are judged by length
    expect(hasToneMistake(measured(3, 3, 2, []))).toBe(false)
  })

  it('ask for the model reading of the syllable in its expected tone', () => {
    const character = measured(3, 2, 3)
    expect(singleSyllableReference(character)).toBe('宝(bao2)')
    expect(singleSyllableReference({ text: '绿', pinyin: 'lǜ', measure: { expectedTone: 4, pitch: [], begin: null, end: null, numberedPinyin: '' } })).toBe('绿(lv4)')
    expect(singleSyllableReference({ text: '吗', pinyin: 'ma' })).toBe('')
  })

  it('draw the expected shapes on the Chao levels and fit the learner inside the chart', () => {
    expect(expectedContour(1, 3)).toEqual([4, 4, 4])
    expect(expectedContour(4, 3)).toEqual([4, 0, -4])
    const third = expectedContour(3, 8)
    expect(Math.min(...third)).toBeLessThan(third[0]!)
    expect(third[7]).toBe(2)
    expect(chartRange([0, 1])).toEqual({ low: -6, high: 6 })
    expect(chartRange([-7.2, 9.1])).toEqual({ low: -8, high: 10 })
    const option = pitchChartOption([-1, 0, 9.1], 2, { text: '#000', grid: '#ccc' })
    expect(option.yAxis).toMatchObject({ min: -6, max: 10, interval: 2 })
    expect(option.yAxis.axisLabel.formatter(-4)).toBe('1')
    expect(option.yAxis.axisLabel.formatter(8)).toBe('')
    expect(option.series[0]!.data).toHaveLength(8)
    expect(option.series[1]!.data).toEqual([
      [0, -1],
      [0.5, 0],
      [1, 9.1],
    ])
  })

  it('play the learner’s own stretch of the recording', () => {
    expect(segmentAddress('http://h/media/soe/a.wav', { begin: 1.2, end: 1.6 })).toBe('http://h/media/soe/a.wav#t=1.20,1.60')
    expect(segmentAddress('http://h/a.wav#t=9', { begin: -1, end: 0.5 })).toBe('http://h/a.wav#t=0.00,0.50')
  })
})

describe('numbered pinyin shown with tone marks', () => {
  it.each([
    ['hao3', 'hǎo'],
    ['guo2', 'guó'],
    ['lv4', 'lǜ'],
    ['nu:3', 'nǚ'],
    ['liu2', 'liú'],
    ['gui4', 'guì'],
    ['shou3', 'shǒu'],
    ['zi0', 'zi'],
    ['ma5', 'ma'],
    ['er:1', 'r'],
    ['hǎo', 'hǎo'],
    ['', ''],
  ])('%s → %s', (numbered, marked) => {
    expect(markedPinyin(numbered)).toBe(marked)
  })
})

describe('recording time', () => {
  it.each([
    [0, 10, '00:00'],
    [7, 3, '00:07'],
    [10, 0, '00:10'],
    [125, 0, '02:05'],
  ])('after %i s: %i s still needed, shown as %s', (seconds, needed, clock) => {
    expect(secondsStillNeeded(seconds)).toBe(needed)
    expect(formatClock(seconds)).toBe(clock)
  })
})
