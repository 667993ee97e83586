import { describe, expect, it } from 'vitest'
import { shownPinyin, withMarkedPinyin, withShownPinyin } from '../shownPinyin'

const word = (text: string, pinyin: string[]) => [...text].map((t, i) => ({ text: t, pinyin: pinyin[i] ?? '' }))

describe('pinyin shown above a word', () => {
  it.each([
    ['numbered, as the evaluator names it', '关闭', ['guan1', 'bi4'], ['guān', 'bì']],
    ['tone-marked material', '爽快', ['shuǎng', 'kuài'], ['shuǎng', 'kuài']],
    ['neutral tone', '桌子', ['zhuo1', 'zi0'], ['zhuō', 'zi']],
    ['erhua material without the 儿 syllable', '花儿', ['huā', ''], ['huā', 'r']],
    ['儿 as a syllable of its own (女儿)', '女儿', ['nǚ', ''], ['nǚ', '']],
  ])('%s: %s %j → %j', (_, text, pinyin, shown) => {
    expect(shownPinyin(word(text, pinyin))).toEqual(shown)
  })

  it('keeps the other fields of the characters and leaves the word itself alone', () => {
    const original = [
      { text: '批', pinyin: 'pi1', confidence_level: 3 as const },
      { text: '改', pinyin: 'gai3', confidence_level: 1 as const },
    ]
    expect(withShownPinyin(original)).toEqual([
      { text: '批', pinyin: 'pī', confidence_level: 3 },
      { text: '改', pinyin: 'gǎi', confidence_level: 1 },
    ])
    expect(original[0]!.pinyin).toBe('pi1')
  })

  it('reads running text a syllable a character', () => {
    expect(withMarkedPinyin(word('玩一会', ['wan2', 'yí', 'hui4'])).map((c) => c.pinyin)).toEqual(['wán', 'yí', 'huì'])
  })
})
