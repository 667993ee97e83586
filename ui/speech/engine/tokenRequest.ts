// The speech service's access token: the copy shared by every engine in local storage,
// and the signed request for a new one.

import { hmac } from '@noble/hashes/hmac.js'
import { sha1 } from '@noble/hashes/legacy.js'

const KEY_APP_ID = 'appId_zy'
const KEY_TOKEN = 'token_zy'
const KEY_EXPIRES = 'expireTime_zy'

export interface IssuedToken {
  token: string
  /** Seconds since 1970-01-01 UTC. */
  expireTime: number
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000)
}

/** The stored token when it was issued to this app and has not expired. */
export function cachedToken(appId: string, now = nowSeconds()): string | null {
  try {
    const expires = localStorage.getItem(KEY_EXPIRES)
    if (localStorage.getItem(KEY_APP_ID) !== appId || !expires) return null
    if (now > Number(expires)) return null
    return localStorage.getItem(KEY_TOKEN)
  } catch {
    return null
  }
}

export function storeToken(appId: string, issued: IssuedToken): void {
  try {
    localStorage.setItem(KEY_APP_ID, appId)
    localStorage.setItem(KEY_TOKEN, issued.token)
    localStorage.setItem(KEY_EXPIRES, String(issued.expireTime))
  } catch {
    // Without storage every engine asks for its own token; nothing else is lost.
  }
}

function base64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode(...bytes))
}

/**
 * Base64 of HMAC-SHA1("appID={appId}&timestamp={timestamp}") keyed with the secret.
 * WebCrypto exists only on secure origins; elsewhere (a LAN address over http) the
 * library computes the same value.
 */
export async function tokenSignature(appId: string, timestamp: number, appSecret: string): Promise<string> {
  const encoder = new TextEncoder()
  const key = encoder.encode(appSecret)
  const message = encoder.encode(`appID=${appId}&timestamp=${timestamp}`)
  const subtle = globalThis.crypto?.subtle
  if (subtle) {
    const cryptoKey = await subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-1' }, false, ['sign'])
    return base64(new Uint8Array(await subtle.sign('HMAC', cryptoKey, message)))
  }
  return base64(hmac(sha1, key, message))
}

export type TokenAnswer =
  | { kind: 'issued'; token: IssuedToken }
  | { kind: 'refused'; status: unknown; message: unknown }
  /** No answer, or an HTTP status other than 200. */
  | { kind: 'failed'; reason: string }

export async function requestToken(serviceBase: string, appId: string, appSecret: string): Promise<TokenAnswer> {
  try {
    const timestamp = Math.round(Date.now() / 1000)
    const signature = await tokenSignature(appId, timestamp, appSecret)
    const response = await fetch(`${serviceBase}/auth/v2/createToken/${encodeURIComponent(appId)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ signature, timestamp, sdk: 'h5' }),
    })
    if (response.status !== 200) return { kind: 'failed', reason: `HTTP ${response.status}` }
    const answer = (await response.json()) as {
      status?: unknown
      message?: unknown
      data?: { token?: unknown; expireTime?: unknown }
    }
    const token = answer.data?.token
    if (answer.status === '00000' && typeof token === 'string' && token) {
      return { kind: 'issued', token: { token, expireTime: Number(answer.data?.expireTime) } }
    }
    return { kind: 'refused', status: answer.status, message: answer.message }
  } catch (error) {
    return { kind: 'failed', reason: error instanceof Error ? error.message : String(error) }
  }
}
