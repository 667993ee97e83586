import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { buildAddress, pathAndQuery } from '../address'
import { mergeHeaders, standardHeaders } from '../headers'
import { shortenLogValue } from '../logValue'
import { dealerCode, detectPlatform, platform } from '@core/app/config'

describe('buildAddress', () => {
  const base = 'https://api.example.cn/pcapi'

  it.each([
    { name: 'relative path without slash', path: 'test_paper/lists', query: undefined, want: `${base}/test_paper/lists` },
    { name: 'relative path with slash', path: '/test_paper/lists', query: undefined, want: `${base}/test_paper/lists` },
    { name: 'absolute http address kept', path: 'http://other.cn/x', query: undefined, want: 'http://other.cn/x' },
    { name: 'absolute address in upper case kept', path: 'HTTPS://other.cn/x', query: undefined, want: 'HTTPS://other.cn/x' },
    {
      name: 'query values encoded, null and undefined dropped',
      path: '/common/init',
      query: { version: '2.7.0', platform: 2, a: null, b: undefined, q: '中 文&x' },
      want: `${base}/common/init?version=2.7.0&platform=2&q=%E4%B8%AD%20%E6%96%87%26x`,
    },
    { name: 'path with "?" gets "&"', path: '/x?a=1', query: { b: 2 }, want: `${base}/x?a=1&b=2` },
    { name: 'only null values: no "?"', path: '/x', query: { a: null }, want: `${base}/x` },
    { name: 'boolean and zero kept', path: '/x', query: { desktop: true, n: 0 }, want: `${base}/x?desktop=true&n=0` },
  ])('$name', ({ path, query, want }) => {
    expect(buildAddress(path, query, base)).toBe(want)
  })

  it('joins a base ending in "/" and a path starting with "/" with one slash', () => {
    expect(buildAddress('/a', undefined, 'http://h/pcapi/')).toBe('http://h/pcapi/a')
  })

  it('keeps a relative base relative', () => {
    expect(buildAddress('/a', undefined, '/pcapi')).toBe('/pcapi/a')
  })
})

describe('pathAndQuery', () => {
  it('gives path and query of an absolute address, the whole text otherwise', () => {
    expect(pathAndQuery('http://h:18080/pcapi/x?a=1')).toBe('/pcapi/x?a=1')
    expect(pathAndQuery('/pcapi/x?a=1')).toBe('/pcapi/x?a=1')
  })
})

describe('request headers', () => {
  beforeEach(() => localStorage.clear())
  afterEach(() => localStorage.clear())

  it('sends identification headers and no session headers when signed out', () => {
    expect(standardHeaders(1700000000123)).toEqual({
      'Content-Type': 'application/json',
      'dealer-unique': dealerCode,
      platform: String(platform.number),
      source: '3',
      'request-time': '1700000000123',
      'X-Platform': platform.name,
    })
  })

  it('adds token, bearer and user id when they are stored', () => {
    localStorage.setItem('token', 'tk-1')
    localStorage.setItem('userId', '42')
    const headers = standardHeaders()
    expect(headers.Authorization).toBe('Bearer tk-1')
    expect(headers.token).toBe('tk-1')
    expect(headers['X-User-Id']).toBe('42')
  })

  it('treats an empty stored token as none', () => {
    localStorage.setItem('token', '')
    expect(standardHeaders()).not.toHaveProperty('Authorization')
  })

  it('lets the caller replace a standard header whatever its letter case, skipping null', () => {
    const merged = mergeHeaders(standardHeaders(), {
      'content-type': 'text/plain',
      source: 7,
      platform: null,
      'X-Extra': 'yes',
    })
    expect(merged).not.toHaveProperty('Content-Type')
    expect(merged['content-type']).toBe('text/plain')
    expect(merged.source).toBe('7')
    expect(merged.platform).toBe(String(platform.number))
    expect(merged['X-Extra']).toBe('yes')
  })
})

