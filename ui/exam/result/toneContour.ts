import { numberedPinyin } from '@speech/pinyin/pinyin'
import type { DetailCharacter } from './answerFigures'

// A misread tone told as a picture: the learner's pitch contour against the
// shape of the tone expected, on the five-level scale tone teaching uses
// (5 high, 1 low).

export const TONE_NAMES: Readonly<Record<number, string>> = { 1: '阴平', 2: '阳平', 3: '上声', 4: '去声', 5: '轻声' }

/** Chao's tone letters: 55, 35, 214, 51, and a short mid neutral tone. */
const TONE_SHAPES: Readonly<Record<number, readonly number[]>> = {
  1: [5, 5],
  2: [3, 5],
  3: [2, 1, 4],
  4: [5, 1],
  5: [3, 3],
}

/** Semitones around the speaker's own median per level of the five-level scale. */
const SEMITONES_PER_LEVEL = 2.5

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
  const heard = heardTone(character)
  return expected > 0 && ((heard > 0 && heard !== expected) || (heard === 0 && pitchPoints(character).length > 0))
}

export interface ContourChart {
  expected: number
  heard: number
  /** SVG path of the expected shape. */
  expectedPath: string
  /** SVG path of what was heard: the measured contour, else the heard tone's shape. */
  learnerPath: string
  /** True when the learner's path is the measured contour, not a shape. */
  measured: boolean
}

export const CHART_WIDTH = 160
export const CHART_HEIGHT = 96
const PAD = 10

function y(level: number): number {
  const clamped = Math.min(5, Math.max(1, level))
  return PAD + ((5 - clamped) / 4) * (CHART_HEIGHT - 2 * PAD)
}

function path(levels: readonly number[]): string {
  if (levels.length < 2) return ''
  const step = (CHART_WIDTH - 2 * PAD) / (levels.length - 1)
  return levels.map((level, i) => `${i === 0 ? 'M' : 'L'}${(PAD + i * step).toFixed(1)} ${y(level).toFixed(1)}`).join(' ')
}

export function contourChart(character: DetailCharacter): ContourChart {
  const expected = expectedTone(character)
  const heard = heardTone(character)
  const points = pitchPoints(character)
  const learner = points.length ? points.map((st) => 3 + st / SEMITONES_PER_LEVEL) : (TONE_SHAPES[heard] ?? [])
  return {
    expected,
    heard,
    expectedPath: path(TONE_SHAPES[expected] ?? []),
    learnerPath: path(learner),
    measured: points.length > 0,
  }
}
