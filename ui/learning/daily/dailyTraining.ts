// Daily training's rules: the day's set in two sections, the reference texts of a
// section, scoring every item of a tested section from one flat list of results,
// and the directory's progress.

import type {
  CharacterResult,
  TrainingDay,
  TrainingItem,
  TrainingScore,
  Weakness,
  WeaknessGroup,
  WeaknessItem,
} from '@core/api/endpoints/learningTypes'
import { serverText } from '@core/api/types'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { characterCount, multiSyllableRefText, singleSyllableRefText } from '@speech/pinyin/pinyin'
import { creditScore, withResult, type ReadingCharacter } from '@components/reading/readingCharacters'
import { shownPinyin } from '@components/reading/shownPinyin'

export type SectionKey = 'single' | 'multi'

/** One item of the day's set as the screen keeps it. */
export interface DailyItem {
  id: string
  text: string
  pinyin: string
  kind: '字' | '词'
  chars: ReadingCharacter[]
  /** From the learner's own mistakes. */
  fromMistakes: boolean
  standardAudio: string
  done: boolean
  score: number | null
}

export interface DaySet {
  date: string
  dateText: string
  total: number
  done: number
  items: DailyItem[]
}

function count(value: unknown): number {
  const number = Number(value)
  return Number.isFinite(number) && number > 0 ? Math.floor(number) : 0
}

function scoreOf(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null
  const number = Number(value)
  return Number.isFinite(number) ? number : null
}

/** Its `chars` when there are any, else one character of its text and pinyin. */
export function itemCharacters(item: Pick<TrainingItem, 'text' | 'pinyin' | 'chars'>): ReadingCharacter[] {
  const chars = Array.isArray(item.chars)
    ? item.chars
        .filter((c): c is { text: unknown; pinyin?: unknown } => typeof c === 'object' && c !== null && 'text' in c)
        .map((c) => ({ text: serverText(c.text), pinyin: serverText(c.pinyin) }))
    : []
  return chars.length > 0 ? chars : [{ text: serverText(item.text), pinyin: serverText(item.pinyin) }]
}

export function dailyItem(item: TrainingItem): DailyItem {
  return {
    id: serverText(item.id),
    text: serverText(item.text),
    pinyin: serverText(item.pinyin),
    kind: item.kind === '词' ? '词' : '字',
    chars: itemCharacters(item),
    fromMistakes: item.source === 'error',
    standardAudio: normalizeMediaUrl(serverText(item.standard_audio)),
    done: item.done === true,
    score: scoreOf(item.score),
  }
}

export function daySet(data: Record<string, unknown>): DaySet {
  const items = Array.isArray(data.items) ? (data.items as TrainingItem[]) : []
  return {
    date: serverText(data.date),
    dateText: serverText(data.date_text),
    total: count(data.total),
    done: count(data.done),
    items: items.map(dailyItem),
  }
}

export function sectionItems(items: readonly DailyItem[], key: SectionKey): DailyItem[] {
  return items.filter((item) => (key === 'multi' ? item.kind === '词' : item.kind === '字'))
}

export function sectionTitle(key: SectionKey, size: number): string {
  return key === 'single' ? `读单音节（${size} 字）` : `读多音节（${size} 词）`
}

/** What the engine is given to read: every character for single syllables, every item a word otherwise. */
export function engineRefText(key: SectionKey, items: readonly DailyItem[]): string {
  return key === 'single'
    ? singleSyllableRefText(items.flatMap((item) => item.chars))
    : multiSyllableRefText(items.map((item) => item.chars))
}

/** The server's reference text: only words need one. */
export function serverRefText(key: SectionKey, items: readonly DailyItem[]): string {
  return key === 'multi' ? multiSyllableRefText(items.map((item) => item.chars)).trim() : ''
}

export function testTypeOf(key: SectionKey): 1 | 2 {
  return key === 'multi' ? 2 : 1
}

export interface SectionScore {
  /** The section, (right + ½ inaccurate) over all its characters. */
  score: number
  /** What the server records: one score per item, in order. */
  scores: TrainingScore[]
}

/**
 * Scores a tested section from the flat results: each item takes as many results as it
 * has characters, in order. The items get their levels, `done` and their score; a
 * result list that runs short leaves the last characters without a level.
 */
export function scoreSection(items: DailyItem[], results: readonly CharacterResult[]): SectionScore {
  let next = 0
  let right = 0
  let inaccurate = 0
  let characters = 0
  const scores: TrainingScore[] = []
  for (const item of items) {
    const size = characterCount(item.chars)
    const taken = results.slice(next, next + size)
    next += size
    item.chars = item.chars.map((character, i) => withResult(character, taken[i]))
    const itemRight = item.chars.filter((c) => c.confidence_level === 1).length
    const itemInaccurate = item.chars.filter((c) => c.confidence_level === 2).length
    item.done = true
    item.score = creditScore(itemRight, itemInaccurate, size)
    right += itemRight
    inaccurate += itemInaccurate
    characters += size
    scores.push({ item_id: item.id, score: item.score })
  }
  return { score: creditScore(right, inaccurate, characters), scores }
}

/** A day's progress in the directory from its set's counts. */
export function dayProgress(total: number, done: number): Pick<TrainingDay, 'total' | 'done' | 'percent' | 'finished'> {
  return {
    total,
    done,
    percent: total > 0 ? Math.round((done / total) * 100) : 0,
    finished: total > 0 && done >= total,
  }
}

export function scoreToast(score: number): string {
  return `本次得分 ${score} 分${score >= 60 ? '，恭喜！' : '，再练一次会更好'}`
}

/** A character's pinyin as shown: tone marks, and an erhua 儿 joined to the syllable before it, as it is scored. */
export function pinyinShown(chars: readonly ReadingCharacter[], index: number): string {
  return shownPinyin(chars)[index] ?? ''
}

function weaknessEntries(value: unknown): WeaknessItem[] {
  return Array.isArray(value) ? (value as WeaknessItem[]).filter((entry) => typeof entry === 'object' && entry !== null) : []
}

export interface WeaknessCard {
  key: string
  title: string
  /** "最低 {worst} 分", when the group has mistakes. */
  worst: string
  chips: WeaknessItem[]
}

/** The groups worth showing: with mistakes or with entries; chips of the weak ones, else the first three. */
export function weaknessCards(weakness: Weakness | null | undefined): WeaknessCard[] {
  const groups: WeaknessGroup[] = Array.isArray(weakness?.groups) ? weakness.groups : []
  return groups
    .filter((group) => count(group.count) > 0 || weaknessEntries(group.items).length > 0)
    .map((group) => {
      const weak = weaknessEntries(group.weak)
      return {
        key: serverText(group.key),
        title: serverText(group.title),
        worst: count(group.count) > 0 ? `最低 ${serverText(group.worst)} 分` : '',
        chips: weak.length > 0 ? weak : weaknessEntries(group.items).slice(0, 3),
      }
    })
}
