// The study-time panel: the summary's defaults and the height of each day's bar.
import type { StudyDay, StudySummary } from '@core/api/endpoints/learningTypes'

export interface StudySummaryState {
  today_text: string
  total_text: string
  total_hours: number
  total_days: number
  continuous_days: number
  recent: StudyDay[]
}

export function defaultStudySummary(): StudySummaryState {
  return { today_text: '0分钟', total_text: '0分钟', total_hours: 0, total_days: 0, continuous_days: 0, recent: [] }
}

/** The server's summary over the defaults, so a missing field keeps its default. */
export function mergeStudySummary(data: StudySummary): StudySummaryState {
  const summary = { ...defaultStudySummary(), ...data } as StudySummaryState
  if (!Array.isArray(summary.recent)) summary.recent = []
  return summary
}

const minutesOf = (day: StudyDay) => {
  const minutes = Number(day.minutes)
  return Number.isNaN(minutes) ? 0 : minutes
}

const SCALE_FLOOR = 30

/** Percent heights: the busiest day (at least 30 minutes) is full; 3 for none, else 8 to 100. */
export function studyBarHeights(days: readonly StudyDay[]): number[] {
  const scale = Math.max(SCALE_FLOOR, ...days.map(minutesOf))
  return days.map((day) => {
    const minutes = minutesOf(day)
    if (minutes <= 0) return 3
    return Math.min(100, Math.max(8, Math.round((minutes / scale) * 100)))
  })
}
