import type { Router } from 'vue-router'
import { toast } from '@core/app/toast'
import { StorageKey, writeStored } from '@core/state/storageKeys'
import { lockNavigation } from '@core/router/navigationLock'
import { RouteName } from '@core/router/routeNames'
import { mergeExamResults } from '@exam/examRecords'

/**
 * Opens an exam's result as seen from the profile, which its "返回" leads back to. A learner's
 * click is never refused for a navigation still under way (a menu click just before): the last
 * one wins, as with the menu.
 */
export function openRecentExam(router: Router, id: string): void {
  if (!id) {
    toast.warning('该记录缺少 ID，无法查看详情')
    return
  }
  mergeExamResults({ record_id: id })
  writeStored(StorageKey.examSource, 'profile')
  lockNavigation()
  router.push({ name: RouteName.Result, query: { record_id: id, type: '2' } }).catch(() => {})
}