describe('detectPlatform', () => {
  it.each([
    { ua: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', want: { number: 2, name: 'MacOS' } },
    { ua: 'something mac os x in lower case', want: { number: 2, name: 'MacOS' } },
    { ua: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', want: { number: 1, name: 'Windows' } },
    { ua: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', want: { number: 1, name: 'Windows' } },
    { ua: undefined, want: { number: 1, name: 'Windows' } },
  ])('$ua', ({ ua, want }) => {
    expect(detectPlatform(ua)).toEqual(want)
  })
})

describe('shortenLogValue', () => {
  it.each([
    { name: 'undefined', value: undefined, want: '-' },
    { name: 'null', value: null, want: '-' },
    { name: 'empty string', value: '', want: '-' },
    { name: 'string kept, white space collapsed', value: 'a \n\t b', want: 'a b' },
    { name: 'number as JSON', value: 0, want: '0' },
    {
      name: 'secret-looking keys masked in any case and depth',
      value: { mobile: '138', password: 'p', Token: 't', nested: { ACCESS_TOKEN: 'x', api_key: 'k' } },
      want: '{"mobile":"138","password":"***","Token":"***","nested":{"ACCESS_TOKEN":"***","api_key":"***"}}',
    },
  ])('$name', ({ value, want }) => {
    expect(shortenLogValue(value)).toBe(want)
  })

  it.each([
    'password',
    'oldPassword',
    'newPassword',
    'confirm_password',
    'pwd',
    'login-pwd',
    'captcha',
    'smsCode',
    'verify_code',
    'code',
    'token',
    'refresh_token',
    'X-Token',
    'secret',
    'clientSecret',
    'signature',
    'ticket',
    'admission_ticket',
    'apiKey',
  ])('masks the text under "%s"', (key) => {
    expect(shortenLogValue({ [key]: 'cleartext' })).toBe(`{"${key}":"***"}`)
  })

  it('masks what changing the password sends, however deep', () => {
    const text = shortenLogValue({ form: { oldPassword: 'old-p4ss', password: 'new-p4ss', captcha: '815342' } })
    expect(text).toBe('{"form":{"oldPassword":"***","password":"***","captcha":"***"}}')
  })

  it.each([
    { name: 'a status code', value: { code: 1, msg: 'ok' } },
    { name: 'a refusal code under data', value: { data: { error_code: 40001 } } },
    { name: "a QR picture's address", value: { qr_code: 'https://cdn.example.cn/qr/7.png' } },
    { name: 'words merely holding the letters', value: { keyword: '声母', passage: '朗读', encoded: 'x', description: 'y' } },
  ])('keeps $name', ({ value }) => {
    expect(shortenLogValue(value)).toBe(JSON.stringify(value))
  })

  it('cuts a long string field to 300 characters and names its length', () => {
    const text = shortenLogValue({ essay: 'x'.repeat(500) }, 10_000)
    expect(text).toBe(`{"essay":"${'x'.repeat(300)}…(500字)"}`)
  })

  it('keeps a top-level string whole up to the limit', () => {
    expect(shortenLogValue('y'.repeat(400))).toBe('y'.repeat(400))
  })

  it('keeps 20 array items and counts the rest', () => {
    const list = Array.from({ length: 25 }, (_, i) => i)
    expect(JSON.parse(shortenLogValue(list))).toEqual([...list.slice(0, 20), '…(共25项)'])
  })

  it('replaces values nested deeper than five levels', () => {
    const deep = { a: { b: { c: { d: { e: { f: { g: 1 } } } } } } }
    expect(shortenLogValue(deep)).toBe('{"a":{"b":{"c":{"d":{"e":{"f":"[deep]"}}}}}}')
  })

  it('cuts the whole text at the limit and names the full length', () => {
    const text = shortenLogValue('z'.repeat(250), 200)
    expect(text).toBe(`${'z'.repeat(200)}…(共250字)`)
  })

  it('falls back to the string form when JSON fails', () => {
    const cyclic: Record<string, unknown> = {}
    cyclic.self = cyclic
    // Reduction stops the cycle at "[deep]", so it still is JSON text.
    expect(shortenLogValue(cyclic)).toContain('[deep]')
    expect(shortenLogValue(10n)).toBe('10')
  })
})
