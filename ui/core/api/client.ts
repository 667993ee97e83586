import { DEFAULT_TIMEOUT_MS } from '@core/app/config'
import { isInHost } from '@core/host/bridge'
import { toast } from '@core/app/toast'
import { apiBaseFor, buildAddress, type QueryParams } from './address'
import { CallLog } from './callLog'
import { fetchOutcome, settleDirect } from './directTransport'
import { errorMessage } from './errors'
import { mergeHeaders, standardHeaders, type HeaderMap } from './headers'
import { sendViaHost } from './proxyTransport'
import type { ApiEnvelope, HttpMethod, RequestOptions } from './types'

export function resolveTimeout(timeout: unknown): number {
  // 0 or a negative value would make the host give up at once.
  return typeof timeout === 'number' && Number.isFinite(timeout) && timeout > 0
    ? timeout
    : DEFAULT_TIMEOUT_MS
}

function fetchOptionsOf(options: RequestOptions): RequestInit {
  const { headers: _headers, timeout: _timeout, ...rest } = options
  return rest as RequestInit
}

/**
 * The one routine every API call goes through. Resolves with the server's
 * envelope whatever its `code`; rejects (after a toast) on transport and
 * HTTP failures and on an expired login.
 */
export async function request<T = unknown>(
  method: HttpMethod,
  path: string,
  body?: unknown,
  query?: QueryParams,
  options: RequestOptions = {},
): Promise<ApiEnvelope<T>> {
  const inHost = isInHost()
  const url = buildAddress(path, query, apiBaseFor(inHost))
  const timeoutMs = resolveTimeout(options.timeout)
  const hasBody = body !== undefined && body !== null
  const log = new CallLog(method, url)

  let headers: HeaderMap
  let bodyText: string | null
  try {
    // Both can throw: a body JSON cannot express (a cycle, a BigInt), a header that is not text.
    bodyText = hasBody ? JSON.stringify(body) : null
    headers = mergeHeaders(standardHeaders(), options.headers)
  } catch (err) {
    console.error('请求配置错误:', err)
    log.failure(null, err)
    toast.error(`请求失败: ${errorMessage(err)}`)
    throw err
  }

  log.request(body, hasBody)

  if (inHost) {
    return sendViaHost<T>({ url, method, headers, bodyText, timeoutMs, log })
  }

  const outcome = await fetchOutcome({
    url,
    method,
    headers,
    body: bodyText,
    timeoutMs,
    fetchOptions: fetchOptionsOf(options),
  })
  const status = outcome.kind === 'response' ? outcome.status : null
  try {
    const envelope = settleDirect<T>(method, url, outcome)
    // Every success of this transport is logged as 200, whatever 2xx it was.
    log.response(200, envelope)
    return envelope
  } catch (err) {
    log.failure(status, err)
    throw err
  }
}

export const api = {
  get: <T = unknown>(path: string, query?: QueryParams, options?: RequestOptions) =>
    request<T>('GET', path, undefined, query, options),
  post: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>('POST', path, body, undefined, options),
  put: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>('PUT', path, body, undefined, options),
  delete: <T = unknown>(path: string, query?: QueryParams, options?: RequestOptions) =>
    request<T>('DELETE', path, undefined, query, options),
  patch: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>('PATCH', path, body, undefined, options),
}
