// What the practice screens share about evaluated characters: reading the server's
// results, counting levels, the practice score with its bands, and the colours.

import type { CharacterResult, CharacterResults, Particulars } from '@core/api/endpoints/learningTypes'

/** 1 read right, 2 read inaccurately, 3 read wrong. */
export type Level = 1 | 2 | 3

/** The measurements the evaluator adds to a character, for the tone detail. */
export interface ToneMeasure {
  /** The tone expected after sandhi: 1 to 4, 5 neutral, 0 unknown. */
  expectedTone: number
  /** The learner's contour, semitones around their own median. */
  pitch: number[]
  /** Seconds within the learner's recording. */
  begin: number | null
  end: number | null
  /** Numbered pinyin as the evaluator read it ("hao3"). */
  numberedPinyin: string
}

/** One character on screen, with its result once evaluated. */
export interface ReadingCharacter {
  text: string
  pinyin: string
  confidence_level?: Level
  particulars?: Particulars
  measure?: ToneMeasure
}

export type ReadingWord = ReadingCharacter[]

/** A server level as a level; anything else is "not read". */
export function levelOf(value: unknown): Level | undefined {
  const level = Number(value)
  return level === 1 || level === 2 || level === 3 ? level : undefined
}

function finiteOrNull(value: unknown): number | null {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value !== '' ? Number(value) : NaN
  return Number.isFinite(number) ? number : null
}

/** The tone measurements of a result, when the evaluator sent them. */
export function toneMeasureOf(result: Record<string, unknown>): ToneMeasure | undefined {
  const pitch = Array.isArray(result.pitch) ? result.pitch.map(finiteOrNull).filter((v): v is number => v !== null) : []
  const expectedTone = finiteOrNull(result.expected_tone)
  if (pitch.length === 0 && expectedTone === null) return undefined
  return {
    expectedTone: expectedTone ?? 0,
    pitch,
    begin: finiteOrNull(result.begin),
    end: finiteOrNull(result.end),
    numberedPinyin: typeof result.pinyin === 'string' ? result.pinyin : '',
  }
}

/** A character with a result's level and particulars; no result leaves it without a level. */
export function withResult(character: ReadingCharacter, result: CharacterResult | undefined): ReadingCharacter {
  const { confidence_level: _level, particulars: _particulars, measure: _measure, ...plain } = character
  if (!result) return plain
  const level = levelOf(result.confidence_level)
  const measure = toneMeasureOf(result as unknown as Record<string, unknown>)
  return {
    ...plain,
    ...(level === undefined ? {} : { confidence_level: level }),
    ...(result.particulars ? { particulars: result.particulars } : {}),
    ...(measure ? { measure } : {}),
  }
}

/** A character without any result. */
export function cleared(character: ReadingCharacter): ReadingCharacter {
  return withResult(character, undefined)
}

function isResult(value: unknown): value is CharacterResult {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The results in reading order, whatever the nesting (words of characters, up to two levels). */
export function flattenResults(words: CharacterResults | null | undefined): CharacterResult[] {
  const flat: CharacterResult[] = []
  const walk = (value: unknown, depth: number): void => {
    if (isResult(value)) flat.push(value)
    else if (Array.isArray(value) && depth < 3) for (const inner of value) walk(inner, depth + 1)
  }
  if (Array.isArray(words)) for (const element of words) walk(element, 0)
  return flat
}

/**
 * Punctuation and blanks are shown with the text but not read: the evaluation gives them no
 * result, so they take none and are not counted as missed.
 */
export function isReadable(character: Pick<ReadingCharacter, 'text'>): boolean {
  return /[\p{L}\p{N}]/u.test(character.text)
}

export interface LevelCounts {
  right: number
  inaccurate: number
  wrong: number
  missed: number
  total: number
}

export function countLevels(characters: readonly ReadingCharacter[]): LevelCounts {
  const readable = characters.filter(isReadable)
  const counts = { right: 0, inaccurate: 0, wrong: 0, missed: 0, total: readable.length }
  for (const character of readable) {
    if (character.confidence_level === 1) counts.right++
    else if (character.confidence_level === 2) counts.inaccurate++
    else if (character.confidence_level === 3) counts.wrong++
  }
  counts.missed = counts.total - counts.right - counts.inaccurate - counts.wrong
  return counts
}

/** Right counts whole, inaccurate half; 0 to 100; nothing to read scores 0. */
export function creditScore(right: number, inaccurate: number, total: number): number {
  if (total <= 0) return 0
  return Math.min(100, Math.max(0, Math.round(((right + 0.5 * inaccurate) / total) * 100)))
}

export function readingScore(counts: LevelCounts): number {
  return creditScore(counts.right, counts.inaccurate, counts.total)
}

export interface ScoreBand {
  band: '优秀' | '良好' | '合格' | '待加强'
  tip: string
  colour: string
}

export function scoreBand(score: number): ScoreBand {
  if (score >= 95) return { band: '优秀', tip: '发音标准，继续保持！', colour: '#67c23a' }
  if (score >= 85) return { band: '良好', tip: '整体不错，注意橙色标注的字词', colour: '#409eff' }
  if (score >= 70) return { band: '合格', tip: '再跟读几遍，重点练标红的字', colour: '#e6a23c' }
  return { band: '待加强', tip: '放慢语速，逐字跟读上方正确发音', colour: '#f56c6c' }
}

export const LEVEL_COLOURS = {
  wrong: '#f56c6c',
  inaccurate: '#e6a23c',
  right: '#67c23a',
  unread: '#6f7a8c',
} as const

/** A character's class: "level-1" … "level-3", or "level-none" before or without a result. */
export function levelClass(level: Level | undefined): string {
  return level === undefined ? 'level-none' : `level-${level}`
}

export type CellTone = 'wrong' | 'inaccurate' | 'right' | 'neutral'

/** A cell shows its worst character: wrong before inaccurate before right. */
export function cellTone(characters: readonly ReadingCharacter[]): CellTone {
  const levels = new Set(characters.map((character) => character.confidence_level))
  if (levels.has(3)) return 'wrong'
  if (levels.has(2)) return 'inaccurate'
  if (levels.has(1)) return 'right'
  return 'neutral'
}

/** Marked wrong and heard in another tone than the one expected, with a contour to show. */
export function hasToneMistake(character: ReadingCharacter): boolean {
  const measure = character.measure
  if (character.confidence_level !== 3 || !measure || measure.pitch.length < 2) return false
  const heard = Number(character.particulars?.tone)
  return measure.expectedTone >= 1 && measure.expectedTone <= 4 && heard >= 1 && heard <= 4 && heard !== measure.expectedTone
}
