// The profile's exam figures: grades, statistics, the recent exams and the
// score-trend series, all from the exam record list.
import { listedTotal, recordEntryId } from '@core/api/endpoints/examRecordFields'
import type { RecordEntry, RecordListData } from '@core/api/endpoints/examTypes'
import { serverText } from '@core/api/types'

export type TagColour = 'green' | 'orange' | 'grey' | 'red'

export interface Grade {
  grade: string
  colour: TagColour
}

const GRADES: ReadonlyArray<{ min: number; max: number } & Grade> = [
  { min: 97, max: 100, grade: '一级甲等', colour: 'green' },
  { min: 92, max: 96.9, grade: '一级乙等', colour: 'green' },
  { min: 87, max: 91.9, grade: '二级甲等', colour: 'orange' },
  { min: 80, max: 86.9, grade: '二级乙等', colour: 'orange' },
  { min: 70, max: 79.9, grade: '三级甲等', colour: 'grey' },
  { min: 60, max: 69.9, grade: '三级乙等', colour: 'grey' },
  { min: 0, max: 59.9, grade: '未达到评级', colour: 'red' },
]

/** A score as a number; anything else counts as 0. */
export function scoreNumber(value: unknown): number {
  const number = Number(value)
  return value === null || value === undefined || value === '' || Number.isNaN(number) ? 0 : number
}

/** The first row whose range holds the score; a score in no row takes the last. */
export function gradeOf(score: unknown): Grade {
  const s = scoreNumber(score)
  const row = GRADES.find((grade) => grade.min <= s && s <= grade.max) ?? GRADES[GRADES.length - 1]!
  return { grade: row.grade, colour: row.colour }
}

export interface RecentExam extends Grade {
  id: string
  date: string
  title: string
  difficulty: string
  score: number
}

export interface ExamStatistics {
  totalCount: number
  maxScore: string
  minScore: string
  avgScore: string | 0
  recent: RecentExam[]
}

export function emptyStatistics(): ExamStatistics {
  return { totalCount: 0, maxScore: '0.0', minScore: '0.0', avgScore: 0, recent: [] }
}

export function examStatistics(data: RecordListData): ExamStatistics {
  const lists = Array.isArray(data.lists) ? data.lists : []
  const scores = lists.map((entry) => scoreNumber(entry.total_score))
  return {
    totalCount: listedTotal(data, lists.length),
    maxScore: scores.length ? Math.max(...scores).toFixed(1) : '0.0',
    minScore: scores.length ? Math.min(...scores).toFixed(1) : '0.0',
    avgScore: scores.length ? (scores.reduce((sum, s) => sum + s, 0) / scores.length).toFixed(1) : 0,
    recent: lists.map((entry, index) => ({
      id: serverText(recordEntryId(entry)),
      date: serverText(entry.result_time_text),
      title: serverText(entry.paper_title),
      difficulty: serverText(entry.fast_text) || '普通',
      score: scores[index]!,
      ...gradeOf(scores[index]),
    })),
  }
}

export type TrendRange = 'week' | 'halfMonth' | 'month' | 'quarter'

export const TREND_RANGES: ReadonlyArray<{ key: TrendRange; label: string; days: 7 | 15 | 30 | 90 }> = [
  { key: 'week', label: '7天', days: 7 },
  { key: 'halfMonth', label: '15天', days: 15 },
  { key: 'month', label: '30天', days: 30 },
  { key: 'quarter', label: '90天', days: 90 },
]

export interface TrendSeries {
  dates: string[]
  everyday: number[]
  best: number[]
}

const pad = (n: number | string) => String(n).padStart(2, '0')

/** A local date and time from server text, "-" read as "/"; null when unreadable. */
export function readLocalTime(text: string): Date | null {
  if (!text) return null
  const time = new Date(text.replace(/-/g, '/'))
  return Number.isNaN(time.getTime()) ? null : time
}

/** "2026-03-07 09:05:30" → "03-07 09:05"; "2026-3-7" → "03-07"; other text up to its first blank. */
export function trendDateLabel(text: string): string {
  const found = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2}))?/.exec(text)
  if (!found) return text.split(' ')[0]!
  const [, , month, day, hour, minute] = found
  const date = `${pad(month!)}-${pad(day!)}`
  return hour === undefined ? date : `${date} ${pad(hour)}:${pad(minute!)}`
}

const round1 = (n: number) => Math.round(n * 10) / 10

/** The exams of the last `days` days (from local midnight days − 1 ago), oldest first. */
export function trendSeries(entries: readonly RecordEntry[], days: number, now: Date = new Date()): TrendSeries {
  const windowStart = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (days - 1))
  const exams = entries
    .map((entry) => {
      const text = serverText(entry.result_time_text) || serverText(entry.create_time_text)
      return { text, time: readLocalTime(text), score: scoreNumber(entry.total_score) }
    })
    .filter((exam): exam is { text: string; time: Date; score: number } => exam.time !== null && exam.time >= windowStart)
    .sort((a, b) => a.time.getTime() - b.time.getTime())
  let best = -Infinity
  return {
    dates: exams.map((exam) => trendDateLabel(exam.text)),
    everyday: exams.map((exam) => round1(exam.score)),
    best: exams.map((exam) => {
      best = Math.max(best, exam.score)
      return round1(best)
    }),
  }
}
