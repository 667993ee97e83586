import { examApi } from '@core/api/endpoints/examApi'
import type { RankingItem } from '@core/api/endpoints/examTypes'
import { envelopeText, isSuccess } from '@core/api/types'
import { toast } from '@core/app/toast'

/** The board in rank order; none after a failure (toasted). */
export async function loadRanking(): Promise<RankingItem[]> {
  try {
    const reply = await examApi.getRanking()
    if (!isSuccess(reply)) {
      toast.error(envelopeText(reply, '获取排行榜失败'))
      return []
    }
    const items = reply.data?.items
    return Array.isArray(items) ? items : []
  } catch (err) {
    console.error('获取排行榜失败:', err)
    toast.error('获取排行榜失败')
    return []
  }
}
