import { apiBase, apiBaseAbsolute } from '@core/app/config'

export type QueryValue = string | number | boolean | null | undefined
export type QueryParams = Record<string, QueryValue>

/** The base relative paths resolve against; the host cannot resolve relative ones. */
export function apiBaseFor(inHost: boolean): string {
  return inHost ? apiBaseAbsolute : apiBase
}

export function encodeQuery(query: QueryParams | undefined): string {
  if (!query) return ''
  return Object.entries(query)
    .filter(([, value]) => value !== null && value !== undefined)
    .map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`)
    .join('&')
}

/**
 * Full address of a request: absolute http(s) paths are kept, others are
 * put under `base` with exactly one "/" between the two.
 */
export function buildAddress(path: string, query: QueryParams | undefined, base: string): string {
  let address: string
  if (/^https?:\/\//i.test(path)) {
    address = path
  } else {
    const baseEnds = base.endsWith('/')
    const pathStarts = path.startsWith('/')
    if (baseEnds && pathStarts) address = base + path.slice(1)
    else if (baseEnds || pathStarts || base === '') address = base + path
    else address = `${base}/${path}`
  }
  const pairs = encodeQuery(query)
  if (pairs) address += (address.includes('?') ? '&' : '?') + pairs
  return address
}

/** Path and query for log tags; the whole address when it cannot be parsed. */
export function pathAndQuery(address: string): string {
  try {
    const url = new URL(address)
    return url.pathname + url.search
  } catch {
    return address
  }
}
