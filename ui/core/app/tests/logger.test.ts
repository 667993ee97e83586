import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { logger, normaliseLogValue, startLogger, stopLogger } from '../logger'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'

let consoleLog: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  consoleLog = vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'debug').mockImplementation(() => {})
})

afterEach(() => {
  stopLogger()
  clearGlobals()
})

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('normaliseLogValue', () => {
  it('gives message, line break and stack of an error, trimmed', () => {
    const err = new Error('坏了')
    err.stack = 'Error: 坏了\n    at x.ts:1:1  \n'
    expect(normaliseLogValue(err)).toBe('坏了\nError: 坏了\n    at x.ts:1:1')
  })

  it('gives only the message when the stack is empty', () => {
    const err = new Error('坏了')
    err.stack = ''
    expect(normaliseLogValue(err)).toBe('坏了')
  })

  it.each([
    { name: 'string unchanged', value: ' 原样 ', want: ' 原样 ' },
    { name: 'object as JSON', value: { a: 1, b: ['x'] }, want: '{"a":1,"b":["x"]}' },
    { name: 'undefined as its string', value: undefined, want: 'undefined' },
    { name: 'BigInt as its string', value: 5n, want: '5' },
  ])('$name', ({ value, want }) => {
    expect(normaliseLogValue(value)).toBe(want)
  })
})

describe('writing', () => {
  it('prints "[time] [LEVEL] [module] message" with the matching console method', () => {
    logger.warn('小心', 'net')
    logger.info({ a: 1 })
    expect(vi.mocked(console.warn).mock.calls[0]?.[0]).toMatch(/^\[.+\] \[WARN\] \[net\] 小心$/)
    expect(consoleLog.mock.calls[0]?.[0]).toMatch(/^\[.+\] \[INFO\] \[ui\] \{"a":1\}$/)
  })

  it('forwards the bare message to the host', async () => {
    const { channel } = installHost(() => Promise.resolve(null))
    logger.error(new Error('x'), 'api')
    expect(channel.invoke).toHaveBeenCalledWith('write_client_log', {
      level: 'ERROR',
      module: 'api',
      message: expect.stringMatching(/^x\n/),
    })
  })

  it('a failing forward neither throws nor logs again', async () => {
    const { channel } = installHost(() => Promise.reject('disk full'))
    expect(() => logger.info('一行')).not.toThrow()
    await settle()
    expect(channel.invoke).toHaveBeenCalledTimes(1)
    expect(consoleLog).toHaveBeenCalledTimes(1)
    expect(console.error).not.toHaveBeenCalled()
  })
})

describe('startLogger', () => {
  it('outside the host: one console line, no host commands', () => {
    startLogger()
    startLogger()
    expect(consoleLog).toHaveBeenCalledTimes(1)
    expect(consoleLog.mock.calls[0]?.[0]).toMatch(/\[INFO\] \[logger\] 非 .+ 环境，日志仅输出到控制台$/)
  })

  it('inside the host: logs the start line and asks for the 7-day clean-up, once', async () => {
    const { channel } = installHost((cmd) => Promise.resolve(cmd === 'get_app_version' ? '2.7.0' : null))
    startLogger()
    startLogger()
    await settle()
    const calls = vi.mocked(channel.invoke).mock.calls
    expect(calls.filter(([cmd]) => cmd === 'cleanup_logs')).toEqual([['cleanup_logs', { keepDays: 7 }]])
    const lines = calls.filter(([cmd]) => cmd === 'write_client_log').map(([, args]) => args)
    expect(lines).toEqual([
      { level: 'INFO', module: 'app', message: `启动 v2.7.0 | ${navigator.userAgent}` },
    ])
  })

  it('logs uncaught errors, failed resources and unhandled rejections', async () => {
    const { channel } = installHost(() => Promise.resolve(null))
    startLogger()
    const written = () =>
      vi.mocked(channel.invoke).mock.calls.filter(([cmd]) => cmd === 'write_client_log').map(([, a]) => a)

    const img = document.createElement('img')
    img.src = 'https://cdn.example.cn/missing.png'
    document.body.appendChild(img)
    img.dispatchEvent(new Event('error'))
    img.remove()

    const cause = new Error('boom')
    cause.stack = 'STACK'
    window.dispatchEvent(
      new ErrorEvent('error', { message: 'boom', filename: 'app.js', lineno: 3, colno: 9, error: cause }),
    )

    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown }
    rejection.reason = { why: 'nope' }
    window.dispatchEvent(rejection)

    expect(written()).toEqual([
      { level: 'ERROR', module: 'window', message: '资源加载失败 <img> https://cdn.example.cn/missing.png' },
      { level: 'ERROR', module: 'window', message: 'boom @ app.js:3:9\nSTACK' },
      { level: 'ERROR', module: 'promise', message: '{"why":"nope"}' },
    ])
  })

  it.each([
    { name: 'the host asks to close', events: ['beforeunload'], lines: 1 },
    { name: 'the browser hides the page', events: ['pagehide'], lines: 1 },
    { name: 'a close is followed by the page going', events: ['beforeunload', 'pagehide'], lines: 1 },
    { name: 'a page shown again leaves again', events: ['pagehide', 'pageshow', 'beforeunload'], lines: 2 },
  ])('writes the close line when $name', ({ events, lines }) => {
    const { channel } = installHost(() => Promise.resolve(null))
    startLogger()
    events.forEach((type) => window.dispatchEvent(new Event(type)))
    const closeLines = vi
      .mocked(channel.invoke)
      .mock.calls.filter(([cmd, args]) => cmd === 'write_client_log' && (args as { module: string }).module === 'app')
      .map(([, args]) => (args as { message: string }).message)
      .filter((message) => message.startsWith('窗口关闭'))
    expect(closeLines).toHaveLength(lines)
  })

  it.each([
    { message: 'ResizeObserver loop completed with undelivered notifications.', logged: false },
    { message: 'ResizeObserver loop limit exceeded', logged: false },
    { message: 'Uncaught ResizeObserver loop completed with undelivered notifications.', logged: false },
    { message: 'ResizeObserver is not defined', logged: true },
    { message: 'TypeError: ResizeObserver loop completed with undelivered notifications in chart.js', logged: true },
  ])('an error event saying $message is logged: $logged', ({ message, logged }) => {
    const { channel } = installHost(() => Promise.resolve(null))
    startLogger()
    window.dispatchEvent(new ErrorEvent('error', { message }))
    const errors = vi.mocked(channel.invoke).mock.calls.filter(
      ([cmd, args]) => cmd === 'write_client_log' && (args as { level: string }).level === 'ERROR',
    )
    expect(errors).toHaveLength(logged ? 1 : 0)
  })
})
