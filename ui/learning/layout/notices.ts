import { learningApi } from '@core/api/endpoints/learningApi'
import type { Notice as ServerNotice } from '@core/api/endpoints/learningTypes'
import type { NumberLike } from '@core/api/endpoints/examTypes'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { isSuccess, serverText } from '@core/api/types'

export interface NoticeItem {
  id: NumberLike
  title: string
  /** Rich text. */
  desc: string
  time: string
  attachment: string
}

const MILLISECONDS_FROM = 1e12

const pad = (n: number) => String(n).padStart(2, '0')

/**
 * "2026-03-07 09:05" in local time. The server gives seconds or
 * milliseconds: values above 10^12 are milliseconds.
 */
export function noticeTimeText(createTime: unknown): string {
  if (createTime === null || createTime === undefined || createTime === '') return ''
  const value = Number(createTime)
  if (!Number.isFinite(value)) return ''
  const date = new Date(value > MILLISECONDS_FROM ? value : value * 1000)
  if (Number.isNaN(date.getTime())) return ''
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`
}

export function toNoticeItem(notice: ServerNotice): NoticeItem {
  return {
    id: notice.id,
    title: serverText(notice.title) || '通知',
    desc: serverText(notice.content),
    time: noticeTimeText(notice.create_time),
    // Site-relative addresses are the media server's; the system browser needs them whole.
    attachment: normalizeMediaUrl(serverText(notice.attachment)),
  }
}

/** The current notices; null when they could not be loaded (the caller keeps what it had). */
export async function loadNotices(): Promise<NoticeItem[] | null> {
  try {
    const reply = await learningApi.listNotices()
    const lists = isSuccess(reply) ? reply.data?.lists : undefined
    if (!Array.isArray(lists)) throw new Error(`通知列表无效: ${JSON.stringify(reply)}`)
    return lists.map(toNoticeItem)
  } catch (err) {
    console.error('加载通知失败', err)
    return null
  }
}
