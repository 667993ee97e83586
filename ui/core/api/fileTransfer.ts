import { progressPercent } from '@core/app/progress'
import { isInHost } from '@core/host/bridge'
import { apiBaseFor, buildAddress, type QueryParams } from './address'
import { CallLog } from './callLog'
import { resolveTimeout } from './client'
import { fetchOutcome, settleDirect, type DirectOutcome } from './directTransport'
import { mergeHeaders, standardHeaders, type HeaderMap } from './headers'
import { parseBodyText } from './proxyTransport'
import type { ApiEnvelope } from './types'

// Files never travel through the host proxy: its command carries text
// bodies only, so uploads and downloads always use the browser's stack.

export interface UploadProgress {
  loaded: number
  /** Null while the size is unknown. */
  total: number | null
  /** 0–100, or null while the size is unknown. */
  percent: number | null
}

function withoutContentType(headers: HeaderMap): HeaderMap {
  // The browser must write multipart/form-data itself: only it knows the
  // boundary that separates the parts.
  const out: HeaderMap = {}
  for (const [name, value] of Object.entries(headers)) {
    if (name.toLowerCase() !== 'content-type') out[name] = value
  }
  return out
}

function postForm(
  url: string,
  headers: HeaderMap,
  form: FormData,
  timeoutMs: number,
  onProgress?: (progress: UploadProgress) => void,
): Promise<DirectOutcome> {
  // XMLHttpRequest rather than fetch: fetch reports no upload progress.
  return new Promise((resolve) => {
    const xhr = new XMLHttpRequest()
    xhr.open('POST', url)
    xhr.timeout = timeoutMs
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value)
    xhr.upload.onprogress = (event) => {
      const known = event.lengthComputable && event.total > 0
      onProgress?.({
        loaded: event.loaded,
        total: known ? event.total : null,
        percent: known ? progressPercent(event.loaded, event.total) : null,
      })
    }
    xhr.onload = () =>
      resolve({ kind: 'response', status: xhr.status, body: parseBodyText(xhr.responseText) })
    xhr.onerror = () => resolve({ kind: 'no-response', error: new Error('Network Error') })
    xhr.onabort = () => resolve({ kind: 'no-response', error: new Error('上传已取消') })
    xhr.ontimeout = () =>
      resolve({ kind: 'no-response', error: new Error(`timeout of ${timeoutMs}ms exceeded`) })
    xhr.send(form)
  })
}

/** POSTs form data (for example an avatar picture) and resolves with the envelope. */
export async function upload<T = unknown>(
  path: string,
  form: FormData,
  onProgress?: (progress: UploadProgress) => void,
  options: { timeout?: number; headers?: Record<string, unknown> } = {},
): Promise<ApiEnvelope<T>> {
  const url = buildAddress(path, undefined, apiBaseFor(isInHost()))
  const log = new CallLog('UPLOAD', url)
  log.transferStart()
  const headers = withoutContentType(mergeHeaders(standardHeaders(), options.headers))
  const outcome = await postForm(url, headers, form, resolveTimeout(options.timeout), onProgress)
  try {
    const envelope = settleDirect<T>('POST', url, outcome)
    log.transferDone(envelope)
    return envelope
  } catch (err) {
    log.failure(outcome.kind === 'response' ? outcome.status : null, err)
    throw err
  }
}

function isBlobLike(value: unknown): value is Blob {
  // Not instanceof: a Blob made by another realm's fetch is still a file.
  return typeof value === 'object' && value !== null && typeof (value as Blob).arrayBuffer === 'function'
}

function saveBlob(blob: Blob, fileName: string): void {
  const href = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = href
  link.download = fileName
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // Revoked on the next turn: some engines start the download asynchronously.
  setTimeout(() => URL.revokeObjectURL(href), 0)
}

/** GETs a file and lets the web view save it under `fileName`. */
export async function download(
  address: string,
  query?: QueryParams,
  fileName = 'download',
): Promise<void> {
  const url = buildAddress(address, query, apiBaseFor(isInHost()))
  const log = new CallLog('DOWNLOAD', url, fileName)
  log.transferStart()
  const headers = mergeHeaders(standardHeaders(), { Accept: 'application/octet-stream' })
  const outcome = await fetchOutcome({
    url,
    method: 'GET',
    headers,
    timeoutMs: resolveTimeout(undefined),
    read: 'blob',
  })
  try {
    const body = settleDirect<unknown>('GET', url, outcome)
    if (!isBlobLike(body)) throw new Error('下载内容不是文件')
    log.transferDone()
    saveBlob(body, fileName)
  } catch (err) {
    log.failure(outcome.kind === 'response' ? outcome.status : null, err)
    throw err
  }
}
