import type { LevelValue, NumberLike, RecordEntry, RecordListData } from '@core/api/endpoints/examTypes'
import { listedTotal, recordEntryId } from '@core/api/endpoints/examRecordFields'
import { serverText } from '@core/api/types'
import { scoreValue } from '@core/stores/grades'

// The exam record list's rows and figures from one page of the server's list.

export const RECORD_PAGE_SIZE = 15

export interface RecordRow {
  id: NumberLike | ''
  date: string
  title: string
  kind: string
  score: number
  level: string
}

export interface RecordPage {
  total: number
  pages: number
  rows: RecordRow[]
  /** Figures of the rows on this page only. */
  count: number
  highest: string
  average: string
}

function levelText(value: string | LevelValue | undefined): string {
  if (typeof value === 'string') return value
  if (typeof value === 'object' && value !== null) return serverText(value.title ?? value.name)
  return ''
}

export function recordRow(entry: RecordEntry): RecordRow {
  return {
    id: recordEntryId(entry),
    date: serverText(entry.result_time_text) || serverText(entry.create_time_text),
    title: serverText(entry.paper_title),
    kind: serverText(entry.fast_text) || '普通',
    score: scoreValue(entry.total_score),
    level: levelText(entry.testing_level) || levelText(entry.level) || levelText(entry.testing_level_text),
  }
}

export function recordPage(data: RecordListData): RecordPage {
  const rows = (Array.isArray(data.lists) ? data.lists : []).map(recordRow)
  const total = listedTotal(data, rows.length)
  const scores = rows.map((row) => row.score)
  const highest = scores.length ? Math.max(...scores).toFixed(1) : '0'
  const average = scores.length ? (scores.reduce((a, b) => a + b, 0) / scores.length).toFixed(1) : '0'
  return { total, pages: Math.ceil(total / RECORD_PAGE_SIZE), rows, count: total, highest, average }
}

export type TagType = 'success' | 'warning' | 'danger' | 'info'

/** The level tag's colour follows its text. */
export function levelTagType(level: string): TagType {
  if (level.includes('一级') || level.includes('甲等')) return 'success'
  if (level.includes('二级')) return 'warning'
  if (level.includes('三级')) return 'danger'
  return 'info'
}

export function scoreClass(score: number): 'high' | 'medium' | '' {
  if (score >= 90) return 'high'
  if (score >= 80) return 'medium'
  return ''
}
