import { logger } from '@core/app/logger'
import { StorageKey, readStored, removeStored } from './storageKeys'

/** The login token, or null when none (or an empty one) is stored. */
export function getToken(): string | null {
  const token = readStored(StorageKey.token)
  return token ? token : null
}

export function hasToken(): boolean {
  return getToken() !== null
}

export function getStoredUserId(): string | null {
  const id = readStored(StorageKey.userId)
  return id ? id : null
}

/** Full page loads go through here so tests can see them. */
export const pageLoader = {
  load(path: string): void {
    window.location.assign(path)
  },
}

/**
 * Drops the local login after the server said it expired and reloads the
 * login page as a full load, so that no screen keeps stale state around.
 */
export function resetSession(): void {
  logger.warn('登录态失效：清理本地登录信息并跳转登录页', 'auth')
  removeStored(StorageKey.token)
  removeStored(StorageKey.userInfo)
  removeStored(StorageKey.userId)
  if (window.location.pathname !== '/login') {
    pageLoader.load('/login')
  }
}
