// Special practice's rules: the lines of the type cards and the paper list, the paper's
// type and how it is recorded, the reference text an attempt is submitted with, the record
// bar's tips, and what an attempt's result says.

import type {
  CharacterResults,
  LastAttempt,
  SpecialCategory,
  SpecialPaperDetail,
  SpecialSubmitResult,
  TestType,
} from '@core/api/endpoints/learningTypes'
import type { NumberLike } from '@core/api/endpoints/examTypes'
import { serverText } from '@core/api/types'
import { multiSyllableRefText } from '@speech/pinyin/pinyin'
import {
  flattenResults,
  hasToneMistake,
  isReadable,
  levelOf,
  withResult,
  type ReadingCharacter,
} from '@components/reading/readingCharacters'
import { shownPinyin, withMarkedPinyin, withShownPinyin } from '@components/reading/shownPinyin'
import { MAX_RECORDING_SECONDS, secondsStillNeeded } from '@components/reading/useRecordingClock'

export const PAGE_SIZE = 20

/** A score as shown: at most one decimal ("90.8", not "90.80000000000001"); "—" for none. */
export function scoreText(value: unknown): string {
  if (value === null || value === undefined || value === '') return '—'
  const number = Number(value)
  return Number.isFinite(number) ? String(Math.round(number * 10) / 10) : serverText(value)
}

/** "8 份试卷 · 上次 86 分" */
export function typeCardLine(category: SpecialCategory): string {
  const line = `${serverText(category.paper_total) || 0} 份试卷`
  const last = category.last_record
  return last ? `${line} · 上次 ${scoreText(last.total_score)} 分` : line
}

/** The running number of a row: page 2 starts at 21. */
export function rowNumber(page: number, index: number): number {
  return (Math.max(1, page) - 1) * PAGE_SIZE + index + 1
}

export function rowScore(last: LastAttempt | null | undefined): string {
  return last ? `${scoreText(last.total_score)} 分` : '未练习'
}

/** "错 3" when the last attempt had errors, else nothing. */
export function rowErrors(last: LastAttempt | null | undefined): string {
  const errors = Number(last?.error_total)
  return last && Number.isFinite(errors) && errors > 0 ? `错 ${errors}` : ''
}

/** "读多音节词语 · 上次 86 分（错 3 处，刚刚）" */
export function paperLine(paper: Pick<SpecialPaperDetail, 'type_text'>, last: LastAttempt | null | undefined): string {
  const type = serverText(paper.type_text)
  if (!last) return type
  return `${type} · 上次 ${scoreText(last.total_score)} 分（错 ${serverText(last.error_total) || 0} 处，${serverText(last.time_text)}）`
}

/** The item type as a number: the server may send it as text ("4"). */
export function paperTestType(paper: Pick<SpecialPaperDetail, 'test_type'> | null | undefined, chosen: TestType): TestType {
  const type = Number(paper?.test_type ?? chosen)
  return (Number.isInteger(type) && type > 0 ? type : chosen) as TestType
}

/** A topic is spoken freely; every other type is read against its text. */
export function recordingMode(type: TestType): 'freedom' | 'chapter' {
  return type === 4 ? 'freedom' : 'chapter'
}

function paperLines(paper: Pick<SpecialPaperDetail, 'groups'>): ReadingCharacter[][] {
  return (Array.isArray(paper.groups) ? paper.groups : []).map((line) =>
    (Array.isArray(line) ? line : []).map((c) => ({ text: serverText(c.text), pinyin: serverText(c.pinyin) })),
  )
}

/** Word papers are submitted with their reference text; every other type with none. */
export function submitRefText(paper: Pick<SpecialPaperDetail, 'test_type' | 'groups'>): string {
  if (Number(paper.test_type) !== 2) return ''
  return multiSyllableRefText(paperLines(paper)).trim()
}

/**
 * The paper's lines with their pinyin as shown. Only a word paper's lines are words, whose
 * erhua 儿 is read with the syllable before it; other papers are read a syllable a character.
 */
