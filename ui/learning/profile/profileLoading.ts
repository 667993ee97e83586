// The profile's requests. Each part loads on its own: a failure leaves the
// others working and its own part at its default.
import { examApi } from '@core/api/endpoints/examApi'
import type { RecordEntry } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { Center, CenterOption, Invitee, ShareInfo } from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess } from '@core/api/types'
import { toast } from '@core/app/toast'
import { thrownOwnMsg, thrownReplyText } from '@components/serverReplies'
import { examStatistics, type ExamStatistics } from './examStatistics'
import { mergeStudySummary, type StudySummaryState } from './studySummary'

/** The bound organisation (null for none); undefined when it could not be read. */
export async function loadCenter(): Promise<Center | null | undefined> {
  try {
    const reply = await learningApi.getCenter()
    if (isSuccess(reply)) return reply.data?.center ?? null
    console.error('获取绑定机构失败:', reply)
  } catch (err) {
    console.error('获取绑定机构失败:', err)
  }
  return undefined
}

export async function loadStudySummary(): Promise<StudySummaryState | null> {
  try {
    const reply = await learningApi.getStudySummary()
    if (isSuccess(reply) && reply.data) return mergeStudySummary(reply.data)
    console.error('获取学习时长失败:', reply)
  } catch (err) {
    console.error('获取学习时长失败:', err)
  }
  return null
}

export interface ExamRecords {
  statistics: ExamStatistics
  entries: RecordEntry[]
}

/** The records of the last `days` days; null after a failure (toasted). */
export async function loadExamRecords(days: 7 | 15 | 30 | 90): Promise<ExamRecords | null> {
  try {
    const reply = await examApi.listRecords({
      page: 1,
      limit: 30,
      fast: '',
      statistical_chart: 1,
      desktop: true,
      days,
    })
    if (isSuccess(reply) && reply.data) {
      return {
        statistics: examStatistics(reply.data),
        entries: Array.isArray(reply.data.lists) ? reply.data.lists : [],
      }
    }
    toast.error(envelopeText(reply, '获取考试记录失败'))
  } catch (err) {
    console.error('获取考试记录失败:', err)
    toast.error('获取考试记录失败')
  }
  return null
}

export async function loadCenterOptions(): Promise<CenterOption[]> {
  try {
    const reply = await learningApi.listCenters()
    if (isSuccess(reply)) return Array.isArray(reply.data?.list) ? reply.data.list : []
    console.error('获取机构列表失败:', reply)
  } catch (err) {
    console.error('获取机构列表失败:', err)
  }
  return []
}

export type BindOutcome = { ok: true; center: Center | null; message: string } | { ok: false; error: string }

export async function bindCenter(centerId: CenterOption['id']): Promise<BindOutcome> {
  try {
    const reply = await learningApi.bindCenter(centerId)
    if (isSuccess(reply)) return { ok: true, center: reply.data?.center ?? null, message: envelopeText(reply, '绑定成功') }
    return { ok: false, error: envelopeText(reply, '绑定失败') }
  } catch (err) {
    const message = err instanceof Error ? err.message : ''
    return { ok: false, error: thrownReplyText(err) || message || '绑定失败，请稍后重试' }
  }
}

export interface ShareState {
  share_code: string
  share_url: string
  qr_code: string
  statistics: { visit_count: number; total_invite_count: number; valid_count: number }
}

export function emptyShare(): ShareState {
  return { share_code: '', share_url: '', qr_code: '', statistics: { visit_count: 0, total_invite_count: 0, valid_count: 0 } }
}

/** The invitation material over `current`; `current` unchanged after a failure (toasted). */
export async function loadShareInfo(current: ShareState): Promise<ShareState> {
  try {
    const reply = await learningApi.getShareInfo()
    if (!isSuccess(reply)) {
      toast.error(envelopeText(reply, '获取分享信息失败'))
      return current
    }
    const data: ShareInfo = reply.data ?? {}
    return {
      share_code: data.share_code ?? '',
      share_url: data.share_url ?? '',
      qr_code: data.qr_code ?? '',
      statistics: { ...current.statistics, ...(data.statistics ?? {}) },
    }
  } catch (err) {
    toast.error(thrownReplyText(err) || thrownOwnMsg(err) || '获取分享信息失败')
    return current
  }
}

export async function loadInvites(): Promise<Invitee[] | null> {
  try {
    const reply = await learningApi.listInvites()
    if (isSuccess(reply)) return Array.isArray(reply.data?.lists) ? reply.data.lists : []
    console.error('获取邀请列表失败:', reply)
  } catch (err) {
    console.error('获取邀请列表失败:', err)
  }
  return null
}
