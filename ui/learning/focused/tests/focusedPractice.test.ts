import { describe, expect, it } from 'vitest'
import {
  attemptOutcome,
  attemptSummary,
  paperLine,
  questionLines,
  recordTip,
  rowErrors,
  rowNumber,
  rowScore,
  scoreText,
  stopRefusal,
  submitRefText,
  typeCardLine,
  wrongCharacters,
} from '../focusedPractice'

describe('the wrong characters of an attempt', () => {
  it('counts a character read wrong three times as one chip ×3, in order of first occurrence', () => {
    const chips = wrongCharacters([
      [
        { text: '好', pinyin: 'hao3', confidence_level: 3 },
        { text: '人', pinyin: 'ren2', confidence_level: 1 },
      ],
      [{ text: ' 好', pinyin: 'hao4', confidence_level: 3 }],
      [[{ text: '我', pinyin: 'wo3', confidence_level: 3 }]],
      [{ text: '好', pinyin: '', confidence_level: 3 }],
      [{ text: '  ', pinyin: 'x', confidence_level: 3 }],
      [{ text: '们', pinyin: 'men0', confidence_level: 2 }],
    ])
    expect(chips.map(({ text, pinyin, count }) => ({ text, pinyin, count }))).toEqual([
      { text: '好', pinyin: 'hǎo', count: 3 },
      { text: '我', pinyin: 'wǒ', count: 1 },
    ])
  })

  it('keeps an occurrence read in the wrong tone, whose pitch can be opened', () => {
    const [chip] = wrongCharacters([
      { text: '好', pinyin: 'hao3', confidence_level: 3, particulars: { tone: 3 }, pitch: [0, 1], expected_tone: 3 } as never,
      { text: '好', pinyin: 'hao3', confidence_level: 3, particulars: { tone: 4 }, pitch: [2, -2], expected_tone: 3 } as never,
    ])
    expect(chip!.count).toBe(2)
    expect(chip!.toneMistake?.particulars?.tone).toBe(4)
    expect(wrongCharacters([])).toEqual([])
    expect(wrongCharacters(undefined)).toEqual([])
  })
})

describe('pinyin shown for an attempt', () => {
  it('joins an erhua 儿 to the syllable before it and marks the evaluator’s tones', () => {
    const chips = wrongCharacters([
      [
        { text: '一', pinyin: 'yi2', confidence_level: 1 },
        { text: '块', pinyin: 'kuai4', confidence_level: 3 },
        { text: '儿', pinyin: 'er:1', confidence_level: 3 },
      ],
      [
        { text: '关', pinyin: 'guan1', confidence_level: 3 },
        { text: '闭', pinyin: 'bi4', confidence_level: 1 },
      ],
      [{ text: '儿', pinyin: 'er2', confidence_level: 3 }],
    ])
    expect(chips.map(({ text, pinyin }) => `${text} ${pinyin}`)).toEqual(['块 kuàir', '关 guān', '儿 ér'])
  })

  const line = (text: string, pinyin: string[]) => [...text].map((t, i) => ({ text: t, pinyin: pinyin[i] ?? '' }))
  it.each([
    ['a word paper joins erhua', 2, [line('一块儿', ['yí', 'kuài', 'ér']), line('女儿', ['nǚ', 'ér'])], 'yí kuàir · nǚ ér'],
    ['a word paper typed as text', '2', [line('花儿', ['huā', 'ér'])], 'huār'],
    ['a single-syllable paper keeps every 儿', 1, [line('花儿', ['huā', 'ér'])], 'huā ér'],
    ['running text keeps every 儿', 3, [line('玩一会儿', ['wán', 'yí', 'huì', 'ér'])], 'wán yí huì ér'],
  ] as const)('%s', (_, type, groups, shown) => {
    const lines = questionLines({ test_type: type as never, groups: groups.map((l) => [...l]) })
    expect(lines.map((l) => l.map((c) => c.pinyin).filter(Boolean).join(' ')).join(' · ')).toBe(shown)
  })
})

