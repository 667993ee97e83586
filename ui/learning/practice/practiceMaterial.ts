// The practice centre's rules: its tabs, which item type each sends, how server content
// becomes groups of words, how the error book is cut into groups, and how an
// evaluation's results are matched to the characters on screen.

import type {
  CharacterResult,
  CharacterResults,
  FallibleEntry,
  ReadingType,
  TestType,
} from '@core/api/endpoints/learningTypes'
import { serverText } from '@core/api/types'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { multiSyllableRefText, singleSyllableRefText } from '@speech/pinyin/pinyin'
import {
  cleared,
  flattenResults,
  isReadable,
  withResult,
  type ReadingCharacter,
  type ReadingWord,
} from '@components/reading/readingCharacters'
import { withMarkedPinyin, withShownPinyin } from '@components/reading/shownPinyin'

export type TabKey = 'tone' | 'contrast' | 'follow' | 'read' | 'speak' | 'error'
/** 1 单音节, 2 多音节 (the tone tab's material). */
export type SyllableKind = 1 | 2
/** 1 单音节, 2 多音节, 6 基础练习 (the follow tab). */
export type FollowType = 1 | 2 | 6
/** 1 易错字, 2 易错词, 3 朗读. */
export type ErrorCategory = 1 | 2 | 3

export interface PracticeTab {
  key: TabKey
  label: string
  tip: string
}

export const PRACTICE_TABS: readonly PracticeTab[] = [
  {
    key: 'tone',
    label: '声调练习',
    tip: '选择发音类型（声母/韵母/声调）→ 分类 → 具体发音，跟着示范读音练习，读错/读不准的字会自动标色',
  },
  { key: 'contrast', label: '对比练习', tip: '易混淆字词对比练习，逐组跟读并查看发音反馈' },
  { key: 'follow', label: '跟读练习', tip: '字词跟读：单音节、多音节、基础练习逐组跟读' },
  {
    key: 'read',
    label: '朗读练习',
    tip: '朗读练习：选作品后可按整篇 / 自然段 / 逐句练习，读错或读不准的字自动标色',
  },
  {
    key: 'speak',
    label: '命题说话',
    tip: '命题说话：选择话题，跟着参考范文按整篇 / 自然段 / 逐句练习发音与语调',
  },
  { key: 'error', label: '我的易错', tip: '我的易错：按分类复习做错过的字词句，读对后可点「已掌握」移出' },
]

export const SYLLABLE_KINDS: readonly { value: SyllableKind; label: string }[] = [
  { value: 1, label: '单音节' },
  { value: 2, label: '多音节' },
]
export const FOLLOW_TYPES: readonly { value: FollowType; label: string }[] = [
  { value: 1, label: '单音节' },
  { value: 2, label: '多音节' },
  { value: 6, label: '基础练习' },
]
export const READING_TYPES: readonly { value: ReadingType; label: string }[] = [
  { value: 1, label: '按整篇' },
  { value: 2, label: '按自然段' },
  { value: 3, label: '按句子（逐句练）' },
]
export const ERROR_CATEGORIES: readonly { value: ErrorCategory; label: string }[] = [
  { value: 1, label: '单音节（易错字）' },
  { value: 2, label: '多音节（易错词）' },
  { value: 3, label: '朗读' },
]

/** The error book of characters and words is shown this many records at a time. */
export const ERROR_GROUP_SIZE = 20

export interface Selections {
  syllableKind: SyllableKind
  followType: FollowType
  readingType: ReadingType
  category: ErrorCategory
}

/** The item type of the paper list and paper content; the tone tab has no papers. */
export function paperTestType(tab: TabKey, selections: Selections): TestType | null {
  switch (tab) {
    case 'tone':
      return null
    case 'contrast':
      return 5
    case 'follow':
      return selections.followType
    case 'read':
      return 3
    case 'speak':
      return 4
    case 'error':
      return selections.category
  }
}

/** The item type of model recordings and evaluations. */
export function evaluationTestType(tab: TabKey, selections: Selections): TestType {
  return tab === 'tone' ? selections.syllableKind : (paperTestType(tab, selections) as TestType)
}

/** Running text: every word is a line, shown as a paragraph. */
export function isArticleMode(tab: TabKey, selections: Selections): boolean {
  return tab === 'read' || tab === 'speak' || (tab === 'error' && selections.category === 3)
}

