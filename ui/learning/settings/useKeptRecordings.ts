import { ref } from 'vue'
import { invoke } from '@core/host/bridge'
import type { RecordingsSummary } from '@core/host/commands'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { skippedWithoutHost } from '@core/host/desktopOnly'
import { confirmWarning } from '@components/warningConfirm'

const UNITS = ['KB', 'MB', 'GB'] as const

/** "0 B", "512 B", "180.5 MB": bytes in the largest unit that keeps the number at 1 or more. */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  let value = bytes / 1024
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${value.toFixed(1)} ${UNITS[unit]}`
}

/** "23 个，共 180.5 MB", with the unsent ones named when there are any. */
export function describeKept(summary: RecordingsSummary): string {
  const kept = `${summary.count} 个，共 ${formatBytes(summary.bytes)}`
  return summary.unsentCount > 0 ? `${kept}（${summary.unsentCount} 个待上传）` : kept
}

/** The "电脑配置" tab's answer recordings kept on this computer: how many, and clearing them. */
export function useKeptRecordings() {
  const summary = ref<RecordingsSummary | null>(null)
  /** False in a browser without the desktop host, which alone keeps recordings. */
  const available = ref(true)
  const clearing = ref(false)

  async function load(): Promise<void> {
    try {
      summary.value = await invoke('get_recordings_summary')
    } catch (err) {
      if (skippedWithoutHost(err, '本地录音统计')) {
        available.value = false
        return
      }
      console.error('读取本地录音失败:', err)
    }
  }

  async function clear(): Promise<void> {
    const shown = summary.value
    if (!shown || shown.count === 0) return
    const unsent = shown.unsentCount > 0 ? `其中 ${shown.unsentCount} 个尚未上传，删除后不再上传。` : ''
    const confirmed = await confirmWarning(
      '清空本地录音',
      `将删除本机保存的 ${shown.count} 个答题录音（共 ${formatBytes(shown.bytes)}），删除后无法恢复。${unsent}`,
    )
    if (!confirmed) return
    clearing.value = true
    try {
      const cleared = await invoke('clear_recordings')
      logger.info(`清空本地录音 ${cleared.removedCount} 个 ${cleared.removedBytes}B`, 'setting')
      toast.success('本地录音已清空')
    } catch (err) {
      console.error('清空本地录音失败:', err)
      toast.error('清空本地录音失败')
    } finally {
      clearing.value = false
    }
    await load()
  }

  return { summary, available, clearing, load, clear }
}
