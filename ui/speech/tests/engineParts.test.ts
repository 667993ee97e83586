import { afterEach, describe, expect, it, vi } from 'vitest'
import { cachedToken, storeToken, tokenSignature } from '../engine/tokenRequest'
import { errorTextsFor } from '../engine/errorTexts'
import { offlineFlagApplies, operatingSystemName, serviceBases } from '../engine/engine'

afterEach(() => localStorage.clear())

describe('token request signature', () => {
  // openssl dgst -sha1 -hmac SECRET -binary | base64 over the same text.
  const expected = 'Koact0IenBSeiSSxLH1iVDDlxfw='
  const sign = () => tokenSignature('103f2c27-293e-42ae-8abc-f675ce2a95be', 1741914307, '8785b8b04313ed4b')

  it('is the Base64 HMAC-SHA1 of the app id and time stamp with WebCrypto', async () => {
    expect(globalThis.crypto.subtle).toBeDefined()
    expect(await sign()).toBe(expected)
  })

  it('is the same where the origin offers no WebCrypto', async () => {
    vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) })
    expect(await sign()).toBe(expected)
  })
})

describe('cached token', () => {
  it.each([
    ['the same app before its expiry', 'app', '1000', 999, 'tok'],
    ['the same app at its expiry second', 'app', '1000', 1000, 'tok'],
    ['the same app after its expiry', 'app', '1000', 1001, null],
    ['another app', 'other', '1000', 999, null],
    ['an empty expiry', 'app', '', 0, null],
  ])('%s', (_, appId, expires, now, expected) => {
    localStorage.setItem('appId_zy', 'app')
    localStorage.setItem('token_zy', 'tok')
    localStorage.setItem('expireTime_zy', expires)
    expect(cachedToken(appId, now)).toBe(expected)
  })

  it('is stored under the three keys the engines share', () => {
    storeToken('app', { token: 't2', expireTime: 1234 })
    expect([localStorage.getItem('appId_zy'), localStorage.getItem('token_zy'), localStorage.getItem('expireTime_zy')]).toEqual([
      'app',
      't2',
      '1234',
    ])
  })
})

describe('service addresses', () => {
  it.each([
    ['https://soe.example.com', 'https://soe.example.com', 'wss://soe.example.com'],
    ['soe.example.com', 'https://soe.example.com', 'wss://soe.example.com'],
    ['http://127.0.0.1:18080/', 'http://127.0.0.1:18080', 'ws://127.0.0.1:18080'],
  ])('%s', (domain, http, socket) => {
    expect(serviceBases(domain)).toEqual({ http, socket })
  })

  it.each([
    ['http://127.0.0.1:18080', false],
    ['http://localhost:18080', false],
    ['http://[::1]:18080', false],
    ['http://192.168.1.20:18080', false],
    ['http://10.0.0.5', false],
    ['http://172.20.0.2', false],
    ['https://kestrix.local', false],
    ['https://soe.example.com', true],
    ['https://172.32.0.1', true],
    ['https://8.8.8.8', true],
    ['not an address', true],
  ])('the page\'s offline flag stops a service at %s: %s', (base, applies) => {
    expect(offlineFlagApplies(base)).toBe(applies)
  })

  it.each([
    ['Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36', 'Android 13'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15', 'ios 17.2'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows 10.0'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'macos 10.15.7'],
  ])('names the system of %s', (userAgent, expected) => {
    expect(operatingSystemName(userAgent)).toBe(expected)
  })
})

describe('error texts', () => {
  it.each([
    ['zh-CN', '连接超时', '参数缺失'],
    ['zh-TW', '连接超时', '参数缺失'],
    ['en-US', 'Connection timeout ', ' parameter missing'],
    ['fr', 'Connection timeout ', ' parameter missing'],
  ])('%s', (language, timeout, missing) => {
    const texts = errorTextsFor(language)
    expect([texts[23110], texts[23121]]).toEqual([timeout, missing])
  })
})

describe('creating an engine from a screen', () => {
  it('fails with the screen text when the engine script is not loaded', async () => {
    const { createSpeechEngine, ENGINE_NOT_LOADED } = await import('../speechEngine')
    expect(() => createSpeechEngine({})).toThrow(ENGINE_NOT_LOADED)
    expect(ENGINE_NOT_LOADED).toBe('智言SDK未加载，请刷新页面重试')
  })

  it('gives each engine its own copy of the shared configuration', async () => {
    const { createSpeechEngine, engineConfig } = await import('../speechEngine')
    const made: Record<string, unknown>[] = []
    vi.stubGlobal('ZyEngine', (options: Record<string, unknown>) => {
      made.push(options)
      return options
    })
    const done = vi.fn()
    createSpeechEngine({ engineBackResultDone: done })
    createSpeechEngine({})
    const [first, second] = made as [Record<string, any>, Record<string, any>]
    // The development application of the local server, read from its seed by vite.config.ts.
    expect(engineConfig.appId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/)
    expect(engineConfig.appSecret).toMatch(/^[0-9a-f]{16}$/)
    expect(first).toMatchObject({ appId: engineConfig.appId, domain: engineConfig.domain, deviceId: '', log: true })
    expect(first.params).toEqual({ mode: '', refText: '' })
    expect(first.engineBackResultDone).toBe(done)
    expect(first.coreType).toEqual(engineConfig.coreType)
    expect(first.coreType).not.toBe(second.coreType)
    first.coreType.connectTimeout = 15
    expect(engineConfig.coreType).not.toHaveProperty('connectTimeout')
  })
})
