// The pinyin the practice screens show above characters. The evaluator names syllables in
// numbered pinyin, which learners read with tone marks; and it scores the 儿 of an erhua word
// together with the syllable before it, so that syllable shows the "r" ("yí kuàir", not
// "yí kuài ér") and the 儿 shows nothing of its own.

import { isErhua, type PinyinCharacter } from '@speech/pinyin/pinyin'
import { markedPinyin } from './toneContour'

const RHOTACISED = 'er:1'

/** The evaluator's own naming: "hao3", "zi0", "er:1"; material carries tone marks instead. */
function isNumbered(pinyin: string): boolean {
  return pinyin === RHOTACISED || /^[a-zü:]+[0-5]$/i.test(pinyin)
}

/**
 * A 儿 read with the syllable before it: the evaluator said so ("er:1"), or the material's
 * word is an erhua word, which its reference text marks so. A numbered "er2" was scored as a
 * syllable of its own and stays one.
 */
function joinsSyllableBefore(word: readonly PinyinCharacter[], index: number): boolean {
  const pinyin = (word[index]?.pinyin ?? '').trim()
  if (pinyin === RHOTACISED) return true
  return index === word.length - 1 && !isNumbered(pinyin) && isErhua(word)
}

/** One word's pinyin as shown, one entry per character ("" for a 儿 joined to the syllable before). */
export function shownPinyin(word: readonly PinyinCharacter[]): string[] {
  const shown = word.map((character) => markedPinyin(character.pinyin ?? ''))
  word.forEach((_, index) => {
    if (!joinsSyllableBefore(word, index)) return
    const before = index > 0 ? shown[index - 1]! : ''
    if (!before) {
      // Nothing to join to: the "r" stands on its own.
      shown[index] = 'r'
      return
    }
    shown[index - 1] = before.endsWith('r') ? before : `${before}r`
    shown[index] = ''
  })
  return shown
}

/** The word's characters with their pinyin as shown. */
export function withShownPinyin<C extends PinyinCharacter>(word: readonly C[]): (C & { pinyin: string })[] {
  const shown = shownPinyin(word)
  return word.map((character, index) => ({ ...character, pinyin: shown[index] ?? '' }))
}

/** Running text, whose characters the evaluator reads one syllable each: tone marks only. */
export function withMarkedPinyin<C extends PinyinCharacter>(characters: readonly C[]): (C & { pinyin: string })[] {
  return characters.map((character) => ({ ...character, pinyin: markedPinyin(character.pinyin ?? '') }))
}
