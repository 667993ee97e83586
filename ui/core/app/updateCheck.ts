import { openMessageDialog } from '@components/messageDialog'
import { examApi } from '@core/api/endpoints/examApi'
import type { StartupInfo } from '@core/api/endpoints/examTypes'
import type { ApiEnvelope } from '@core/api/types'
import { platform } from './config'
import { readAppVersion } from '@core/host/appVersion'
import { isInHostStrict } from '@core/host/bridge'
import { openExternal } from '@core/host/opener'
import { progressPercent } from './progress'
import { toast } from './toast'
import { hostUpdater, type DownloadEvent, type ShellUpdater } from '@core/host/updater'

const PACKAGE_PREFERENCE: Record<number, readonly string[]> = {
  1: ['full_msi', 'simple_msi', 'full_exe', 'simple_exe'],
  2: ['full_dmg', 'full_exe', 'simple_exe'],
  3: ['apk'],
  4: ['ipa'],
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== ''
}

/** The download page for this platform; null when the server offers none. */
export function choosePackage(packages: unknown, platformNumber: number): string | null {
  if (typeof packages !== 'object' || packages === null || Array.isArray(packages)) return null
  const byKind = packages as Record<string, unknown>
  for (const kind of PACKAGE_PREFERENCE[platformNumber] ?? []) {
    if (nonEmptyText(byKind[kind])) return byKind[kind]
  }
  const first = Object.values(byKind).find(nonEmptyText)
  return first ?? null
}

export interface UpdateDialogs {
  /** Resolves true when the learner pressed the button, false when closed otherwise. */
  mandatory(title: string, message: string, button: string): Promise<boolean>
  /** Resolves true only for the confirm button. */
  optional(title: string, message: string, confirm: string, cancel: string): Promise<boolean>
}

export interface UpdateCheckDeps {
  inHost: () => boolean
  getAppVersion: () => Promise<string>
  getStartupInfo: (version: string, platformNumber: number) => Promise<ApiEnvelope<StartupInfo>>
  platformNumber: number
  updater: ShellUpdater
  dialogs: UpdateDialogs
  toast: Pick<typeof toast, 'success' | 'warning' | 'error' | 'persistent'>
  openUrl: (url: string) => Promise<void>
  closeWindow: () => void
}

const productDialogs: UpdateDialogs = {
  mandatory: (title, message, button) =>
    openMessageDialog({ title, message, confirm: button, closable: false, type: 'warning' }),
  optional: (title, message, confirm, cancel) =>
    openMessageDialog({ title, message, confirm, cancel, closable: true, type: 'info' }),
}

const defaultDeps: UpdateCheckDeps = {
  inHost: isInHostStrict,
  getAppVersion: readAppVersion,
  getStartupInfo: (version, platformNumber) => examApi.getStartupInfo(version, platformNumber),
  platformNumber: platform.number,
  updater: hostUpdater,
  dialogs: productDialogs,
  toast,
  openUrl: openExternal,
  closeWindow: () => window.close(),
}

async function install(deps: UpdateCheckDeps, downloadPage: string | null): Promise<boolean> {
  const progress = deps.toast.persistent('正在下载更新...')
  try {
    const update = await deps.updater.check()
    if (!update) {
      progress.close()
      if (downloadPage) {
        await deps.openUrl(downloadPage)
        deps.toast.success('已打开下载页面，请手动安装更新')
      }
      return true
    }

    let total = 0
    let received = 0
    await update.downloadAndInstall((event: DownloadEvent) => {
      if (event.event === 'Started') total = Number(event.data.contentLength) || 0
      else if (event.event === 'Progress') received += Number(event.data.chunkLength) || 0
      if (total > 0) progress.setText(`正在下载更新... ${progressPercent(received, total)}%`)
    })
    progress.close()
    try {
      await deps.updater.relaunch()
    } catch (err) {
      console.error('重启失败，请手动重启应用:', err)
      deps.toast.success('更新已安装，请重启应用完成更新')
    }
    return true
  } catch (err) {
    progress.close()
    console.error('静默更新失败:', err)
    if (downloadPage) {
      try {
        await deps.openUrl(downloadPage)
        deps.toast.warning('自动安装失败，已打开下载页面，请手动安装')
      } catch (openErr) {
        console.error('打开下载页面失败:', openErr)
        deps.toast.error('自动安装失败，请稍后重试')
      }
    } else {
      deps.toast.error('自动安装失败，请稍后重试')
    }
    return false
  }
}

/**
 * Asks the server for a newer version and offers it. True when the update
 * was installed or the download page opened for it; false when there was
 * nothing to do, the learner declined, or something failed.
 */
export async function checkForUpdate(overrides: Partial<UpdateCheckDeps> = {}): Promise<boolean> {
  const deps: UpdateCheckDeps = { ...defaultDeps, ...overrides }
  if (!deps.inHost()) return false

  let version: string
  try {
    version = await deps.getAppVersion()
  } catch (err) {
    console.error('获取当前版本失败:', err)
    return false
  }

  let info: StartupInfo | undefined
  try {
    info = (await deps.getStartupInfo(version, deps.platformNumber)).data
  } catch (err) {
    // The API client has already told the learner.
    console.error('获取版本信息失败:', err)
    return false
  }

  const versionData = info?.versionData
  const newVersion = versionData?.new_version
  // Any difference counts: a server may roll back to an older build.
  if (!versionData || !newVersion || String(newVersion) === version) return false

  const mandatory = Number(versionData.enforce) === 1
  const text = nonEmptyText(versionData.upgrade_text)
    ? versionData.upgrade_text
    : '发现新版本，是否立即更新？'
  const downloadPage = choosePackage(versionData.packages, deps.platformNumber)

  if (mandatory) {
    const pressed = await deps.dialogs.mandatory(
      '发现新版本（强制更新）',
      `检测到新版本 v${newVersion}，必须更新后才能继续使用。\n\n${text}`,
      '立即更新',
    )
    if (!pressed) {
      // The old version must not stay in use.
      try {
        await deps.updater.exit(0)
      } catch {
        deps.closeWindow()
      }
      return false
    }
    return install(deps, downloadPage)
  }

  const accepted = await deps.dialogs.optional(
    '发现新版本',
    `检测到新版本 v${newVersion}。\n\n${text}`,
    '立即更新',
    '稍后再说',
  )
  if (!accepted) return false
  return install(deps, downloadPage)
}
