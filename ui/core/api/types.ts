/** The server's answer to every endpoint. Only `code` 1 means success. */
export interface ApiEnvelope<T = unknown> {
  code?: number | string
  msg?: string
  message?: string
  data?: T
}

/** What every endpoint of the catalogues returns. */
export type Reply<T> = Promise<ApiEnvelope<T>>

export function isSuccess<T>(envelope: ApiEnvelope<T> | null | undefined): envelope is ApiEnvelope<T> & { data: T } {
  return typeof envelope === 'object' && envelope !== null && Number(envelope.code) === 1
}

/** The text a screen shows for an envelope: `msg` first, then `message`. */
export function envelopeText(envelope: unknown, fallback = ''): string {
  if (typeof envelope !== 'object' || envelope === null) return fallback
  const { msg, message } = envelope as ApiEnvelope
  if (typeof msg === 'string' && msg) return msg
  if (typeof message === 'string' && message) return message
  return fallback
}

/** The envelope's `code` as a number; null when there is none to read. */
export function envelopeCode(body: unknown): number | null {
  if (typeof body !== 'object' || body === null) return null
  const code = Number((body as ApiEnvelope).code)
  return Number.isNaN(code) ? null : code
}

/** The envelope's `message` field alone, as the transports' error texts use it. */
export function envelopeMessage(body: unknown): string {
  const message = typeof body === 'object' && body !== null ? (body as ApiEnvelope).message : undefined
  return typeof message === 'string' ? message : ''
}

/** A server value as text: null and undefined are empty, numbers their digits. */
export function serverText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value)
}

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE' | 'PATCH'

export interface RequestOptions {
  /** Extra headers; they replace standard ones of the same name. */
  headers?: Record<string, unknown>
  /** Milliseconds; 30000 when absent. */
  timeout?: number
  /** Anything else goes to the browser's fetch unchanged (direct transport only). */
  [fetchOption: string]: unknown
}
