import { toast } from '@core/app/toast'
import { HostUnavailableError } from './bridge'

// The UI also runs in a plain browser (development, a demo), where the host's commands do not
// exist. What needs them is skipped with a log line, and the learner is told once, calmly, what
// only the desktop client offers, instead of an error for every attempt.

export const DESKTOP_ONLY_TEXT = '当前在浏览器中使用：本地保存录音、系统环境与设备检测仅在桌面客户端中提供'

let told = false

/**
 * True when `err` says that there is no host: then `feature` is logged as skipped and the
 * learner has been told (once). False for every other error, which the caller handles.
 */
export function skippedWithoutHost(err: unknown, feature: string): boolean {
  if (!(err instanceof HostUnavailableError)) return false
  console.info(`[桌面功能] 浏览器中跳过：${feature}`)
  if (!told) {
    told = true
    toast.info(DESKTOP_ONLY_TEXT)
  }
  return true
}

/** For tests: the next skipped feature tells the learner again. */
export function resetDesktopOnlyNotice(): void {
  told = false
}