export function gridColumns(tab: TabKey, selections: Selections): number {
  if (tab === 'tone') return selections.syllableKind === 1 ? 6 : 3
  if (tab === 'contrast') return 2
  if (tab === 'error' && selections.category === 1) return 7
  return selections.followType === 2 ? 3 : 5
}

function character(value: unknown): ReadingCharacter | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value) || !('text' in value)) return null
  const { text, pinyin } = value as { text: unknown; pinyin?: unknown }
  return { text: serverText(text), pinyin: serverText(pinyin) }
}

/** Server content as words: a list makes one word of its characters, a character one of its own. */
export function contentToWords(content: unknown): ReadingWord[] {
  if (!Array.isArray(content)) return []
  const words: ReadingWord[] = []
  for (const element of content) {
    if (Array.isArray(element)) {
      const word = element.map(character).filter((c): c is ReadingCharacter => c !== null)
      if (word.length > 0) words.push(word)
    } else {
      const single = character(element)
      if (single) words.push([single])
    }
  }
  return words
}

/** What the screen shows at one time, with what belongs to it. */
export interface PracticeGroup {
  words: ReadingWord[]
  /** The paper's model recording of this group; empty when the server gave none. */
  modelAudio: string
  /** The error-book entry of each word ("" for none), in word order. */
  wordIds: string[]
  /** Where the error-book entries came from. */
  source: string
  /** The learner's last recording of the error-book entries. */
  mineAudio: string
}

export function paperGroup(content: unknown, audio: unknown): PracticeGroup {
  return { words: contentToWords(content), modelAudio: normalizeMediaUrl(serverText(audio)), wordIds: [], source: '', mineAudio: '' }
}

/** The entries' ids that are not empty, joined as the server takes them. */
export function joinedWordIds(group: PracticeGroup | undefined): string {
  return (group?.wordIds ?? []).filter((id) => id !== '').join(',')
}

function sourceLabel(titles: string[]): string {
  const distinct = [...new Set(titles.map((title) => title.trim()).filter((title) => title !== ''))]
  if (distinct.length === 0) return ''
  return distinct.length === 1 ? distinct[0]! : `${distinct[0]} 等`
}

function errorWord(entry: FallibleEntry): ReadingWord {
  return (Array.isArray(entry.word) ? entry.word : [])
    .map((result) => {
      const plain = character(result)
      return plain ? withResult(plain, result) : null
    })
    .filter((c): c is ReadingCharacter => c !== null)
}

/**
 * The error book in groups: 20 records at a time for characters and words, one
 * record each for readings. Stored levels are kept so earlier mistakes show at once.
 */
export function errorBookGroups(entries: readonly FallibleEntry[], category: ErrorCategory): PracticeGroup[] {
  const size = category === 3 ? 1 : ERROR_GROUP_SIZE
  const groups: PracticeGroup[] = []
  for (let start = 0; start < entries.length; start += size) {
    const records = entries.slice(start, start + size)
    const kept = records.map((entry) => ({ entry, word: errorWord(entry) })).filter(({ word }) => word.length > 0)
    groups.push({
      words: kept.map(({ word }) => word),
      modelAudio: '',
      wordIds: kept.map(({ entry }) => serverText(entry.word_id).trim()),
      source: sourceLabel(records.map((entry) => serverText(entry.testing_title))),
      mineAudio: normalizeMediaUrl(serverText(records[0]?.mine_audio).trim()),
    })
  }
  return groups
}

/** The characters of the group as one text, as the server takes the material. */
export function groupText(words: readonly ReadingWord[]): string {
  return words.map((word) => word.map((c) => c.text).join('')).join('')
}

/**
 * The server's reference text: for groups of words that all have several characters, and for
 * groups of single characters, which are judged one syllable at a time (without it the server
 * would read 南蓝你李 as one word, with tone changes across it); none for a mixed group.
 */
export function serverRefText(words: readonly ReadingWord[]): string {
  if (words.length === 0) return ''
  if (words.every((word) => word.length === 1)) return singleSyllableRefText(words.flat()).trim()
  if (words.some((word) => word.length <= 1)) return ''
  return multiSyllableRefText(words).trim()
}

export interface LevelContext {
  tab: TabKey
  category: ErrorCategory
  wordIds: readonly string[]
}

