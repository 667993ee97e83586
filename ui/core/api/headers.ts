import { dealerCode, platform } from '@core/app/config'
import { getStoredUserId, getToken } from '@core/state/session'

export type HeaderMap = Record<string, string>

/** Headers every request carries; token and user id are read fresh each time. */
export function standardHeaders(now: number = Date.now()): HeaderMap {
  const headers: HeaderMap = { 'Content-Type': 'application/json' }
  const token = getToken()
  if (token) {
    headers.Authorization = `Bearer ${token}`
    headers.token = token
  }
  headers['dealer-unique'] = dealerCode
  headers.platform = String(platform.number)
  headers.source = '3'
  headers['request-time'] = String(now)
  headers['X-Platform'] = platform.name
  const userId = getStoredUserId()
  if (userId) headers['X-User-Id'] = userId
  return headers
}

/**
 * Adds the caller's headers after the standard ones. HTTP header names are
 * case-insensitive, so a caller's "content-type" replaces "Content-Type"
 * instead of sending both.
 */
export function mergeHeaders(base: HeaderMap, extra: Record<string, unknown> | undefined): HeaderMap {
  const merged: HeaderMap = { ...base }
  if (!extra) return merged
  for (const [name, value] of Object.entries(extra)) {
    if (value === null || value === undefined) continue
    for (const existing of Object.keys(merged)) {
      if (existing.toLowerCase() === name.toLowerCase()) delete merged[existing]
    }
    merged[name] = String(value)
  }
  return merged
}
