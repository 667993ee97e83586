import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { download, upload, type UploadProgress } from '../fileTransfer'
import { apiBase } from '@core/app/config'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

/** Stands in for XMLHttpRequest; the test decides how the exchange ends. */
class FakeXhr {
  static last: FakeXhr | null = null
  method = ''
  url = ''
  timeout = 0
  status = 0
  responseText = ''
  headers: Record<string, string> = {}
  sent: unknown = null
  upload: { onprogress: ((e: { loaded: number; total: number; lengthComputable: boolean }) => void) | null } = {
    onprogress: null,
  }
  onload: (() => void) | null = null
  onerror: (() => void) | null = null
  onabort: (() => void) | null = null
  ontimeout: (() => void) | null = null

  constructor() {
    FakeXhr.last = this
  }
  open(method: string, url: string) {
    this.method = method
    this.url = url
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value
  }
  send(body: unknown) {
    this.sent = body
  }
}

beforeEach(() => {
  localStorage.clear()
  vi.stubGlobal('XMLHttpRequest', FakeXhr)
  vi.spyOn(logger, 'info').mockImplementation(() => {})
  vi.spyOn(logger, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.mocked(toast.error).mockClear()
})

afterEach(() => {
  FakeXhr.last = null
  delete (URL as unknown as Record<string, unknown>).createObjectURL
  delete (URL as unknown as Record<string, unknown>).revokeObjectURL
})

describe('upload', () => {
  it('posts the form without a Content-Type of its own, reports progress up to 100 and returns the envelope', async () => {
    localStorage.setItem('token', 'tk')
    const seen: UploadProgress[] = []
    const form = new FormData()
    form.append('file', new Blob(['x']), 'a.png')
    const pending = upload('/common/upload', form, (p) => seen.push(p))

    const xhr = FakeXhr.last!
    expect(xhr.method).toBe('POST')
    expect(xhr.url).toBe(`${apiBase}/common/upload`)
    expect(xhr.sent).toBe(form)
    // The browser must write the multipart boundary itself.
    expect(Object.keys(xhr.headers).map((h) => h.toLowerCase())).not.toContain('content-type')
    expect(xhr.headers.token).toBe('tk')

    xhr.upload.onprogress?.({ loaded: 50, total: 200, lengthComputable: true })
    xhr.upload.onprogress?.({ loaded: 210, total: 200, lengthComputable: true })
    xhr.upload.onprogress?.({ loaded: 10, total: 0, lengthComputable: false })
    xhr.status = 200
    xhr.responseText = '{"code":1,"data":{"url":"/uploads/a.png"}}'
    xhr.onload?.()

    await expect(pending).resolves.toEqual({ code: 1, data: { url: '/uploads/a.png' } })
    expect(seen.map((p) => p.percent)).toEqual([25, 100, null])
  })

  it('a refused upload is toasted by status and rejected', async () => {
    const pending = upload('/common/upload', new FormData())
    const xhr = FakeXhr.last!
    xhr.status = 413
    xhr.responseText = '{"code":0,"message":"文件过大"}'
    xhr.onload?.()
    await expect(pending).rejects.toMatchObject({ status: 413 })
    expect(toast.error).toHaveBeenCalledWith('文件过大')
  })

  it('a network failure is toasted as such', async () => {
    const pending = upload('/common/upload', new FormData())
    FakeXhr.last!.onerror?.()
    await expect(pending).rejects.toThrow('Network Error')
    expect(toast.error).toHaveBeenCalledWith('网络/CORS错误，请检查接口域名或后端跨域配置')
  })
})

describe('download', () => {
  it('fetches the file as bytes and saves it under the given name', async () => {
    const fetchMock = vi.fn(() => Promise.resolve(new Response(new Uint8Array([80, 75]), { status: 200 })))
    vi.stubGlobal('fetch', fetchMock)
    const createUrl = vi.fn(() => 'blob:1')
    // jsdom has no object URLs.
    Object.defineProperty(URL, 'createObjectURL', { value: createUrl, configurable: true })
    Object.defineProperty(URL, 'revokeObjectURL', { value: vi.fn(), configurable: true })
    const clicked: string[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download)
    })

    await download('/feedback/export', { id: 3 }, 'report.zip')

    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toBe(`${apiBase}/feedback/export?id=3`)
    expect((init.headers as Record<string, string>).Accept).toBe('application/octet-stream')
    expect(createUrl).toHaveBeenCalledTimes(1)
    expect(clicked).toEqual(['report.zip'])
  })

  it('a missing file is toasted and rejected, nothing is saved', async () => {
    vi.stubGlobal('fetch', vi.fn(() => Promise.resolve(new Response('{}', { status: 404 }))))
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click')
    await expect(download('/x', undefined, 'a.bin')).rejects.toMatchObject({ status: 404 })
    expect(toast.error).toHaveBeenCalledWith('请求的资源不存在')
    expect(click).not.toHaveBeenCalled()
  })
})
