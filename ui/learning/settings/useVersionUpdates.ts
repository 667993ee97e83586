import { computed, ref } from 'vue'
import { examApi } from '@core/api/endpoints/examApi'
import type { VersionData } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { VersionHistoryEntry } from '@core/api/endpoints/learningTypes'
import { isSuccess } from '@core/api/types'
import { platform } from '@core/app/config'
import { toast } from '@core/app/toast'
import { openExternal } from '@core/host/opener'
import { choosePackage, offersUpdate, sortHistory } from './versionUpdates'

export type UpdateStatus = '已是最新版本' | '发现新版本' | '检查失败'

/** The "版本更新" tab: the update check, the download link and the release history. */
export function useVersionUpdates(currentVersion: () => string) {
  const newestVersion = ref('')
  const hasUpdate = ref(false)
  const status = ref<UpdateStatus>('已是最新版本')
  const versionData = ref<VersionData | null>(null)
  const checking = ref(false)
  const downloading = ref(false)
  const history = ref<VersionHistoryEntry[]>([])
  const historyLoading = ref(false)
  const expanded = ref<string[]>([])

  const allExpanded = computed(() => history.value.length > 0 && expanded.value.length === history.value.length)

  async function check(): Promise<void> {
    checking.value = true
    try {
      const reply = await examApi.getStartupInfo(currentVersion(), platform.number)
      if (!isSuccess(reply)) throw new Error(`检查更新被拒绝: ${JSON.stringify(reply)}`)
      const data = reply.data?.versionData ?? null
      hasUpdate.value = offersUpdate(data, currentVersion())
      newestVersion.value = hasUpdate.value ? data!.new_version! : currentVersion()
      status.value = hasUpdate.value ? '发现新版本' : '已是最新版本'
      versionData.value = data
    } catch (err) {
      console.error('检查更新失败:', err)
      toast.error('检查更新失败')
      status.value = '检查失败'
    } finally {
      checking.value = false
    }
  }

  async function download(): Promise<void> {
    if (!hasUpdate.value || !versionData.value) {
      toast.warning('没有可用的更新')
      return
    }
    const address = choosePackage(versionData.value, platform.number)
    if (!address) {
      toast.warning('当前平台暂无可用安装包')
      return
    }
    downloading.value = true
    try {
      await openExternal(address)
      toast.success('已打开下载链接')
    } catch (err) {
      console.error('打开下载链接失败:', err)
      toast.error('打开下载链接失败')
    } finally {
      downloading.value = false
    }
  }

  async function loadHistory(): Promise<void> {
    historyLoading.value = true
    try {
      const reply = await learningApi.getVersionHistory(platform.number)
      const list = isSuccess(reply) && Array.isArray(reply.data?.list) ? sortHistory(reply.data.list) : []
      history.value = list
      expanded.value = list[0] ? [String(list[0].id)] : []
    } catch (err) {
      console.error('获取更新历史失败:', err)
      history.value = []
    } finally {
      historyLoading.value = false
    }
  }

  function toggleAll(): void {
    expanded.value = allExpanded.value ? [] : history.value.map((entry) => String(entry.id))
  }

  return {
    newestVersion,
    hasUpdate,
    status,
    versionData,
    checking,
    downloading,
    history,
    historyLoading,
    expanded,
    allExpanded,
    check,
    download,
    loadHistory,
    toggleAll,
  }
}
