import { describe, expect, it } from 'vitest'
import { shownPinyin, withMarkedPinyin, withShownPinyin } from '../shownPinyin'

const word = (text: string, pinyin: string[]) => [...text].map((t, i) => ({ text: t, pinyin: pinyin[i] ?? '' }))

describe('pinyin shown above a word', () => {
  it.each([
    ['numbered, as the evaluator names it', '关闭', ['guan1', 'bi4'], ['guān', 'bì']],
    ['tone-marked material', '爽快', ['shuǎng', 'kuài'], ['shuǎng', 'kuài']],
    ['neutral tone', '桌子', ['zhuo1', 'zi0'], ['zhuō', 'zi']],
    ['erhua material', '一块儿', ['yí', 'kuài', 'ér'], ['yí', 'kuàir', '']],
    ['erhua as evaluated', '一块儿', ['yi2', 'kuai4', 'er:1'], ['yí', 'kuàir', '']],
    ['erhua material without the 儿 syllable', '花儿', ['huā', ''], ['huār', '']],
    ['erhua material already written with the r', '花儿', ['huār', ''], ['huār', '']],
    ['儿 as a syllable of its own (女儿)', '女儿', ['nǚ', 'ér'], ['nǚ', 'ér']],
    ['儿 the evaluator scored on its own', '花儿', ['hua1', 'er2'], ['huā', 'ér']],
    ['儿 alone', '儿', ['ér'], ['ér']],
    ['a joined 儿 with nothing before it', '花儿', ['', 'er:1'], ['', 'r']],
  ])('%s: %s %j → %j', (_, text, pinyin, shown) => {
    expect(shownPinyin(word(text, pinyin))).toEqual(shown)
  })

  it('keeps the other fields of the characters and leaves the word itself alone', () => {
    const original = [
      { text: '块', pinyin: 'kuai4', confidence_level: 3 as const },
      { text: '儿', pinyin: 'er:1', confidence_level: 3 as const },
    ]
    expect(withShownPinyin(original)).toEqual([
      { text: '块', pinyin: 'kuàir', confidence_level: 3 },
      { text: '儿', pinyin: '', confidence_level: 3 },
    ])
    expect(original[0]!.pinyin).toBe('kuai4')
  })

  it('reads running text one syllable a character, without joining a final 儿', () => {
    expect(withMarkedPinyin(word('玩一会儿', ['wan2', 'yí', 'huì', 'ér'])).map((c) => c.pinyin)).toEqual(['wán', 'yí', 'huì', 'ér'])
  })
})