function byIds(words: readonly ReadingWord[], results: CharacterResult[], wordIds: readonly string[]): ReadingWord[] {
  const queues = new Map<string, CharacterResult[]>()
  for (const result of results) {
    const id = serverText(result.id)
    if (!queues.has(id)) queues.set(id, [])
    queues.get(id)!.push(result)
  }
  return words.map((word, index) => {
    const queue = queues.get(wordIds[index] ?? '') ?? []
    return word.map((character) => withResult(character, queue.shift()))
  })
}

function byWordText(words: readonly ReadingWord[], elements: CharacterResults): ReadingWord[] {
  const candidates = elements
    .filter((element): element is CharacterResult[] => Array.isArray(element))
    .map((element) => {
      const results = flattenResults(element)
      return { key: results.map((r) => serverText(r.text)).join(''), results, used: false }
    })
  return words.map((word) => {
    const text = word.map((c) => c.text).join('')
    const match = candidates.find((c) => !c.used && c.key === text && c.results.length === word.length)
    if (!match) return word.map(cleared)
    match.used = true
    return word.map((character, index) => withResult(character, match.results[index]))
  })
}

function inReadingOrder(words: readonly ReadingWord[], results: CharacterResult[]): ReadingWord[] {
  let next = 0
  return words.map((word) =>
    word.map((character) => (isReadable(character) ? withResult(character, results[next++]) : cleared(character))),
  )
}

/**
 * The group's characters with the evaluation's levels. Error-book characters are
 * matched by entry id, error-book words by their text; everything else in reading
 * order. A character without a matching result has no level.
 */
export function applyLevels(
  words: readonly ReadingWord[],
  resultWords: CharacterResults | null | undefined,
  context: LevelContext,
): ReadingWord[] {
  const elements = Array.isArray(resultWords) ? resultWords : []
  const flat = flattenResults(elements)
  if (context.tab === 'error' && context.category === 1) {
    const hasIds = context.wordIds.some((id) => id !== '') && flat.some((r) => serverText(r.id) !== '')
    if (hasIds) return byIds(words, flat, context.wordIds)
  }
  if (context.tab === 'error' && context.category === 2) return byWordText(words, elements)
  return inReadingOrder(words, flat)
}

/** "第 2 / 5 组"; readings of the error book are counted one by one ("条"). */
export function groupBarText(index: number, count: number, unit: '组' | '条'): string {
  return `第 ${index + 1} / ${count} ${unit}`
}

/** The demonstration picture: the first address given, a doubled scheme counted once. */
export function demonstrationPicture(details: Record<string, unknown> | null | undefined): string {
  if (!details) return ''
  const fields = ['skill_thumbnail', 'thumbnail', 'skill_image', 'skill_img', 'image', 'skill_video_thumb']
  for (const field of fields) {
    const address = serverText(details[field]).trim()
    if (!address) continue
    return normalizeMediaUrl(address.replace(/^https?:\/\/(?=https?:\/\/)/i, ''))
  }
  return ''
}

/**
 * The words with their pinyin as shown: tone marks for the evaluator's numbered pinyin, and an
 * erhua 儿 joined to the syllable before it. Running text is read a syllable a character.
 */
export function shownWords(words: readonly ReadingWord[], articleMode: boolean): ReadingWord[] {
  return words.map((word) => (articleMode ? withMarkedPinyin(word) : withShownPinyin(word)))
}

/** The two lines shown for a clicked cell: the character, then what was heard of it. */
export function characterDetails(character: ReadingCharacter): [string, string] | null {
  const p = character.particulars
  if (!p) return null
  const valueOf = (value: unknown) => (serverText(value) === '' ? '-' : serverText(value))
  const parts: string[] = []
  if (serverText(p.consonant) !== '') parts.push(`声母：${p.consonant}（${valueOf(p.consonant_value)}）`)
  if (serverText(p.vowel) !== '') parts.push(`韵母：${p.vowel}（${valueOf(p.vowel_value)}）`)
  if (serverText(p.tone) !== '') parts.push(`声调：${p.tone}`)
  return [`${character.text} ${character.pinyin}`.trim(), parts.join('，')]
}

/** The result line after an evaluation. */
export function resultLine(counts: { right: number; wrong: number; inaccurate: number; missed: number; total: number }): string {
  const line = `本次读对 ${counts.right} / ${counts.total} 字，读错 ${counts.wrong} 字，读不准 ${counts.inaccurate} 字`
  return counts.missed > 0 ? `${line}，漏读 ${counts.missed} 字` : line
}