export function questionLines(paper: Pick<SpecialPaperDetail, 'test_type' | 'groups'>): ReadingCharacter[][] {
  const words = Number(paper.test_type) === 2
  return paperLines(paper).map((line) => (words ? withShownPinyin(line) : withMarkedPinyin(line)))
}

/** The tip beside the record button. */
export function recordTip(recording: boolean, seconds: number): string {
  if (!recording) return '录音结束后由服务端评分并保存记录'
  const needed = secondsStillNeeded(seconds)
  if (needed > 0) return `录音至少 10 秒，还需 ${needed} 秒`
  return `录音满 240 秒自动提交，还剩 ${Math.max(0, MAX_RECORDING_SECONDS - seconds)} 秒`
}

/** The refusal of a stop that comes too early, or null when the recording may end. */
export function stopRefusal(seconds: number): string | null {
  const needed = secondsStillNeeded(seconds)
  return needed > 0 ? `录音至少 10 秒，还需 ${needed} 秒` : null
}

export interface AttemptSummary extends LastAttempt {
  id: number
  paper_id: NumberLike
  total_score: NumberLike
  error_total: number
  time_text: string
}

/** What the head and the paper's row show after an attempt was saved. */
export function attemptSummary(result: SpecialSubmitResult, paperId: NumberLike): AttemptSummary {
  const number = (value: unknown) => (Number.isFinite(Number(value)) && value !== null && value !== '' ? Number(value) : 0)
  return {
    id: number(result.record_id),
    paper_id: paperId,
    total_score: result.total_score ?? 0,
    error_total: number(result.error_total),
    time_text: '刚刚',
  }
}

export interface WrongCharacter {
  text: string
  pinyin: string
  count: number
  /** An occurrence read in the wrong tone, whose pitch can be shown. */
  toneMistake: ReadingCharacter | null
}

/**
 * The characters read wrong, once each in order of first occurrence, with how often. An erhua
 * 儿 is scored with the syllable before it, whose chip carries its "r".
 */
export function wrongCharacters(words: CharacterResults | null | undefined): WrongCharacter[] {
  const found = new Map<string, WrongCharacter>()
  for (const element of Array.isArray(words) ? words : []) {
    const results = flattenResults([element])
    const texts = results.map((result) => serverText(result.text).trim())
    // The evaluator names syllables in numbered pinyin; learners read tone marks.
    const shown = shownPinyin(results.map((result, index) => ({ text: texts[index]!, pinyin: serverText(result.pinyin) })))
    results.forEach((result, index) => {
      const text = texts[index]!
      if (levelOf(result.confidence_level) !== 3 || !text) return
      const joined = index > 0 && shown[index] === '' && serverText(result.pinyin).trim() !== ''
      if (joined && levelOf(results[index - 1]!.confidence_level) === 3) return
      const pinyin = shown[index]!
      const character = withResult({ text, pinyin }, result)
      const entry = found.get(text)
      if (entry) {
        entry.count++
        entry.toneMistake ??= hasToneMistake(character) ? character : null
      } else {
        found.set(text, { text, pinyin, count: 1, toneMistake: hasToneMistake(character) ? character : null })
      }
    })
  }
  return [...found.values()]
}

export type AttemptOutcome = 'silent' | 'mistakes' | 'clean'

/** Below this share of characters read, an attempt counts as nothing read. */
const HEARD_SHARE = 0.1

function isZero(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && Number(value) === 0
}

/**
 * What the attempt's result says: nothing (or almost nothing) was heard, some characters
 * were read wrong, or none was. A silent recording marks nothing wrong, so it must not pass
 * for a clean one.
 */
export function attemptOutcome(result: SpecialSubmitResult): AttemptOutcome {
  const characters = flattenResults(result.words).filter((r) => isReadable({ text: serverText(r.text) }))
  const read = characters.filter((r) => levelOf(r.confidence_level) !== undefined).length
  const nothingScored = isZero(result.total_score) || isZero(result.integrity_score)
  if (nothingScored || (characters.length > 0 && read < characters.length * HEARD_SHARE)) return 'silent'
  return wrongCharacters(result.words).length > 0 ? 'mistakes' : 'clean'
}
