import type { RecordingType } from '@speech/recording/answerPersistence'
import { instructionPrompts } from '@speech/recording/instructionPrompts'
import { essayRefText, multiSyllableRefText, singleSyllableRefText } from '@speech/pinyin/pinyin'
import type { ExamCharacter, ExamData } from '../examRecords'
import { ITEM_TIMING } from '../examTiming'

// The three reading items differ only in what this table holds; their screen
// and answering cycle are one (ReadingItemView.vue).

export type ReadingItemKey = 'monosyllable' | 'polysyllabic' | 'reading'

/** What an item shows: cells of a grid (items 1 and 2) or paragraphs (item 3). */
export type ItemContent = { kind: 'grid'; perRow: number; cells: string[] } | { kind: 'paragraphs'; paragraphs: string[][] }

export interface ReadingItem {
  key: ReadingItemKey
  step: number
  defaultTitle: string
  prompt: string
  recordingType: RecordingType
  testType: 1 | 2 | 3
  successText: string
  nextPath: string
  limitSeconds: number
  content(data: Partial<ExamData> | null): ItemContent
  refText(data: Partial<ExamData> | null): string
}

function list<T>(value: T[] | undefined | null): T[] {
  return Array.isArray(value) ? value : []
}

const joined = (characters: readonly ExamCharacter[]) => list(characters as ExamCharacter[]).map((c) => c?.text ?? '').join('')

export const READING_ITEMS: Readonly<Record<ReadingItemKey, ReadingItem>> = {
  monosyllable: {
    key: 'monosyllable',
    step: 5,
    defaultTitle: '一、读单音节字词(100个音节，共10分，限时3.5分钟)',
    prompt: instructionPrompts.singleSyllable,
    recordingType: 'single_syllable',
    testType: 1,
    successText: '单音节测试提交成功',
    nextPath: '/multi-syllable',
    limitSeconds: ITEM_TIMING.monosyllable.limitSeconds,
    content: (data) => ({ kind: 'grid', perRow: 10, cells: list(data?.monosyllable).map((c) => c?.text ?? '') }),
    refText: (data) => singleSyllableRefText(list(data?.monosyllable).filter(Boolean)),
  },
  polysyllabic: {
    key: 'polysyllabic',
    step: 6,
    defaultTitle: '二、读多音节词语(100个音节，共20分，限时2.5分钟)',
    prompt: instructionPrompts.multiSyllable,
    recordingType: 'multi_syllable',
    testType: 2,
    successText: '多音节测试提交成功',
    nextPath: '/read-essay',
    limitSeconds: ITEM_TIMING.polysyllabic.limitSeconds,
    content: (data) => ({ kind: 'grid', perRow: 5, cells: list(data?.polysyllabic).map(joined) }),
    refText: (data) => multiSyllableRefText(list(data?.polysyllabic).map((word) => list(word).filter(Boolean))),
  },
  reading: {
    key: 'reading',
    step: 7,
    defaultTitle: '三、朗读短文(400个音节，共30分，限时4分钟)',
    prompt: instructionPrompts.readEssay,
    recordingType: 'read_essay',
    testType: 3,
    successText: '短文测试提交成功',
    nextPath: '/topic-speaking',
    limitSeconds: ITEM_TIMING.reading.limitSeconds,
    content: (data) => ({
      kind: 'paragraphs',
      paragraphs: list(data?.reading).map((paragraph) => [...joined(paragraph)]),
    }),
    // The paper's own readings first; its plain text would be read with the service's guesses.
    refText: (data) =>
      essayRefText(list(data?.reading).map((paragraph) => list(paragraph).filter(Boolean))) ||
      data?.reading_paper_result ||
      list(data?.reading).map(joined).join(''),
  },
}

/** Rows of a grid, at least one, each `perRow` cells long except perhaps the last. */
export function gridRows(cells: readonly string[], perRow: number): string[][] {
  const rows: string[][] = []
  for (let i = 0; i < cells.length; i += perRow) rows.push(cells.slice(i, i + perRow))
  return rows.length === 0 ? [[]] : rows
}
