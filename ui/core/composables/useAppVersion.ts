import { computed, onMounted, readonly, ref } from 'vue'
import { buildVersion } from '@core/app/config'
import { readAppVersion } from '@core/host/appVersion'
import { isInHost } from '@core/host/bridge'

/** "browser": no host to ask; "reading": asked, no answer yet. */
export type AppVersionStatus = 'browser' | 'reading' | 'read' | 'failed'

/**
 * The version a screen shows: the host's once it has answered, the build's
 * until then, in a plain browser and when the host could not say.
 */
export function useAppVersion() {
  const inHost = isInHost()
  const status = ref<AppVersionStatus>(inHost ? 'reading' : 'browser')
  const hostVersion = ref<string | null>(null)

  onMounted(async () => {
    if (!inHost) return
    try {
      hostVersion.value = await readAppVersion()
      status.value = 'read'
    } catch (err) {
      console.error('读取版本号失败', err)
      status.value = 'failed'
    }
  })

  return {
    status: readonly(status),
    version: computed(() => hostVersion.value ?? buildVersion),
  }
}
