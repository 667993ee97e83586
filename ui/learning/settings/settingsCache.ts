// The settings screen's five-minute memory of the environment and device
// checks: a second visit within that time shows the last results at once.

export const SETTINGS_CACHE_KEYS = {
  environment: 'setting_env_cache',
  devices: 'setting_device_cache',
} as const

export type SettingsCacheKey = (typeof SETTINGS_CACHE_KEYS)[keyof typeof SETTINGS_CACHE_KEYS]

export const CACHE_LIFETIME_MS = 300 * 1000

/** The saved data; null when absent, unreadable or older than five minutes (then removed). */
export function readSettingsCache<T>(key: SettingsCacheKey, now: number = Date.now()): T | null {
  try {
    const text = localStorage.getItem(key)
    if (text === null) return null
    const entry: unknown = JSON.parse(text)
    if (typeof entry !== 'object' || entry === null) return null
    const { time, data } = entry as { time?: unknown; data?: unknown }
    if (typeof time !== 'number' || now - time > CACHE_LIFETIME_MS) {
      localStorage.removeItem(key)
      return null
    }
    return (data ?? null) as T | null
  } catch {
    return null
  }
}

/** Saves with the moment; a refusing storage only costs the next visit a new check. */
export function writeSettingsCache(key: SettingsCacheKey, data: unknown, now: number = Date.now()): void {
  try {
    localStorage.setItem(key, JSON.stringify({ time: now, data }))
  } catch {
    // Nothing to do: the screen keeps what it shows.
  }
}
