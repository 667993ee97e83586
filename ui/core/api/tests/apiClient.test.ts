import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { api, request } from '../client'
import { statusToastText, noResponseToastText } from '../directTransport'
import { ApiError } from '../errors'
import { examApi } from '@core/api/endpoints/examApi'
import { apiBase, apiBaseAbsolute, hostConfigFile } from '@core/app/config'
import { logger } from '@core/app/logger'
import { pageLoader } from '@core/state/session'
import { toast } from '@core/app/toast'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

type ProxyArgs = {
  url: string
  method: string
  headers: Record<string, string>
  body: string | null
  timeoutSecs: number
}

type LogSpy = MockInstance<(value: unknown, module?: string) => void>

let loads: MockInstance<(path: string) => void>
let info: LogSpy
let warn: LogSpy
let error: LogSpy

beforeEach(() => {
  localStorage.clear()
  window.history.replaceState(null, '', '/index')
  loads = vi.spyOn(pageLoader, 'load').mockImplementation(() => {})
  info = vi.spyOn(logger, 'info').mockImplementation(() => {})
  warn = vi.spyOn(logger, 'warn').mockImplementation(() => {})
  error = vi.spyOn(logger, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.mocked(toast.error).mockClear()
})

afterEach(() => {
  clearGlobals()
  vi.useRealTimers()
})

const lines = (spy: LogSpy) => spy.mock.calls.map((call) => String(call[0]))

/** Host whose proxy answers with `answer`; other commands answer null. */
function hostAnswering(answer: (args: ProxyArgs) => Promise<unknown>) {
  const calls: ProxyArgs[] = []
  installHost((cmd, args) => {
    if (cmd !== 'proxy_http_request') return Promise.resolve(null)
    calls.push(args as ProxyArgs)
    return answer(args as ProxyArgs)
  })
  return calls
}

const reply = (status: number, body: unknown) =>
  Promise.resolve({ status, body: typeof body === 'string' ? body : JSON.stringify(body), headers: {}, ok: status < 300 })

function signIn() {
  localStorage.setItem('token', 'tk')
  localStorage.setItem('userInfo', '{"name":"x"}')
  localStorage.setItem('userId', '7')
}

function expectSignedOut() {
  expect(localStorage.getItem('token')).toBeNull()
  expect(localStorage.getItem('userInfo')).toBeNull()
  expect(localStorage.getItem('userId')).toBeNull()
}

describe('host-proxied transport', () => {
  it('hands a GET to proxy_http_request with the absolute address, null body and 30 s', async () => {
    const calls = hostAnswering(() => reply(200, { code: 1, data: { ok: true } }))
    await expect(api.get('/common/init', { version: '2.7.0', platform: 2 })).resolves.toEqual({
      code: 1,
      data: { ok: true },
    })
    expect(calls).toHaveLength(1)
    expect(calls[0]).toMatchObject({
      url: `${apiBaseAbsolute}/common/init?version=2.7.0&platform=2`,
      method: 'GET',
      body: null,
      timeoutSecs: 30,
    })
    expect(calls[0]?.headers).toMatchObject({ 'Content-Type': 'application/json', source: '3' })
  })

  it('sends a POST body as JSON text', async () => {
    const calls = hostAnswering(() => reply(200, { code: 1 }))
    await api.post('/pc_user/login', { mobile: '13800138000', password: 'secret1' })
    expect(JSON.parse(calls[0]?.body ?? '')).toEqual({ mobile: '13800138000', password: 'secret1' })
  })

  it.each([
    { timeout: undefined, secs: 30 },
    { timeout: 60000, secs: 60 },
    { timeout: 1500, secs: 2 },
    { timeout: 1, secs: 1 },
    { timeout: 0, secs: 30 },
    { timeout: -5, secs: 30 },
  ])('time-out $timeout ms is sent as $secs s', async ({ timeout, secs }) => {
    const calls = hostAnswering(() => reply(200, { code: 1 }))
    await request('GET', '/x', undefined, undefined, { timeout })
    expect(calls[0]?.timeoutSecs).toBe(secs)
  })

  it('returns a refusal envelope without a toast; the caller decides', async () => {
    hostAnswering(() => reply(200, { code: 0, msg: '手机号或密码错误' }))
    await expect(api.post('/pc_user/login', {})).resolves.toEqual({ code: 0, msg: '手机号或密码错误' })
    expect(toast.error).not.toHaveBeenCalled()
  })

  it('returns a body that is not JSON as its text', async () => {
    hostAnswering(() => reply(200, '<html>ok</html>'))
    await expect(api.get('/x')).resolves.toBe('<html>ok</html>')
  })

  it('rejects an HTTP error with "HTTP status", once toasted', async () => {
    hostAnswering(() => reply(500, { message: 'boom' }))
    const err = await api.get('/x').catch((e: unknown) => e)
    expect(err).toBeInstanceOf(ApiError)
    expect(err).toMatchObject({ message: 'HTTP 500', status: 500, body: { message: 'boom' } })
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith('HTTP 500')
    // The answer was logged; no extra failure line.
    expect(lines(warn).some((l) => l.includes('← status=500'))).toBe(true)
    expect(lines(error)).toEqual([])
  })

  it('an HTTP 401 whose body is no 401 envelope is an ordinary HTTP error', async () => {
    signIn()
    hostAnswering(() => reply(401, { code: 0 }))
    await expect(api.get('/x')).rejects.toThrow('HTTP 401')
    expect(toast.error).toHaveBeenCalledWith('HTTP 401')
    expect(localStorage.getItem('token')).toBe('tk')
  })

  it('passes on the host error string, toasts the general text and logs the failure', async () => {
    hostAnswering(() => Promise.reject('请求失败: connection refused'))
    await expect(api.get('/x')).rejects.toBe('请求失败: connection refused')
    expect(toast.error).toHaveBeenCalledWith('网络请求失败')
    expect(lines(error)).toEqual([
      expect.stringMatching(/^#\d+ GET \/pcapi\/x ✗ \d+ms status=- err=请求失败: connection refused$/),
    ])
  })

  describe('envelope code 401', () => {
    it.each([
      { body: { code: 401, message: '令牌已失效' }, toastText: '令牌已失效', errorText: '令牌已失效' },
      { body: { code: 401 }, toastText: '登录已过期，请重新登录', errorText: '请求失败' },
    ])('toasts $toastText once, clears the session and loads /login', async ({ body, toastText, errorText }) => {
      signIn()
      hostAnswering(() => reply(200, body))
      const err = await api.post('/personal/index').catch((e: unknown) => e)
      expect(err).toMatchObject({ message: errorText, shown: true })
      expect(toast.error).toHaveBeenCalledTimes(1)
      expect(toast.error).toHaveBeenCalledWith(toastText)
      expectSignedOut()
      expect(loads).toHaveBeenCalledWith('/login')
      expect(lines(warn)).toContain('登录态失效：清理本地登录信息并跳转登录页')
    })

    it('does not reload when already on /login', async () => {
      window.history.replaceState(null, '', '/login')
      signIn()
      hostAnswering(() => reply(200, { code: 401 }))
      await expect(api.get('/x')).rejects.toThrow()
      expectSignedOut()
      expect(loads).not.toHaveBeenCalled()
    })
  })

  describe('log lines', () => {
    it('ties request and response by number, masks secrets and names the user', async () => {
      localStorage.setItem('userId', '7')
      hostAnswering(({ url }) =>
        url.endsWith('/y') ? reply(200, '') : reply(200, { code: 1, msg: 'ok', data: { token: 'new-token' } }),
      )
      await api.post('/pc_user/login', { mobile: '138', password: 'p4ss', token: 'old' })
      await api.get('/y')
      const [first, second, third, fourth] = lines(info)
      const n = Number(/^#(\d+) /.exec(first ?? '')?.[1])
      expect(first).toBe(`#${n} POST /pcapi/pc_user/login → body={"mobile":"138","password":"***","token":"***"} uid=7`)
      expect(second).toMatch(
        new RegExp(`^#${n} POST /pcapi/pc_user/login ← status=200 \\d+ms code=1 msg=ok data=\\{"code":1,"msg":"ok","data":\\{"token":"\\*\\*\\*"\\}\\}$`),
      )
      expect(third).toBe(`#${n + 1} GET /pcapi/y → uid=7`)
      // An empty body: no code, no message, no data.
      expect(fourth).toMatch(new RegExp(`^#${n + 1} GET /pcapi/y ← status=200 \\d+ms code=- msg=- data=-$`))
    })

    it.each([
      { name: 'good code 1', status: 200, body: { code: 1 }, level: 'info' },
      { name: 'code 200 counts as good', status: 200, body: { code: 200 }, level: 'info' },
      { name: 'refusal code', status: 200, body: { code: 7 }, level: 'warn' },
      { name: 'error status', status: 404, body: { code: 1 }, level: 'warn' },
    ])('response line level: $name', async ({ status, body, level }) => {
      hostAnswering(() => reply(status, body))
      await api.get('/x').catch(() => {})
      const spy = level === 'info' ? info : warn
      expect(lines(spy).some((l) => l.includes(`← status=${status}`))).toBe(true)
    })

    it('adds a slow-call line for an answer that took 3200 ms', async () => {
      vi.useFakeTimers()
      hostAnswering(() => {
        vi.setSystemTime(Date.now() + 3200)
        return reply(200, { code: 1 })
      })
      await api.get('/slow')
      expect(lines(warn)).toEqual([expect.stringMatching(/^#\d+ GET \/pcapi\/slow 慢接口 3200ms$/)])
      expect(lines(info).some((l) => / ← status=200 3200ms code=1 /.test(l))).toBe(true)
    })
  })
})

describe('direct transport', () => {
  let fetchMock: ReturnType<typeof vi.fn>

  beforeEach(() => {
    fetchMock = vi.fn()
    vi.stubGlobal('fetch', fetchMock)
  })

  const respond = (status: number, body: unknown) =>
    fetchMock.mockResolvedValue(
      new Response(typeof body === 'string' ? body : JSON.stringify(body), { status }),
    )

  it('fetches the configured address with the standard headers and returns the envelope', async () => {
    respond(200, { code: 1, data: [1] })
    await expect(api.post('/test_paper/lists', { page: 1 })).resolves.toEqual({ code: 1, data: [1] })
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit]
    expect(url).toBe(`${apiBase}/test_paper/lists`)
    expect(init.method).toBe('POST')
    expect(init.body).toBe('{"page":1}')
    expect(init.headers).toMatchObject({ 'Content-Type': 'application/json', source: '3' })
  })

  it('sends the study-time report so that it outlives the page (keepalive)', async () => {
    respond(200, { code: 1 })
    await examApi.reportStudyTime(25)
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit]
    expect(url).toBe(`${apiBase}/pc_study/report`)
    expect(init.body).toBe('{"seconds":25}')
    expect(init.keepalive).toBe(true)
  })

  it.each([
    { status: 401, body: {}, text: '登录已过期，请重新登录' },
    { status: 403, body: {}, text: '没有权限访问' },
    { status: 404, body: {}, text: '请求的资源不存在' },
    { status: 408, body: {}, text: '请求超时' },
    { status: 500, body: {}, text: '网关错误' },
    { status: 502, body: {}, text: '网关错误' },
    { status: 503, body: {}, text: '服务不可用' },
    { status: 504, body: {}, text: '网关超时' },
    { status: 418, body: { message: '茶壶' }, text: '茶壶' },
    { status: 400, body: 'not json', text: '请求失败' },
  ])('status $status toasts "$text"', ({ status, body, text }) => {
    expect(statusToastText(status, body)).toBe(text)
  })

  it('an HTTP error is toasted by status, logged in "http" and "api", and rejected', async () => {
    respond(503, { message: 'down' })
    await expect(api.get('/x')).rejects.toMatchObject({ message: 'HTTP 503', status: 503 })
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith('服务不可用')
    expect(error.mock.calls).toEqual([
      [`GET ${apiBase}/x status=503 HTTP 503`, 'http'],
      [expect.stringMatching(/^#\d+ GET .*\/x ✗ \d+ms status=503 err=HTTP 503$/), 'api'],
    ])
  })

  it('HTTP 401 clears the session and loads /login', async () => {
    signIn()
    respond(401, { code: 0 })
    await expect(api.get('/x')).rejects.toThrow('HTTP 401')
    expect(toast.error).toHaveBeenCalledWith('登录已过期，请重新登录')
    expectSignedOut()
    expect(loads).toHaveBeenCalledWith('/login')
  })

  it.each([200, 201])('status %i with envelope code 401 resets the session', async (status) => {
    signIn()
    respond(status, { code: 401, message: '请重新登录' })
    await expect(api.get('/x')).rejects.toThrow('请重新登录')
    expect(toast.error).toHaveBeenCalledWith('请重新登录')
    expectSignedOut()
    expect(loads).toHaveBeenCalledWith('/login')
  })

  it('a 202 with code 401 is returned like any success', async () => {
    signIn()
    respond(202, { code: 401 })
    await expect(api.get('/x')).resolves.toEqual({ code: 401 })
    expect(localStorage.getItem('token')).toBe('tk')
  })

  it.each([
    { error: new TypeError('Failed to fetch'), text: '网络/CORS错误，请检查接口域名或后端跨域配置' },
    // WebKit's wording of the same failure.
    { error: new TypeError('Load failed'), text: '网络/CORS错误，请检查接口域名或后端跨域配置' },
    { error: new Error('Refused by Content Security Policy'), text: `请求被安全策略拦截(CSP)，请检查 ${hostConfigFile} 的 connect-src 配置` },
    { error: new Error('socket hang up'), text: '网络连接失败，请检查网络' },
  ])('no answer ($error.message) toasts "$text"', async ({ error: thrown, text }) => {
    fetchMock.mockRejectedValue(thrown)
    await expect(api.get('/x')).rejects.toBeInstanceOf(ApiError)
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith(text)
  })

  it('gives up after the time-out and says the network failed', async () => {
    vi.useFakeTimers()
    fetchMock.mockImplementation(
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => {
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
        }),
    )
    const pending = api.get('/x', undefined, { timeout: 5000 }).catch((e: unknown) => e)
    await vi.advanceTimersByTimeAsync(5000)
    expect(await pending).toMatchObject({ message: 'timeout of 5000ms exceeded' })
    expect(toast.error).toHaveBeenCalledWith('网络连接失败，请检查网络')
  })

  it('logs any success as status 200', async () => {
    respond(201, { code: 1 })
    await api.post('/x', { a: 1 })
    expect(lines(info).at(-1)).toMatch(/^#\d+ POST .*\/x ← status=200 \d+ms code=1 /)
  })

  it.each([
    {
      what: 'a body JSON cannot express',
      call: () => {
        const cyclic: Record<string, unknown> = {}
        cyclic.self = cyclic
        return api.post('/x', cyclic)
      },
      console: '请求配置错误:',
    },
    // Fetch builds no GET with a body; the failure comes before anything is sent.
    { what: 'a GET with a body', call: () => request('GET', '/x', { a: 1 }), console: undefined },
  ])('$what fails before sending: "请求失败: …", the ✗ line, no fetch', async ({ call, console: prefix }) => {
    await expect(call()).rejects.toBeTruthy()
    expect(fetchMock).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(vi.mocked(toast.error).mock.calls[0]?.[0]).toMatch(/^请求失败: \S/)
    expect(lines(error).at(-1)).toMatch(/^#\d+ (POST|GET) .*\/x ✗ \d+ms status=- err=\S/)
    if (prefix) expect(console.error).toHaveBeenCalledWith(prefix, expect.any(TypeError))
  })

  it('recognises CSP and network texts', () => {
    expect(noResponseToastText('Network Error')).toBe('网络/CORS错误，请检查接口域名或后端跨域配置')
    expect(noResponseToastText('blocked by CSP')).toContain('(CSP)')
  })
})
