import type { NumberLike, PaperDetails, PaperSection, PaperWord } from '@core/api/endpoints/examTypes'
import { serverText } from '@core/api/types'
import { StorageKey, readStored, writeStored } from '@core/state/storageKeys'
import { ITEM_TIMING, type ExamItemKey } from './examTiming'

// The two records that carry a simulated exam from screen to screen: the
// paper prepared for the four items ("examData") and what the items collect
// on the way ("examResults").

export interface ExamCharacter {
  text: string
  pinyin: string
  confidence_level: number
}

export interface ExamTopic {
  id: NumberLike | ''
  title: string
  special_reminder: string
}

export interface ExamData {
  /** One character per word. */
  monosyllable: ExamCharacter[]
  /** One list of characters per word. */
  polysyllabic: ExamCharacter[][]
  /** One list of characters per paragraph. */
  reading: ExamCharacter[][]
  proposition: ExamCharacter[][]
  propositionTitles: ExamTopic[]
  monosyllable_audio: string
  polysyllabic_audio: string
  reading_audio: string
  monosyllable_title: string
  polysyllabic_title: string
  reading_title: string
  proposition_title: string
  monosyllable_min: number
  monosyllable_max: number
  polysyllabic_min: number
  polysyllabic_max: number
  reading_min: number
  reading_max: number
  proposition_min: number
  proposition_max: number
  monosyllable_id: string
  polysyllabic_id: string
  reading_id: string
  proposition_id: string
  reading_paper_result: string
  paper_id: string
  fast: string
}

export interface ExamResults {
  record_id?: NumberLike
  selectedTopic?: string
  selectedTopicIndex?: number
  [field: string]: unknown
}

function character(value: unknown): ExamCharacter {
  const c = (typeof value === 'object' && value !== null ? value : {}) as Partial<PaperWord>
  const level = Number(c.confidence_level)
  return {
    text: serverText(c.text),
    pinyin: serverText(c.pinyin),
    confidence_level: Number.isFinite(level) ? level : 0,
  }
}

/** A word's characters; a server that sends a bare character instead of a list gets a list of one. */
function characters(word: unknown): ExamCharacter[] {
  return (Array.isArray(word) ? word : [word]).map(character)
}

function words(section: PaperSection | undefined): unknown[] {
  return Array.isArray(section?.words) ? section.words : []
}

/** A section's seconds; 0 (the built-in value applies) when absent or not a number. */
function seconds(value: unknown): number {
  const n = typeof value === 'string' && value.trim() === '' ? NaN : Number(value)
  return Number.isFinite(n) && n > 0 ? n : 0
}

/** "examData" from the answer of the paper details and the paper entry it was asked for. */
export function buildExamData(
  details: PaperDetails['details'],
  paper: { id: NumberLike; fast?: NumberLike },
): ExamData {
  const d = details ?? {}
  const mono = d.monosyllable
  const poly = d.polysyllabic
  const reading = d.reading
  const proposition = d.proposition
  const topics = Array.isArray(proposition?.paper_proposition) ? proposition.paper_proposition : []
  const fast = serverText(paper.fast)
  return {
    monosyllable: words(mono).map((word) => characters(word)[0] ?? character(undefined)),
    polysyllabic: words(poly).map(characters),
    reading: words(reading).map(characters),
    proposition: words(proposition).map(characters),
    propositionTitles: topics.map((topic) => ({
      id: topic?.id ?? '',
      title: serverText(topic?.title),
      special_reminder: serverText(topic?.special_reminder),
    })),
    monosyllable_audio: serverText(d.monosyllable_audio),
    polysyllabic_audio: serverText(d.polysyllabic_audio),
    reading_audio: serverText(reading?.standard_audio),
    monosyllable_title: serverText(d.monosyllable_title),
    polysyllabic_title: serverText(d.polysyllabic_title),
    reading_title: serverText(d.reading_title),
    proposition_title: serverText(d.proposition_title),
    monosyllable_min: seconds(mono?.audio_min_mock),
    monosyllable_max: seconds(mono?.audio_max_mock),
    polysyllabic_min: seconds(poly?.audio_min_mock),
    polysyllabic_max: seconds(poly?.audio_max_mock),
    reading_min: seconds(reading?.audio_min_mock),
    reading_max: seconds(reading?.audio_max_mock),
    proposition_min: seconds(proposition?.audio_min_mock),
    proposition_max: seconds(proposition?.audio_max_mock),
    monosyllable_id: serverText(mono?.id),
    polysyllabic_id: serverText(poly?.id),
    reading_id: serverText(reading?.id),
    proposition_id: serverText(proposition?.id),
    reading_paper_result: serverText(reading?.paper_result),
    paper_id: serverText(paper.id),
    fast: fast || '2',
  }
}

/**
 * The shortest answer and the longest recording of an item: the paper's own
 * values when positive, else the built-in ones.
 */
export function itemLimits(data: Partial<ExamData> | null, item: ExamItemKey): { minSeconds: number; maxSeconds: number } {
  const builtIn = ITEM_TIMING[item]
  const min = seconds(data?.[`${item}_min`])
  const max = seconds(data?.[`${item}_max`])
  return { minSeconds: min || builtIn.minSeconds, maxSeconds: max || builtIn.limitSeconds }
}

function readObject(key: typeof StorageKey.examData | typeof StorageKey.examResults): Record<string, unknown> | null {
  const text = readStored(key)
  if (text === null) return null
  try {
    const parsed: unknown = JSON.parse(text)
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return parsed as Record<string, unknown>
    console.error(`[exam] ${key} 不是对象`)
  } catch (err) {
    console.error(`[exam] 解析 ${key} 失败:`, err)
  }
  return null
}

/** The stored paper of the current exam; null when there is none or it cannot be read. */
export function readExamData(): Partial<ExamData> | null {
  return readObject(StorageKey.examData) as Partial<ExamData> | null
}

export function saveExamData(data: ExamData): boolean {
  return writeStored(StorageKey.examData, JSON.stringify(data))
}

export function readExamResults(): ExamResults {
  return (readObject(StorageKey.examResults) ?? {}) as ExamResults
}

/** Adds fields to "examResults"; the fields already there stay. */
export function mergeExamResults(fields: ExamResults): boolean {
  return writeStored(StorageKey.examResults, JSON.stringify({ ...readExamResults(), ...fields }))
}
