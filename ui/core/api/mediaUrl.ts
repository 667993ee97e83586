import { mediaHost2 } from '@core/app/config'

// Server data carries picture and audio addresses in many broken shapes
// (doubled schemes, missing colons, protocol-relative, site-relative).

const DOUBLED_SCHEME = /^(?:https?:)?\/\/https?:\/?/i
const SCHEME_WITHOUT_COLON = /^https?\/\//i

/** Repairs an address; relative ones are put under `base` when one is given. */
export function normalizeMediaUrlWithBase(address: string | null | undefined, base: string): string {
  if (!address) return ''
  let url = address.trim()
  if (url.includes('://')) {
    while (DOUBLED_SCHEME.test(url)) url = url.replace(DOUBLED_SCHEME, 'https://')
  }
  if (SCHEME_WITHOUT_COLON.test(url)) url = url.replace(SCHEME_WITHOUT_COLON, 'https://')
  if (url.startsWith('//')) return `https:${url}`
  if (base && (url.startsWith('/') || url.startsWith('./'))) {
    const path = url.startsWith('./') ? url.slice(1) : url
    return base.replace(/\/+$/, '') + path
  }
  return url
}

/** Same, with the configured media host as the base of relative addresses. */
export function normalizeMediaUrl(address: string | null | undefined, base?: string): string {
  return normalizeMediaUrlWithBase(address, base ?? mediaHost2)
}
