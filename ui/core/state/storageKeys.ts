// Local-storage keys that more than one screen reads or writes. Keys used by
// a single screen stay in that screen.
export const StorageKey = {
  token: 'token',
  userId: 'userId',
  userInfo: 'userInfo',
  user: 'user',
  theme: 'app-theme',
  selectedTestPaper: 'selectedTestPaper',
  examData: 'examData',
  examResults: 'examResults',
  examSource: 'examSource',
} as const

export type StorageKeyName = (typeof StorageKey)[keyof typeof StorageKey]

/** Reads a key; a storage that cannot be read counts as empty. */
export function readStored(key: StorageKeyName): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

/** Writes a key; returns false when the storage refused (full, disabled). */
export function writeStored(key: StorageKeyName, value: string): boolean {
  try {
    localStorage.setItem(key, value)
    return true
  } catch (err) {
    console.error(`[storage] 写入 ${key} 失败:`, err)
    return false
  }
}

export function removeStored(key: StorageKeyName): void {
  try {
    localStorage.removeItem(key)
  } catch (err) {
    console.error(`[storage] 删除 ${key} 失败:`, err)
  }
}
