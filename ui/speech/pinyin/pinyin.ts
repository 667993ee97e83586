// Turns the material's tone-marked pinyin into the reference texts that the speech
// service reads: every character followed by its numbered pinyin in brackets,
// "好(hao3) ". Pure functions; the tables live in the JSON files beside this one.

import toneLetterTable from './toneLetters.json'
import plainLetterTable from './plainLetters.json'
import neutralToneTable from './neutralToneWords.json'
import erhuaExceptionList from './erhuaExceptions.json'

/** One character of the material; screens may carry further fields, which are kept. */
export interface PinyinCharacter {
  text: string
  pinyin?: string | null
}

export type PinyinWord<C extends PinyinCharacter = PinyinCharacter> = readonly C[]

// Each entry is [plain letter, tone number or null].
const toneLetters = new Map(
  Object.entries(toneLetterTable).map(([letter, [plain, tone]]) => [letter, [String(plain), tone as number | null]] as const),
)
const plainLetters = new Map<string, string>(Object.entries(plainLetterTable as Record<string, string>))
const neutralToneWords = new Map<string, readonly number[]>(
  Object.entries(neutralToneTable as Record<string, number[]>),
)
const erhuaExceptions = new Set<string>(erhuaExceptionList as string[])

/** "hǎo" → "(hao3)", "nü" → "(nv)", "zi0" → "(zi0)"; nothing → "". */
export function numberedPinyin(pinyin: string | null | undefined): string {
  if (!pinyin) return ''
  let letters = ''
  let tone: number | null = null
  for (const char of pinyin) {
    const entry = toneLetters.get(char)
    if (!entry) {
      letters += char
      continue
    }
    letters += entry[0]
    if (entry[1] !== null) tone = entry[1]
  }
  return `(${letters}${tone ?? ''})`
}

/** "zǐ" → "zi0", "shang4" → "shang0"; "" when the text is no single syllable. */
export function neutralToneForm(pinyin: string | null | undefined): string {
  const trimmed = (pinyin ?? '').trim()
  if (!trimmed) return ''
  const plainOrNumbered = /^([a-z]+)[0-9]?$/.exec(trimmed.toLowerCase())
  if (plainOrNumbered) return `${plainOrNumbered[1]}0`
  let letters = ''
  for (const char of trimmed) letters += plainLetters.get(char) ?? char
  letters = letters.toLowerCase()
  return /^[a-z]+$/.test(letters) ? `${letters}0` : ''
}

function joinedText(word: PinyinWord): string {
  return word.map((character) => character.text).join('')
}

/** A new word whose syllables read in the neutral tone (桌子 → zi0) carry that tone. */
export function applyNeutralTone<C extends PinyinCharacter>(word: PinyinWord<C>): C[] {
  const copy = word.map((character) => ({ ...character }))
  if (word.length < 2) return copy
  const positions = neutralToneWords.get(joinedText(word))
  if (!positions) return copy
  for (const position of positions) {
    const character = copy[position]
    if (!character) continue
    const neutral = neutralToneForm(character.pinyin)
    if (neutral) character.pinyin = neutral
  }
  return copy
}

/** True for 花儿 and 哪儿, false for 儿 alone and for words such as 女儿 where 儿 is a syllable. */
export function isErhua(word: PinyinWord): boolean {
  return word.length >= 2 && word[word.length - 1]?.text === '儿' && !erhuaExceptions.has(joinedText(word))
}

export function characterCount(word: PinyinWord | null | undefined): number {
  return word?.length ?? 0
}

function annotated(character: PinyinCharacter): string {
  return character.text + numberedPinyin(character.pinyin)
}

function withFinalBlank(pieces: string[]): string {
  return pieces.length === 0 ? '' : `${pieces.join(' ')} `
}

/** "好(hao3) 人(ren2) " (the service expects the final blank). */
export function singleSyllableRefText(characters: readonly PinyinCharacter[]): string {
  return withFinalBlank(characters.map(annotated))
}

/**
 * "春(chun1)天(tian1)。", a line per paragraph: each character with the paper's own reading
 * (polyphones and neutral tones as the paper has them); "" when no character has one.
 */
export function essayRefText(paragraphs: readonly (readonly PinyinCharacter[])[]): string {
  const annotatedAny = paragraphs.some((paragraph) => paragraph.some((character) => numberedPinyin(character?.pinyin)))
  return annotatedAny ? paragraphs.map((paragraph) => paragraph.map(annotated).join('')).join('\n') : ''
}

/** "桌(zhuo1)子(zi0) 花(hua1)儿(er:1) ": neutral tones applied, erhua marked. */
export function multiSyllableRefText(words: readonly PinyinWord[]): string {
  return withFinalBlank(
    words.map((word) => {
      const spoken = applyNeutralTone(word)
      const erhua = isErhua(spoken)
      return spoken
        .map((character, index) =>
          erhua && index === spoken.length - 1 ? `${character.text}(er:1)` : annotated(character),
        )
        .join('')
    }),
  )
}
