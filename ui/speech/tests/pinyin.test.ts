import { describe, expect, it } from 'vitest'
import {
  essayRefText,
  applyNeutralTone,
  characterCount,
  isErhua,
  multiSyllableRefText,
  neutralToneForm,
  numberedPinyin,
  singleSyllableRefText,
  type PinyinCharacter,
} from '../pinyin/pinyin'
import neutralToneWords from '../pinyin/neutralToneWords.json'
import erhuaExceptions from '../pinyin/erhuaExceptions.json'

/** 为什么 + "wèi shén me" → a word of three characters. */
function word(text: string, pinyin: string): PinyinCharacter[] {
  const syllables = pinyin.split(' ')
  return [...text].map((char, index) => ({ text: char, pinyin: syllables[index] ?? '' }))
}

describe('numbered pinyin', () => {
  it.each([
    ['hǎo', '(hao3)'],
    ['lǜ', '(lv4)'],
    ['nü', '(nv)'],
    ['ma', '(ma)'],
    ['zi0', '(zi0)'],
    ['ǹ', '(ǹ)'],
    ['ńg', '(ng2)'],
    ['ḿ', '(m2)'],
    ['ê', '(e)'],
    ['Hǎo', '(Hao3)'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%s → %s', (pinyin, expected) => {
    expect(numberedPinyin(pinyin)).toBe(expected)
  })
})

describe('neutral-tone form', () => {
  it.each([
    ['zǐ', 'zi0'],
    ['shang4', 'shang0'],
    ['Men', 'men0'],
    [' tou ', 'tou0'],
    ['lǘ', 'lv0'],
    ['ǹg', 'ng0'],
    ['shén me', ''],
    ['Zǐ', 'zi0'],
    ['ZǏ', ''],
    ['', ''],
    [null, ''],
  ])('%s → %s', (pinyin, expected) => {
    expect(neutralToneForm(pinyin)).toBe(expected)
  })
})

describe('applying the neutral tone', () => {
  it.each([
    ['为什么', 'wèi shén me', ['wèi', 'shén', 'me0']],
    ['怎么样', 'zěn me yàng', ['zěn', 'me0', 'yàng']],
    ['孩子们', 'hái zǐ mén', ['hái', 'zi0', 'men0']],
    ['孩子', 'hái zǐ', ['hái', 'zi0']],
    ['老师', 'lǎo shī', ['lǎo', 'shī']],
    ['子', 'zǐ', ['zǐ']],
  ])('%s (%s)', (text, pinyin, expected) => {
    expect(applyNeutralTone(word(text, pinyin)).map((c) => c.pinyin)).toEqual(expected)
  })

  it('keeps a listed syllable whose pinyin is not one syllable, and never changes its input', () => {
    const input = [
      { text: '桌', pinyin: 'zhuō', id: 7 },
      { text: '子', pinyin: 'z ǐ', id: 8 },
    ]
    const frozen = structuredClone(input)
    const result = applyNeutralTone(input)
    expect(result).toEqual(input)
    expect(result[0]).not.toBe(input[0])
    expect(input).toEqual(frozen)

    const spoken = applyNeutralTone([input[0]!, { text: '子', pinyin: 'zǐ', id: 8 }])
    expect(spoken[1]).toEqual({ text: '子', pinyin: 'zi0', id: 8 })
    expect(input).toEqual(frozen)
  })
})

describe('erhua', () => {
  it.each([
    ['哪儿', true],
    ['花儿', true],
    ['儿', false],
    ['女儿', false],
    ['新生儿', false],
    ['儿子', false],
    ['好', false],
  ])('%s → %s', (text, expected) => {
    expect(isErhua(word(text, ''))).toBe(expected)
  })

  it('counts characters, with none for a missing word', () => {
    expect(characterCount(word('孩子们', ''))).toBe(3)
    expect(characterCount([])).toBe(0)
    expect(characterCount(undefined)).toBe(0)
  })
})

describe('reference texts', () => {
  it('joins single syllables by one blank and ends with one', () => {
    expect(
      singleSyllableRefText([
        { text: '好', pinyin: 'hǎo' },
        { text: '人', pinyin: 'rén' },
      ]),
    ).toBe('好(hao3) 人(ren2) ')
    expect(singleSyllableRefText([{ text: '嗯', pinyin: '' }, { text: '绿', pinyin: 'lǜ' }])).toBe('嗯 绿(lv4) ')
    expect(singleSyllableRefText([])).toBe('')
  })

  it.each([
    [[['桌子', 'zhuō zǐ']], '桌(zhuo1)子(zi0) '],
    [[['花儿', 'huā ér']], '花(hua1)儿(er:1) '],
    [[['女儿', 'nǚ ér']], '女(nv3)儿(er2) '],
    [
      [
        ['老师们', 'lǎo shī mén'],
        ['好', 'hǎo'],
      ],
      '老(lao3)师(shi0)们(men0) 好(hao3) ',
    ],
    [[['哪儿', 'nǎ ér'], ['为什么', 'wèi shén me']], '哪(na3)儿(er:1) 为(wei4)什(shen2)么(me0) '],
    [[['东西', 'dōng ']], '东(dong1)西 '],
    [[], ''],
  ])('%j → %j', (words, expected) => {
    expect(multiSyllableRefText(words.map(([text, pinyin]) => word(text!, pinyin!)))).toBe(expected)
  })
})

describe('the essay reference', () => {
  it('keeps the paper\'s own readings, punctuation and paragraphs, as the server builds it', () => {
    const paragraphs = [word('偷偷地钻。', 'tōu tōu de zuān '), word('爷爷', 'yé ye')]
    expect(essayRefText(paragraphs)).toBe('偷(tou1)偷(tou1)地(de)钻(zuan1)。\n爷(ye2)爷(ye)')
    expect(essayRefText([word('春天。', '  ')])).toBe('')
    expect(essayRefText([])).toBe('')
  })
})

describe('tables', () => {
  it('hold the 164 neutral-tone words by position and the 21 erhua exceptions', () => {
    const byPositions = new Map<string, number>()
    for (const positions of Object.values(neutralToneWords)) {
      const key = positions.join(',')
      byPositions.set(key, (byPositions.get(key) ?? 0) + 1)
    }
    expect(Object.fromEntries(byPositions)).toEqual({ '1': 155, '1,2': 7, '2': 2 })
    for (const [text, positions] of Object.entries(neutralToneWords)) {
      expect(Math.max(...positions), text).toBeLessThan([...text].length)
    }
    expect(new Set(erhuaExceptions).size).toBe(21)
    expect(erhuaExceptions.every((text) => text.includes('儿'))).toBe(true)
  })
})
