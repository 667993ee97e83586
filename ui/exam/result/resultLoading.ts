import { examApi } from '@core/api/endpoints/examApi'
import type { NumberLike } from '@core/api/endpoints/examTypes'
import { isSuccess } from '@core/api/types'
import { oneDecimal, type useGradesStore } from '@core/stores/grades'

// The result screen's figures come from the record's score sheet; whatever
// fails, the screen keeps the figures it has and shows no error.

export const UNRATED = '未达评级'

/** The grade a score sheet names: the level's title, else its text; empty when it names none. */
function levelTitle(level: unknown): string {
  if (typeof level === 'string') return level.trim()
  if (typeof level === 'object' && level !== null) {
    const { title, name } = level as { title?: unknown; name?: unknown }
    if (typeof title === 'string' && title.trim()) return title.trim()
    if (typeof name === 'string' && name.trim()) return name.trim()
  }
  return ''
}

const present = (value: unknown) => value !== undefined && value !== null && value !== ''

/** Fills the grades store from the record's score sheet. True when the sheet was read. */
export async function loadResult(recordId: NumberLike | null, grades: ReturnType<typeof useGradesStore>): Promise<boolean> {
  if (recordId === null || recordId === '') return false
  try {
    const reply = await examApi.getTranscript(recordId)
    if (!isSuccess(reply) || !reply.data) {
      console.warn('获取成绩单失败:', reply)
      return false
    }
    const sheet = reply.data
    grades.setSingleSyllableScore(oneDecimal(sheet.monosyllable_score))
    grades.setMultiSyllableScore(oneDecimal(sheet.polysyllabic_score))
    grades.setReadEssayScore(oneDecimal(sheet.reading_score))
    grades.setTopicSpeakingScore(oneDecimal(sheet.proposition_score))
    if (present(sheet.total_score)) grades.totalScore = oneDecimal(sheet.total_score)
    if (present(sheet.testing_level)) grades.level = levelTitle(sheet.testing_level) || UNRATED
    return true
  } catch (err) {
    console.error('获取成绩单失败:', err)
    return false
  }
}

/** The record the result screen shows: the address's, else the exam's own. */
export function resultRecordId(queryRecordId: unknown, stored: NumberLike | undefined): NumberLike | null {
  const fromQuery = Array.isArray(queryRecordId) ? queryRecordId[0] : queryRecordId
  if (typeof fromQuery === 'string' && fromQuery !== '') return fromQuery
  return present(stored) ? (stored as NumberLike) : null
}
