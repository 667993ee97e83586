import { describe, expect, it } from 'vitest'
import type { CharacterResult } from '@core/api/endpoints/learningTypes'
import {
  dailyItem,
  dayProgress,
  daySet,
  engineRefText,
  pinyinShown,
  scoreSection,
  scoreToast,
  sectionItems,
  sectionTitle,
  serverRefText,
  weaknessCards,
  type DailyItem,
} from '../dailyTraining'

const single = (id: number, text: string, pinyin = ''): DailyItem =>
  dailyItem({ id, text, pinyin, kind: '字', chars: [{ text, pinyin }], source: 'paper', standard_audio: '' })
const word = (id: number, text: string, pinyin: string[] = []): DailyItem =>
  dailyItem({
    id,
    text,
    pinyin: pinyin.join(' '),
    kind: '词',
    chars: [...text].map((t, i) => ({ text: t, pinyin: pinyin[i] ?? '' })),
    source: 'error',
    standard_audio: '',
  })
const results = (levels: (1 | 2 | 3)[]): CharacterResult[] => levels.map((level) => ({ text: '', confidence_level: level }))

describe('scoring a tested section', () => {
  it('scores 50 characters with 40 right and 10 inaccurate 90, each item 100 or 50', () => {
    const items = Array.from({ length: 50 }, (_, i) => single(i + 1, '字'))
    const levels = Array.from({ length: 50 }, (_, i) => (i < 40 ? 1 : 2) as 1 | 2)
    const { score, scores } = scoreSection(items, results(levels))
    expect(score).toBe(90)
    expect(scores.slice(38, 42)).toEqual([
      { item_id: '39', score: 100 },
      { item_id: '40', score: 100 },
      { item_id: '41', score: 50 },
      { item_id: '42', score: 50 },
    ])
    expect(items.every((item) => item.done)).toBe(true)
  })

  it('gives each word as many results as it has characters, in order', () => {
    const items = [word(1, '宝贝'), word(2, '老师们'), word(3, '花儿')]
    const { score, scores } = scoreSection(items, results([1, 3, 1, 1, 2, 1, 1]))
    expect(scores.map((s) => s.score)).toEqual([50, 83, 100])
    expect(items[1]!.chars.map((c) => c.confidence_level)).toEqual([1, 1, 2])
    expect(score).toBe(79) // (5 + 0.5) / 7
  })

  it('leaves the last items without levels when the results run short; they still count as done', () => {
    const items = [word(1, '宝贝'), word(2, '奔跑')]
    const { score, scores } = scoreSection(items, results([1, 1, 1]))
    expect(scores).toEqual([
      { item_id: '1', score: 100 },
      { item_id: '2', score: 50 },
    ])
    expect(items[1]!.chars[1]!.confidence_level).toBeUndefined()
    expect(items[1]!.done).toBe(true)
    expect(score).toBe(75)
  })

  it('scores nothing to read 0', () => {
    expect(scoreSection([], results([1]))).toEqual({ score: 0, scores: [] })
  })

  it.each([
    [60, '本次得分 60 分，恭喜！'],
    [59, '本次得分 59 分，再练一次会更好'],
  ])('tells a score of %i as "%s"', (score, text) => {
    expect(scoreToast(score)).toBe(text)
  })
})

