import { afterEach, describe, expect, expectTypeOf, it, vi } from 'vitest'
import { HostUnavailableError, invoke, invokeCommand, isInHost, isInHostStrict } from '../bridge'
import {
  clearGlobals,
  installHost,
  setGlobal,
  setThrowingGlobal,
  type BridgeGlobal,
} from './globalsFixture'

afterEach(clearGlobals)

describe('isInHost / isInHostStrict', () => {
  const fakeChannel = { invoke: () => Promise.resolve(null) }

  const cases: Array<{
    name: string
    arrange: () => void
    loose: boolean
    strict: boolean
  }> = [
    { name: 'no host globals', arrange: () => {}, loose: false, strict: false },
    {
      name: 'internal object',
      arrange: () => setGlobal('__KESTRIX_INTERNALS__', fakeChannel),
      loose: true,
      strict: true,
    },
    {
      name: 'public global',
      arrange: () => setGlobal('__KESTRIX__', {}),
      loose: true,
      strict: true,
    },
    {
      name: 'older IPC global only',
      arrange: () => setGlobal('__KESTRIX_IPC__', {}),
      loose: true,
      strict: false,
    },
    {
      name: 'globals present but null',
      arrange: () => {
        setGlobal('__KESTRIX_INTERNALS__', null)
        setGlobal('__KESTRIX__', null)
        setGlobal('__KESTRIX_IPC__', null)
      },
      loose: false,
      strict: false,
    },
    ...(['__KESTRIX_INTERNALS__', '__KESTRIX__', '__KESTRIX_IPC__'] as BridgeGlobal[]).map(
      (name) => ({
        name: `getter of ${name} throws`,
        arrange: () => setThrowingGlobal(name),
        loose: false,
        strict: false,
      }),
    ),
  ]

  it.each(cases)('$name', ({ arrange, loose, strict }) => {
    arrange()
    expect(isInHost()).toBe(loose)
    expect(isInHostStrict()).toBe(strict)
  })
})

describe('invoke inside the host', () => {
  it('hands name and args to the host unchanged and resolves with its result', async () => {
    const result = { items: [1, 2, 3] }
    const { channel, receivers } = installHost(() => Promise.resolve(result))
    const args = { chapter: 2, tags: ['声母'] }

    await expect(invokeCommand('list_items', args)).resolves.toBe(result)

    expect(channel.invoke).toHaveBeenCalledTimes(1)
    expect(channel.invoke).toHaveBeenCalledWith('list_items', args)
    expect(vi.mocked(channel.invoke).mock.calls[0]?.[1]).toBe(args)
    // Hosts may implement invoke with `this`; it must not be called detached.
    expect(receivers[0]).toBe(channel)
  })

  it('passes call options on to the host as given', async () => {
    const { channel } = installHost(() => Promise.resolve('ok'))
    const options = { headers: { trace: '1' } }
    await invokeCommand('greet', { name: 'x' }, options)
    expect(vi.mocked(channel.invoke).mock.calls[0]?.[2]).toBe(options)
  })

  it('sends an empty object when no args are given', async () => {
    const { channel } = installHost(() => Promise.resolve('ok'))
    await invoke('get_app_version')
    expect(channel.invoke).toHaveBeenCalledWith('get_app_version', {})
  })

  it('rejects with the bare string the host rejected with', async () => {
    installHost(() => Promise.reject('录音设备不可用'))
    await expect(invokeCommand('start_recording')).rejects.toBe('录音设备不可用')
  })

  it('turns a synchronous throw from the host into a rejection', async () => {
    installHost(() => {
      throw 'bad arguments'
    })
    const pending = invokeCommand('x')
    expect(pending).toBeInstanceOf(Promise)
    await expect(pending).rejects.toBe('bad arguments')
  })
})

describe('invoke without a usable host channel', () => {
  const cases: Array<{ name: string; arrange: () => void }> = [
    { name: 'no host globals', arrange: () => {} },
    { name: 'only the public global', arrange: () => setGlobal('__KESTRIX__', {}) },
    { name: 'only the older IPC global', arrange: () => setGlobal('__KESTRIX_IPC__', {}) },
    {
      name: 'internal object without invoke',
      arrange: () => setGlobal('__KESTRIX_INTERNALS__', {}),
    },
    { name: 'internal object getter throws', arrange: () => setThrowingGlobal('__KESTRIX_INTERNALS__') },
  ]

  it.each(cases)('$name: rejects with HostUnavailableError', async ({ arrange }) => {
    arrange()
    const error = await invoke('get_app_version').catch((e: unknown) => e)
    expect(error).toBeInstanceOf(HostUnavailableError)
    expect((error as HostUnavailableError).cmd).toBe('get_app_version')
  })
})

// Checked by the type check (npm run typecheck), not at run time: these are
// the mistakes the command map exists to catch.
describe('typed commands', () => {
  it('types each answer by its command', () => {
    expectTypeOf(invoke<'get_app_version'>).returns.resolves.toEqualTypeOf<string>()
    expectTypeOf(invoke<'cleanup_logs'>).returns.resolves.toEqualTypeOf<number>()
    expectTypeOf(invoke<'proxy_http_request'>).returns.resolves.toHaveProperty('status').toEqualTypeOf<number>()
  })

  it('refuses unknown names, missing and misspelt arguments', () => {
    const calls = [
      // @ts-expect-error there is no such command
      () => invoke('get_app_verison'),
      // @ts-expect-error the address is required
      () => invoke('plugin:opener|open_url'),
      // @ts-expect-error the argument is named keepDays
      () => invoke('cleanup_logs', { keep_days: 7 }),
      // @ts-expect-error a log level is one of four words
      () => invoke('write_client_log', { level: 'NOTICE', message: 'x' }),
    ]
    expect(calls).toHaveLength(4)
  })
})
