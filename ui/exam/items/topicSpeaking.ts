import { examApi } from '@core/api/endpoints/examApi'
import type { AiAnalyzeTarget, NumberLike } from '@core/api/endpoints/examTypes'
import { isSuccess } from '@core/api/types'
import type { EvaluationPayload } from '@speech/speechEngine'

// Item 4's own rules: the topic's timing on the prompt, the text recognised
// in a free talk, and the wait for the server's AI analysis after the exam
// is handed in.

/** Prompt time from which a topic may be chosen. */
export const CHOICE_ALLOWED_AT_S = 12
/** Prompt time at which the first topic is chosen for a candidate who did not choose. */
export const AUTOMATIC_CHOICE_AT_S = 25
export const AI_POLL_INTERVAL_MS = 2000
export const AI_MAX_POLLS = 60
/** A finished analysis shows "提交完成" this long before the result screen opens. */
export const DONE_PAUSE_MS = 600
const PROGRESS_FULL_MS = 30000
const PROGRESS_CAP = 95

/** Outcomes of the wait: the server's statuses, −2 for none, 2 when the candidate stopped waiting, 0 when it never ended. */
export type AnalysisOutcome = 1 | -1 | -2 | 2 | 0

/** The estimated progress of an analysis running this long. */
export function analysisProgress(elapsedMs: number): number {
  return Math.min(PROGRESS_CAP, Math.round((Math.max(0, elapsedMs) / PROGRESS_FULL_MS) * 100))
}

function nonEmptyText(value: unknown): string {
  return typeof value === 'string' && value.trim() ? value : ''
}

function sentenceText(value: unknown): string {
  if (!Array.isArray(value)) return ''
  return value.map((sentence) => nonEmptyText((sentence as { hypothesis?: unknown } | null)?.hypothesis)).join('')
}

/** What the talk's result says was said, for an answer whose live transcript stayed empty. */
export function recognisedText(result: unknown): string {
  if (typeof result === 'string') return result
  if (typeof result !== 'object' || result === null) return ''
  const payload = result as EvaluationPayload
  const own = nonEmptyText(payload.hypothesis) || sentenceText(payload.sentenceInfo)
  if (own) return own
  const nested = payload.result
  if (typeof nested === 'object' && nested !== null) {
    const inner = nested as EvaluationPayload
    return nonEmptyText(inner.hypothesis) || sentenceText(inner.sentenceInfo)
  }
  return ''
}

export interface AnalysisWait {
  /** True once the candidate chose not to wait (or left the screen). */
  skipped(): boolean
  progress(percent: number): void
  /** Waits between polls; may end early when the candidate skips. */
  wait(ms: number): Promise<void>
}

function statusOf(value: unknown): number {
  const n = Number(value ?? 0)
  return Number.isFinite(n) ? n : 0
}

const present = (id: NumberLike | null | undefined): id is NumberLike => id !== undefined && id !== null && id !== ''

/** Starts the analysis of the answer and waits, within limits, for its end. */
export async function waitForAiAnalysis(
  answerRecordId: NumberLike | null,
  examRecordId: NumberLike | null,
  control: AnalysisWait,
): Promise<AnalysisOutcome> {
  let target: AiAnalyzeTarget
  if (present(answerRecordId)) target = { details_id: answerRecordId }
  else if (present(examRecordId)) target = { record_id: examRecordId }
  else return -2

  let status: number
  try {
    const reply = await examApi.aiAnalyze(target)
    if (!isSuccess(reply)) return -2
    status = statusOf(reply.data?.ai_status)
  } catch (err) {
    console.error('命题说话 AI 分析触发失败:', err)
    return -2
  }
  if (status === 1 || status === -1 || status === -2) return status

  const firstAnswerAt = Date.now()
  for (let poll = 0; poll < AI_MAX_POLLS; poll++) {
    if (control.skipped()) return 2
    await control.wait(AI_POLL_INTERVAL_MS)
    if (control.skipped()) return 2
    control.progress(analysisProgress(Date.now() - firstAnswerAt))
    try {
      const reply = await examApi.aiAnalyze(target)
      if (!isSuccess(reply)) return -2
      status = statusOf(reply.data?.ai_status)
      if (status === 1 || status === -1) return status
    } catch (err) {
      console.error('命题说话 AI 分析轮询失败:', err)
    }
  }
  return 0
}
