// The pinyin the practice screens show above characters. The evaluator names syllables in
// numbered pinyin ("guan1"), which learners read with tone marks ("guān").

import { isErhua, type PinyinCharacter } from '@speech/pinyin/pinyin'
import { markedPinyin } from './toneContour'

/** One word's pinyin as shown, one entry per character. */
export function shownPinyin(word: readonly PinyinCharacter[]): string[] {
  return word.map((character, index) => {
    const pinyin = markedPinyin(character.pinyin ?? '')
    // The "r" stands for the empty pinyin of an erhua word's last character.
    return !pinyin && index === word.length - 1 && isErhua(word) ? 'r' : pinyin
  })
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