describe('the day set', () => {
  it('splits the items into sections and reads an item without chars from its text', () => {
    const set = daySet({
      date: '2026-12-13',
      date_text: '今日',
      total: 3,
      done: '1',
      items: [
        { id: 1, text: '举', pinyin: 'jǔ', kind: '字', chars: [], source: 'error', standard_audio: '', done: true, score: 80 },
        { id: 2, text: '爽快', pinyin: 'shuǎng kuài', kind: '词', chars: [{ text: '爽', pinyin: 'shuǎng' }, { text: '快', pinyin: 'kuài' }] },
        { id: 3, text: '丢', kind: '字', score: null },
      ],
    })
    expect(set.done).toBe(1)
    expect(sectionItems(set.items, 'single').map((i) => i.text)).toEqual(['举', '丢'])
    expect(set.items[0]).toMatchObject({ chars: [{ text: '举', pinyin: 'jǔ' }], fromMistakes: true, done: true, score: 80 })
    expect(set.items[2]!.chars).toEqual([{ text: '丢', pinyin: '' }])
    expect(sectionTitle('single', 2)).toBe('读单音节（2 字）')
    expect(sectionTitle('multi', 50)).toBe('读多音节（50 词）')
  })

  it('gives the engine every character, and the server a reference text only for words', () => {
    const singles = [single(1, '好', 'hǎo'), single(2, '人', 'rén')]
    expect(engineRefText('single', singles)).toBe('好(hao3) 人(ren2) ')
    expect(serverRefText('single', singles)).toBe('')
    const words = [word(1, '桌子', ['zhuō', 'zi']), word(2, '花儿', ['huā', ''])]
    expect(engineRefText('multi', words)).toBe('桌(zhuo1)子(zi0) 花(hua1)儿(er:1) ')
    expect(serverRefText('multi', words)).toBe('桌(zhuo1)子(zi0) 花(hua1)儿(er:1)')
  })

  it.each([
    ['of a paper', word(1, '一块儿', ['yí', 'kuài', 'ér']), ['yí', 'kuàir', '']],
    ['as evaluated', word(2, '一块儿', ['yi2', 'kuai4', 'er:1']), ['yí', 'kuàir', '']],
    ['without the 儿 syllable', word(3, '花儿', ['huā', '']), ['huār', '']],
    ['whose 儿 is a syllable (女儿)', word(4, '女儿', ['nǚ', '']), ['nǚ', '']],
  ])('shows an erhua word %s as it is scored, the 儿 with the syllable before it', (_, item, shown) => {
    expect(item.chars.map((_, index) => pinyinShown(item.chars, index))).toEqual(shown)
  })

  it.each([
    ['a word stored from an evaluation', word(1, '关闭', ['guan1', 'bi4']), ['guān', 'bì']],
    ['a single character stored numbered', single(2, '批', 'pi1'), ['pī']],
    ['a word of a paper', word(3, '爽快', ['shuǎng', 'kuài']), ['shuǎng', 'kuài']],
  ])('shows the pinyin of %s with tone marks', (_, item, shown) => {
    expect(item.chars.map((_, index) => pinyinShown(item.chars, index))).toEqual(shown)
  })

  it.each([
    [100, 40, { percent: 40, finished: false }],
    [100, 100, { percent: 100, finished: true }],
    [3, 1, { percent: 33, finished: false }],
    [0, 0, { percent: 0, finished: false }],
  ])('a day of %i with %i done is %j', (total, done, expected) => {
    expect(dayProgress(total, done)).toMatchObject(expected)
  })
})

describe('the weakness card', () => {
  it('shows groups with mistakes or entries: the weak entries, else the first three', () => {
    const cards = weaknessCards({
      summary: '',
      groups: [
        { key: 'flat', title: '平舌音 z c s', count: 2, worst: 35, weak: [{ text: '资', confidence_level: 3, average: 35 }], items: [] },
        {
          key: 'tone3',
          title: '上声',
          count: 0,
          worst: 0,
          weak: [],
          items: [1, 2, 3, 4].map((n) => ({ text: `字${n}`, confidence_level: 1, average: 90 })),
        },
        { key: 'neutral', title: '轻声', count: 0, worst: 0, weak: [], items: [] },
        { key: 'f_h', title: 'f h', count: 1, worst: 50, weak: [], items: [] },
      ],
    })
    expect(cards.map((c) => [c.key, c.worst, c.chips.map((chip) => chip.text).join('')])).toEqual([
      ['flat', '最低 35 分', '资'],
      ['tone3', '', '字1字2字3'],
      ['f_h', '最低 50 分', ''],
    ])
    expect(weaknessCards({})).toEqual([])
  })
})
