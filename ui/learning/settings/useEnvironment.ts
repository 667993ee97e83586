import { ref } from 'vue'
import { invoke } from '@core/host/bridge'
import type { NetworkCheck, SystemInfo } from '@core/host/commands'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { skippedWithoutHost } from '@core/host/desktopOnly'
import { readSettingsCache, SETTINGS_CACHE_KEYS, writeSettingsCache } from './settingsCache'

interface EnvironmentCache {
  systemInfo: SystemInfo
  networkStatus: NetworkCheck
}

/** The "系统环境" tab: the host's system information and network check. */
export function useEnvironment() {
  const systemInfo = ref<SystemInfo | null>(null)
  const network = ref<NetworkCheck | null>(null)
  const detecting = ref(false)
  /** False in a browser without the desktop host, which alone can tell. */
  const available = ref(true)

  async function detect(): Promise<void> {
    detecting.value = true
    try {
      const info = await invoke('get_system_info')
      const check = await invoke('check_network')
      systemInfo.value = info
      network.value = check
      logger.info(`系统环境: ${JSON.stringify({ systemInfo: info, networkStatus: check })}`, 'setting')
      writeSettingsCache(SETTINGS_CACHE_KEYS.environment, { systemInfo: info, networkStatus: check })
    } catch (err) {
      if (skippedWithoutHost(err, '系统环境检测')) {
        available.value = false
        return
      }
      console.error('获取系统信息失败:', err)
      toast.error('获取系统信息失败')
    } finally {
      detecting.value = false
    }
  }

  /** The record of the last five minutes, else a new detection. */
  async function start(): Promise<void> {
    const cached = readSettingsCache<EnvironmentCache>(SETTINGS_CACHE_KEYS.environment)
    if (cached?.systemInfo && cached.networkStatus) {
      systemInfo.value = cached.systemInfo
      network.value = cached.networkStatus
      return
    }
    await detect()
  }

  return { systemInfo, network, detecting, available, detect, start }
}
