import { examApi } from '@core/api/endpoints/examApi'
import type { NumberLike, RecordSubmitResult } from '@core/api/endpoints/examTypes'
import { errorMessage } from '@core/api/errors'
import { envelopeText, isSuccess, type ApiEnvelope } from '@core/api/types'
import { toast } from '@core/app/toast'
import { thrownReplyText } from '@components/serverReplies'
import { mergeExamResults, readExamResults } from '../examRecords'

// Stores one exam item's answer on the server. Every item calls it once its
// answer is finished; the log and audio calls after a stored answer are
// extras whose failure never fails the answer.
//
// An item whose submission failed still moves on (the exam never stops for
// it), but its answer is kept in "examResults" and sent again before the next
// answer of the same paper, so the final submission grades the whole exam.

export type ItemType = 1 | 2 | 3 | 4

export interface SubmitRequest {
  testType: ItemType
  paperId: string
  testId?: string
  fast: string
  usageTime: number
  /** The evaluation result, sent as the service gave it; null when there is none. */
  payload: unknown
  /** Address of the learner's uploaded recording. */
  mineAudio?: string
  /** The evaluation service's own copy of the answer. */
  zyAudioUrl?: string
  /** Topic speaking: the transcript. */
  paperResult?: string
  complete?: 0 | 1
  /** The answer record id to use when the reply names none. */
  recordDetailsId?: NumberLike
}

export interface SubmitOutcome {
  reply: ApiEnvelope<RecordSubmitResult>
  /** The stored answer's record id; null when neither the reply nor the request named one. */
  recordDetailsId: NumberLike | null
}

function present(id: NumberLike | null | undefined): id is NumberLike {
  return id !== undefined && id !== null && id !== ''
}

/** Rejects (after its toast) when the answer was not stored. */
export async function submitAnswer(request: SubmitRequest): Promise<SubmitOutcome> {
  await sendUnsent(request.paperId)
  let outcome: SubmitOutcome
  try {
    outcome = await storeAnswer(request)
  } catch (err) {
    toast.error(`考试结果提交失败: ${thrownReplyText(err) || errorMessage(err)}`)
    throw err
  }
  // Answers still unsent belong to the exam just handed in: sent into a later exam they would
  // count there.
  if (Number(outcome.reply.data?.complete) === 1) mergeExamResults({ unsentAnswers: undefined })
  return outcome
}

/** Keeps an answer whose submission failed, to be sent before the paper's next one. */
export function keepUnsent(request: SubmitRequest): void {
  mergeExamResults({ unsentAnswers: [...unsentAnswers(), request] })
}

function unsentAnswers(): SubmitRequest[] {
  const kept = readExamResults().unsentAnswers
  return Array.isArray(kept) ? kept.filter((entry): entry is SubmitRequest => typeof entry?.paperId === 'string') : []
}

// In the order they were kept; those of another paper belong to an exam that was left and go.
async function sendUnsent(paperId: string): Promise<void> {
  const kept = unsentAnswers()
  if (kept.length === 0) return
  const stillUnsent: SubmitRequest[] = []
  for (const request of kept.filter((entry) => entry.paperId === paperId)) {
    try {
      await storeAnswer(request)
    } catch {
      stillUnsent.push(request)
    }
  }
  mergeExamResults({ unsentAnswers: stillUnsent.length > 0 ? stillUnsent : undefined })
}

async function storeAnswer(request: SubmitRequest): Promise<SubmitOutcome> {
  const mineAudio = request.mineAudio ?? ''
  const zyAudioUrl = request.zyAudioUrl ?? ''
  const reply = await examApi.submitRecord({
    paper_id: request.paperId,
    test_type: request.testType,
    test_id: request.testId ?? '',
    fast: request.fast,
    usage_time: request.usageTime,
    payload: request.payload ?? null,
    mine_audio: mineAudio,
    paper_result: request.paperResult ?? '',
    challenge: '',
    complete: request.complete ?? (request.testType === 4 ? 1 : 0),
  })
  if (!isSuccess(reply)) throw new Error(envelopeText(reply, '提交失败'))

  const fromReply = reply.data?.record_details_id
  const recordDetailsId = present(fromReply) ? fromReply : present(request.recordDetailsId) ? request.recordDetailsId : null

  try {
    await examApi.logPaperEvaluation({
      text_type: request.testType,
      fast: request.fast,
      test_paper_id: request.paperId,
      content: request.payload ?? null,
    })
  } catch {
    // Only a log: the answer is stored.
  }

  if ((mineAudio || zyAudioUrl) && recordDetailsId !== null) {
    try {
      await examApi.renewRecordDetail({ record_details_id: recordDetailsId, mine_audio: mineAudio, zy_audio_url: zyAudioUrl })
    } catch {
      // The server keeps the service's address it took from the payload.
    }
  }

  return { reply, recordDetailsId }
}

/** The exam record id of a submission's reply, when it has one. */
export function submittedRecordId(outcome: SubmitOutcome): NumberLike | null {
  const id = outcome.reply.data?.record_id
  return present(id) ? id : null
}
