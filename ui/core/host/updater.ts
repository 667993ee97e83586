import { invoke } from './bridge'
import type { UpdaterInstallArgs } from './commands'

// The shell's self-updater and process control, as the update check needs
// them. The host checks its own update manifest, downloads the package,
// verifies its signature and installs it; when it refuses (no signing key
// configured, a bad signature) or fails (no network), the update check falls
// back to the download page.

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown }

export interface PendingUpdate {
  version: string
  /** Downloads and installs; reports progress through `onEvent` when the shell can. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>
}

export interface ShellUpdater {
  /** The update the shell's endpoint offers, or null when there is none. */
  check(): Promise<PendingUpdate | null>
  relaunch(): Promise<void>
  exit(code: number): Promise<void>
}

export const hostUpdater: ShellUpdater = {
  async check() {
    const answer = await invoke('plugin:updater|check')
    if (!answer || typeof answer !== 'object' || answer.available === false) return null
    const args: UpdaterInstallArgs = answer.rid === undefined ? {} : { rid: answer.rid }
    return {
      version: typeof answer.version === 'string' ? answer.version : '',
      // Progress arrives as events for a listener the bridge registers; a host
      // without listeners installs all the same, only without progress.
      downloadAndInstall: async (onEvent) => {
        const internals = window.__KESTRIX_INTERNALS__
        const id = internals?.registerUpdaterListener?.((event) => onEvent(event as DownloadEvent))
        try {
          await invoke('plugin:updater|download_and_install', id === undefined ? args : { ...args, onEvent: id })
        } finally {
          if (id !== undefined) internals?.unregisterUpdaterListener?.(id)
        }
      },
    }
  },
  async relaunch() {
    await invoke('plugin:process|restart', {})
  },
  async exit(code: number) {
    await invoke('plugin:process|exit', { code })
  },
}
