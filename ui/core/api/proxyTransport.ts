import { invoke } from '@core/host/bridge'
import { toast } from '@core/app/toast'
import type { CallLog } from './callLog'
import { ApiError } from './errors'
import type { HeaderMap } from './headers'
import { failExpiredLogin, isExpiredLogin } from './expiredLogin'
import type { ApiEnvelope, HttpMethod } from './types'

export interface ProxyCall {
  url: string
  method: HttpMethod
  headers: HeaderMap
  bodyText: string | null
  timeoutMs: number
  log: CallLog
}

/** JSON when the text is JSON, else the text itself. */
export function parseBodyText(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

export function timeoutSeconds(timeoutMs: number): number {
  return Math.ceil(timeoutMs / 1000)
}

/** Sends one request through the desktop host, which has no CORS or CSP limits. */
export async function sendViaHost<T>(call: ProxyCall): Promise<ApiEnvelope<T>> {
  let responseLogged = false
  try {
    const answer = await invoke('proxy_http_request', {
      url: call.url,
      method: call.method,
      headers: call.headers,
      body: call.bodyText,
      timeoutSecs: timeoutSeconds(call.timeoutMs),
    })
    if (typeof answer !== 'object' || answer === null || typeof answer.status !== 'number') {
      throw new ApiError('代理响应格式不正确')
    }
    const body = parseBodyText(typeof answer.body === 'string' ? answer.body : '')
    call.log.response(answer.status, body)
    responseLogged = true

    if (isExpiredLogin(body)) failExpiredLogin(answer.status, body)
    if (answer.status >= 200 && answer.status < 300) return body as ApiEnvelope<T>
    throw new ApiError(`HTTP ${answer.status}`, { status: answer.status, body })
  } catch (err) {
    if (!responseLogged) call.log.failure(null, err)
    console.error('[proxy_http_request] 代理请求失败:', err)
    if (!(err instanceof ApiError && err.shown)) {
      // Host errors are bare strings; they have no message of their own.
      toast.error(err instanceof Error && err.message ? err.message : '网络请求失败')
    }
    throw err
  }
}
