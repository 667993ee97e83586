import { invoke, isInHostStrict } from './bridge'

/**
 * Opens an address in the system browser. The host's web view would open a
 * new window inside the app (or nothing), so inside the host the shell's
 * opener does it.
 */
export async function openExternal(url: string): Promise<void> {
  if (isInHostStrict()) {
    await invoke('plugin:opener|open_url', { url })
    return
  }
  window.open(url, '_blank', 'noopener')
}
