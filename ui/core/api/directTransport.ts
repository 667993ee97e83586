import { hostConfigFile } from '@core/app/config'
import { logger } from '@core/app/logger'
import { resetSession } from '@core/state/session'
import { toast } from '@core/app/toast'
import { ApiError, errorMessage } from './errors'
import type { HeaderMap } from './headers'
import { parseBodyText } from './proxyTransport'
import { failExpiredLogin, isExpiredLogin } from './expiredLogin'
import { envelopeMessage, type ApiEnvelope } from './types'

// The browser's own HTTP stack, used when the page runs outside the host
// (development, or the UI served by the API server). Unlike the host path it
// toasts by HTTP status, because here CORS and CSP can get in the way too.

export type DirectOutcome =
  | { kind: 'response'; status: number; body: unknown }
  | { kind: 'no-response'; error: unknown }
  | { kind: 'before-send'; error: unknown }

const STATUS_TEXTS: Record<number, string> = {
  401: '登录已过期，请重新登录',
  403: '没有权限访问',
  404: '请求的资源不存在',
  408: '请求超时',
  500: '网关错误',
  502: '网关错误',
  503: '服务不可用',
  504: '网关超时',
}

/** What the learner is told about an HTTP error status. */
export function statusToastText(status: number, body: unknown): string {
  return STATUS_TEXTS[status] ?? (envelopeMessage(body) || '请求失败')
}

/** What the learner is told when no answer came back at all. */
export function noResponseToastText(errorText: string): string {
  if (errorText.includes('Content Security Policy') || errorText.includes('CSP')) {
    return `请求被安全策略拦截(CSP)，请检查 ${hostConfigFile} 的 connect-src 配置`
  }
  if (errorText.includes('Network Error') || errorText.includes('Failed to fetch')) {
    return '网络/CORS错误，请检查接口域名或后端跨域配置'
  }
  return '网络连接失败，请检查网络'
}

/**
 * Turns one exchange into the envelope, or into a thrown ApiError after the
 * learner has been told. Shared by plain requests, uploads and downloads.
 */
export function settleDirect<T>(method: string, url: string, outcome: DirectOutcome): ApiEnvelope<T> {
  if (outcome.kind === 'before-send') {
    const message = errorMessage(outcome.error)
    toast.error(`请求失败: ${message}`)
    throw new ApiError(message, { shown: true })
  }

  if (outcome.kind === 'no-response') {
    const text = errorMessage(outcome.error)
    logger.error(`${method.toUpperCase()} ${url} status=- ${text}`, 'http')
    console.error('[request] 无响应详情:', text)
    toast.error(noResponseToastText(text))
    throw new ApiError(text, { shown: true })
  }

  const { status, body } = outcome
  if (status >= 200 && status < 300) {
    if ((status === 200 || status === 201) && isExpiredLogin(body)) failExpiredLogin(status, body)
    return body as ApiEnvelope<T>
  }

  const message = `HTTP ${status}`
  logger.error(`${method.toUpperCase()} ${url} status=${status} ${message}`, 'http')
  toast.error(statusToastText(status, body))
  if (status === 401) resetSession()
  throw new ApiError(message, { status, body, shown: true })
}

/** Normalises fetch's failures so the texts above can recognise them. */
export function describeFetchFailure(err: unknown, timeoutMs: number, timedOut: boolean): Error {
  if (timedOut) return new Error(`timeout of ${timeoutMs}ms exceeded`)
  // fetch rejects with a TypeError for every network-level failure, CORS
  // included; WebKit words it "Load failed", Chromium "Failed to fetch".
  if (err instanceof TypeError) return new Error(`Network Error: ${err.message}`)
  return err instanceof Error ? err : new Error(String(err))
}

export interface DirectCall {
  url: string
  method: string
  headers: HeaderMap
  body?: BodyInit | null
  timeoutMs: number
  /** Extra fetch options handed on unchanged. */
  fetchOptions?: RequestInit
  /** How to read a successful answer; errors are always read as text. */
  read?: 'json-or-text' | 'blob'
}

/** One fetch with a time-out; never throws, it describes what happened. */
export async function fetchOutcome(call: DirectCall): Promise<DirectOutcome> {
  const controller = new AbortController()
  let timedOut = false
  const timer = setTimeout(() => {
    timedOut = true
    controller.abort()
  }, call.timeoutMs)
  const callerSignal = call.fetchOptions?.signal
  if (callerSignal) {
    if (callerSignal.aborted) controller.abort()
    else callerSignal.addEventListener('abort', () => controller.abort(), { once: true })
  }
  try {
    // Building the request first tells what fetch refuses to send at all (a malformed address or
    // header, a body on GET) from what fails on the way; fetch rejects both alike.
    new Request(call.url, { method: call.method, headers: call.headers, body: call.body ?? null })
  } catch (err) {
    clearTimeout(timer)
    return { kind: 'before-send', error: err }
  }
  try {
    const response = await fetch(call.url, {
      ...call.fetchOptions,
      method: call.method,
      headers: call.headers,
      body: call.body ?? null,
      signal: controller.signal,
    })
    const ok = response.status >= 200 && response.status < 300
    const body = ok && call.read === 'blob' ? await response.blob() : parseBodyText(await response.text())
    return { kind: 'response', status: response.status, body }
  } catch (err) {
    return { kind: 'no-response', error: describeFetchFailure(err, call.timeoutMs, timedOut) }
  } finally {
    clearTimeout(timer)
  }
}
