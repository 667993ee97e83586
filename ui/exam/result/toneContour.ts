import { expectedContour } from '@components/reading/toneContour'
import { numberedPinyin } from '@speech/pinyin/pinyin'
import type { DetailCharacter } from './answerFigures'

// A misread tone told as a picture: the learner's pitch against the shape of
// the tone expected. A stored answer keeps the tone the evaluation heard but
// not always the measured contour; then the heard tone's shape stands for it.

export const TONE_NAMES: Readonly<Record<number, string>> = { 1: '阴平', 2: '阳平', 3: '上声', 4: '去声', 5: '轻声' }

/** Points of a tone's shape drawn in place of a contour that was not kept. */
const SHAPE_POINTS = 8

function toneNumber(value: unknown): number {
  const n = Number(value)
  return Number.isInteger(n) && n >= 1 && n <= 5 ? n : 0
}

/** The tone a character should have: the evaluation's (after sandhi), else its pinyin's; 0 unknown. */
export function expectedTone(character: DetailCharacter): number {
  const own = toneNumber(character.expected_tone)
  if (own) return own
  const numbered = numberedPinyin(character.pinyin)
  const digit = /([1-5])\)$/.exec(numbered)?.[1]
  if (digit) return Number(digit)
  // Pinyin without a tone mark is the neutral tone.
  return numbered.length > 2 ? 5 : 0
}

/** The tone shape the evaluation heard; 0 when it found no pitch. */
export function heardTone(character: DetailCharacter): number {
  const particulars = character.particulars
  return toneNumber(particulars && typeof particulars === 'object' ? particulars.tone : undefined)
}

/** The learner's contour in semitones, when the evaluation kept one. */
export function pitchPoints(character: DetailCharacter): number[] {
  const pitch = character.pitch ?? (character.particulars as { pitch?: unknown } | undefined)?.pitch
  if (!Array.isArray(pitch)) return []
  const points = pitch.map(Number).filter(Number.isFinite)
  return points.length >= 2 ? points : []
}

/** A wrongly read character whose tone was heard as another one, or whose contour was kept. */
export function hasToneMistake(character: DetailCharacter): boolean {
  const level = Number(character.confidence_level)
  if (level !== 2 && level !== 3) return false
  const expected = expectedTone(character)
  if (expected < 1 || expected > 4) return false
  const heard = heardTone(character)
  return (heard > 0 && heard !== expected) || (heard === 0 && pitchPoints(character).length > 0)
}

export interface LearnerContour {
  expected: number
  heard: number
  /** Semitones around the learner's middle: measured, else the shape of the tone heard. */
  pitch: number[]
  measured: boolean
}

export function learnerContour(character: DetailCharacter): LearnerContour {
  const measured = pitchPoints(character)
  const heard = heardTone(character)
  return {
    expected: expectedTone(character),
    heard,
    pitch: measured.length ? measured : expectedContour(heard, SHAPE_POINTS),
    measured: measured.length > 0,
  }
}