describe('what an attempt’s result says', () => {
  const word = (levels: (1 | 2 | 3 | undefined)[]) => levels.map((level, i) => ({ text: '字词句段篇章'[i % 6]!, pinyin: 'zi4', confidence_level: level }))
  it.each([
    ['nothing read', 'silent', { total_score: 0, integrity_score: 0, words: [word([undefined, undefined, undefined])] }],
    ['nothing read, figures absent', 'silent', { words: [word([undefined, undefined])] }],
    ['a score of 0 without words (a silent topic)', 'silent', { total_score: 0, integrity_score: 0, words: [] }],
    ['a score given as text "0"', 'silent', { total_score: '0', integrity_score: '0.0' }],
    ['one character of twenty heard, read wrong', 'silent', { total_score: 2, integrity_score: 5, words: [word([3, ...Array(19).fill(undefined)])] }],
    ['all read right', 'clean', { total_score: 96, integrity_score: 100, words: [word([1, 1, 1])] }],
    ['a topic spoken', 'clean', { total_score: 70, integrity_score: 40, accuracy_score: null, words: [] }],
    ['half read, one wrong', 'mistakes', { total_score: 40, integrity_score: 50, words: [word([1, 3, undefined, undefined])] }],
  ] as const)('%s is told as %s', (_, outcome, result) => {
    expect(attemptOutcome(result as never)).toBe(outcome)
  })
})

describe('the paper list', () => {
  it.each([
    [1, 0, 1],
    [1, 19, 20],
    [2, 0, 21],
    [3, 4, 45],
  ])('page %i, row %i is number %i', (page, index, number) => {
    expect(rowNumber(page, index)).toBe(number)
  })

  it('shows the last attempt, or that the paper was never practised', () => {
    expect([rowScore(null), rowErrors(null)]).toEqual(['未练习', ''])
    expect([rowScore({ total_score: 90.80000000000001, error_total: 3 }), rowErrors({ total_score: 90, error_total: 3 })]).toEqual([
      '90.8 分',
      '错 3',
    ])
    expect(rowErrors({ total_score: 100, error_total: 0 })).toBe('')
    expect(typeCardLine({ type: 1, paper_total: 8 })).toBe('8 份试卷')
    expect(typeCardLine({ type: 2, paper_total: 5, last_record: { total_score: 86 } })).toBe('5 份试卷 · 上次 86 分')
  })

  it('formats scores to one decimal at most', () => {
    expect([scoreText(76.44), scoreText('100'), scoreText(null), scoreText(0)]).toEqual(['76.4', '100', '—', '0'])
  })
})

describe('recording a paper', () => {
  it.each([
    [7, '录音至少 10 秒，还需 3 秒'],
    [0, '录音至少 10 秒，还需 10 秒'],
    [10, null],
  ])('a stop after %i s is refused with %j', (seconds, refusal) => {
    expect(stopRefusal(seconds)).toBe(refusal)
  })

  it.each([
    [false, 0, '录音结束后由服务端评分并保存记录'],
    [true, 4, '录音至少 10 秒，还需 6 秒'],
    [true, 10, '录音满 240 秒自动提交，还剩 230 秒'],
    [true, 240, '录音满 240 秒自动提交，还剩 0 秒'],
  ])('recording %s at %i s shows "%s"', (recording, seconds, tip) => {
    expect(recordTip(recording, seconds)).toBe(tip)
  })

  const groups = [
    [
      { text: '桌', pinyin: 'zhuō' },
      { text: '子', pinyin: 'zi' },
    ],
    [
      { text: '花', pinyin: 'huā' },
      { text: '儿', pinyin: 'ér' },
    ],
  ]
  it.each([
    [2, '桌(zhuo1)子(zi0) 花(hua1)儿(er:1)'],
    [1, ''],
    [3, ''],
    [4, ''],
  ] as const)('submits a paper of type %i with the reference text %j', (testType, refText) => {
    expect(submitRefText({ test_type: testType, groups })).toBe(refText)
  })

  it('keeps the saved attempt as the last one, made "刚刚"', () => {
    const summary = attemptSummary({ total_score: 88.5, error_total: '2', record_id: '17' }, 209)
    expect(summary).toEqual({ id: 17, paper_id: 209, total_score: 88.5, error_total: 2, time_text: '刚刚' })
    expect(attemptSummary({ total_score: 70 }, 1)).toMatchObject({ id: 0, error_total: 0 })
    expect(paperLine({ type_text: '读多音节词语' }, summary)).toBe('读多音节词语 · 上次 88.5 分（错 2 处，刚刚）')
    expect(paperLine({ type_text: '朗读短文' }, null)).toBe('朗读短文')
  })
})
