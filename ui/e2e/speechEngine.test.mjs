// The speech engine script (/sdk/soeEngine.min.js with /static/recorder/recorder.min.js) in
// Debian's Chromium against the real kestrix-server: Mandarin speech made by espeak-ng is fed
// as the microphone, and the engine's token request, socket protocol, queue, timers and error
// texts are checked on the wire and through its callbacks.
//
// Run from the repository root with `node --test ui/e2e/`. Needs build/server/kestrix-server,
// /usr/bin/chromium, espeak-ng and sox.

import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { freePort, KestrixServer, serverBinary } from '../../server/tests/kestrix_server.mjs'

const run = promisify(execFile)
const uiRoot = fileURLToPath(new URL('..', import.meta.url))
const speechApp = JSON.parse(readFileSync(new URL('../../server/seed/speech_app.json', import.meta.url), 'utf8'))
const chromiumPath = '/usr/bin/chromium'

// What the learner says, and the reference text the engine is given for it.
const SPOKEN_PINYIN = 'ni3 hao3 shi4 jie4, wo3 men5 xue2 xi2 pu3 tong1 hua4'
const REF_TEXT = '你(ni3)好(hao3) 世(shi4)界(jie4) 我(wo3)们(men0) 学(xue2)习(xi2) 普(pu3)通(tong1)话(hua4) '
const REF_CHARACTERS = [...'你好世界我们学习普通话']
// Long enough for the whole file (1 s lead, ~3.3 s of speech, 1 s tail).
const SPEAKING_MS = 5500
const TOKEN_PATH = `/auth/v2/createToken/${speechApp.appId}`

let workDir
let server
let origin
// The same server under a name that is no local address, as a remote speech service would be.
const REMOTE_HOST = 'speech.kestrix.test'
let remoteOrigin
let browser

before(async () => {
  assert.ok(existsSync(serverBinary), `${serverBinary} is missing; build the server first`)
  assert.ok(existsSync(chromiumPath), `${chromiumPath} is missing; apt-get install chromium`)
  workDir = await mkdtemp(join(tmpdir(), 'kestrix-speech-e2e-'))

  // espeak-ng's cmn-latn-pinyin voice speaks numbered pinyin with its tones; the lead silence
  // keeps the first syllable clear of the moment the microphone opens.
  const raw = join(workDir, 'raw.wav')
  const speech = join(workDir, 'speech.wav')
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-w', raw, SPOKEN_PINYIN])
  await run('sox', [raw, speech, 'pad', '1', '1'])

  const uiDir = join(workDir, 'ui')
  const port = await freePort()
  origin = `http://127.0.0.1:${port}`
  remoteOrigin = `http://${REMOTE_HOST}:${port}`
  await run('npx', ['vite', 'build', '--outDir', uiDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: uiRoot,
    env: { ...process.env, VITE_API_HOST_ROOT: origin, VITE_API_BASE: `${origin}/pcapi`, VITE_SPEECH_HOST: origin },
  })
  server = await KestrixServer.start({ port, args: ['--ui', uiDir, '--cors-origin', remoteOrigin] })

  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${speech}%noloop`,
      '--autoplay-policy=no-user-gesture-required',
      `--host-resolver-rules=MAP ${REMOTE_HOST} 127.0.0.1`,
      // The microphone needs a secure origin; the remote name is plain HTTP in this test.
      `--unsafely-treat-insecure-origin-as-secure=${remoteOrigin}`,
    ],
  })
})

after(async () => {
  await browser?.close()
  await server?.stop()
  if (workDir) await rm(workDir, { recursive: true, force: true })
})

/** A page of the built UI in its own context (own local storage), counting token requests. */
async function enginePage(t, { locale = 'zh-CN', at = origin, offlineFlag = false } = {}) {
  const context = await browser.newContext({ locale })
  // The web view's offline flag alone, with the network itself still there (WebKitGTK on a
  // laptop whose Wi-Fi is off, reaching a server on the same computer).
  if (offlineFlag) await context.addInitScript(() => Object.defineProperty(Navigator.prototype, 'onLine', { get: () => false }))
  t.after(() => context.close())
  const page = await context.newPage()
  const tokenRequests = []
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === TOKEN_PATH) tokenRequests.push(request.method())
  })
  await page.goto(`${at}/login`)
  await page.waitForFunction(() => typeof window.ZyEngine === 'function')
  return { page, tokenRequests }
}

/**
 * Creates an engine in the page whose callbacks write to window.engineLog; recorderBlob
 * pieces are kept as Base64 so the test can compare them with what reached the socket.
 */
function createEngine(page, { coreType = {}, name = 'engine', domain = origin } = {}) {
  return page.evaluate(
    ({ origin, app, coreType, name }) => {
      window.engineLog ??= []
      const log = (callback) =>
        (...args) =>
          window.engineLog.push({ engine: name, callback, args, at: performance.now() })
      const callbacks = Object.fromEntries(
        [
          'micAllowCallback',
          'micForbidCallback',
          'engineFirstInitDone',
          'engineFirstInitFail',
          'getStarted',
          'engineBackResultDone',
          'engineBackResultWarning',
          'engineBackResultError',
          'noNetwork',
        ].map((callback) => [callback, log(callback)]),
      )
      callbacks.getRealtimeResult = () => {}
      callbacks.micVolumeCallback = () => {}
      callbacks.recorderBlob = (piece) => {
        const entry = { engine: name, callback: 'recorderBlob', args: [], at: performance.now() }
        window.engineLog.push(entry)
        entry.ready = piece.arrayBuffer().then((buffer) => {
          let text = ''
          for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte)
          entry.args = [btoa(text)]
        })
      }
      window[name] = window.ZyEngine({
        domain: origin,
        appId: app.appId,
        appSecret: app.appSecret,
        deviceId: '',
        groupId: '',
        log: false,
        coreType: { langType: 'zh-cmn-Hans-CN', sampleRate: 16000, format: 'pcm', scale: 100, ...coreType },
        params: { mode: '', refText: '' },
        ...callbacks,
      })
    },
    { origin: domain, app: speechApp, coreType, name },
  )
}

const call = (page, name, operation, params) =>
  page.evaluate(({ name, operation, params }) => window[name][operation](params), { name, operation, params })

async function logOf(page) {
  await page.evaluate(() => Promise.all((window.engineLog ?? []).map((entry) => entry.ready)))
  return page.evaluate(() => (window.engineLog ?? []).map(({ engine, callback, args, at }) => ({ engine, callback, args, at })))
}

/** Resolves with the first log entry of one of the callbacks. */
async function waitForCallback(page, callbacks, timeout = 30_000) {
  await page.waitForFunction(
    (names) => (window.engineLog ?? []).some((entry) => names.includes(entry.callback)),
    callbacks,
    { timeout },
  )
  return (await logOf(page)).find((entry) => callbacks.includes(entry.callback))
}

const storedToken = (page) =>
  page.evaluate(() => ({
    appId: localStorage.getItem('appId_zy'),
    token: localStorage.getItem('token_zy'),
    expireTime: localStorage.getItem('expireTime_zy'),
  }))

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

describe('an answer read into the microphone', () => {
  test('reaches the service in capture order, queued until it starts, and is scored per character', async (t) => {
    const { page, tokenRequests } = await enginePage(t)
    // Between the page and the server: every frame is recorded, and the service's
    // "EvaluationStarted" is held back so that the first pieces must wait in the queue.
    const wire = { url: '', frames: [], startedReleasedAt: 0 }
    await page.routeWebSocket(/\/soe\//, (ws) => {
      wire.url = ws.url()
      const service = ws.connectToServer()
      ws.onMessage((message) => {
        wire.frames.push({ message, at: Date.now() })
        service.send(message)
      })
      service.onMessage((message) => {
        if (typeof message === 'string' && message.includes('"EvaluationStarted"')) {
          setTimeout(() => {
            wire.startedReleasedAt = Date.now()
            ws.send(message)
          }, 1500)
        } else {
          ws.send(message)
        }
      })
    })

    // Started at once, while the first token request is still under way.
    await createEngine(page)
    await call(page, 'engine', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    await waitForCallback(page, ['getStarted', 'engineBackResultError'])
    await sleep(SPEAKING_MS)
    await call(page, 'engine', 'stopRecord')
    const done = await waitForCallback(page, ['engineBackResultDone', 'engineBackResultError'])
    assert.equal(done.callback, 'engineBackResultDone', JSON.stringify(done.args))

    const stored = await storedToken(page)
    assert.deepEqual(tokenRequests, ['POST'])
    assert.ok(stored.token, 'no token was stored')
    assert.equal(new URL(wire.url).searchParams.get('Authorization'), stored.token)
    assert.match(wire.url, /\/soe\/zh-cmn-Hans-CN\/chapter\/v2\/ws\?Authorization=[^&]+&sdk=h5&version=2\.0\.0\.13&os=/)

    const texts = wire.frames.filter((frame) => typeof frame.message === 'string').map((frame) => JSON.parse(frame.message))
    assert.deepEqual(
      texts.map((message) => message.header.name),
      ['StartEvaluation', 'StopEvaluation'],
    )
    assert.deepEqual(texts[0].payload.params, { mode: 'chapter', refText: REF_TEXT })
    assert.equal(texts[0].payload.connectTimeout, 15)
    assert.equal(texts[0].payload.format, 'pcm')
    const stopIndex = wire.frames.findIndex(
      (frame) => typeof frame.message === 'string' && frame.message.includes('"StopEvaluation"'),
    )
    const audio = wire.frames.filter((frame) => typeof frame.message !== 'string')
    assert.ok(
      audio.every((frame) => frame.at >= wire.startedReleasedAt),
      'audio was sent before the service started',
    )
    assert.ok(
      wire.frames.slice(stopIndex + 1).every((frame) => typeof frame.message === 'string'),
      'audio was sent after the stop message',
    )

    const log = await logOf(page)
    const pieces = log.filter((entry) => entry.callback === 'recorderBlob')
    const started = log.find((entry) => entry.callback === 'getStarted')
    assert.deepEqual(started.args, ['EvaluationStarted'])
    const queued = pieces.filter((piece) => piece.at < started.at)
    assert.ok(queued.length >= 2, `only ${queued.length} pieces were captured before the start`)
    // Every piece the screen got went out as one frame, in the same order, and nothing else did.
    assert.deepEqual(
      audio.map((frame) => Buffer.from(frame.message).toString('base64')),
      pieces.map((piece) => piece.args[0]),
    )
    const seconds = pieces.reduce((total, piece) => total + Buffer.from(piece.args[0], 'base64').length, 0) / 32000
    assert.ok(seconds > 4 && seconds < 8, `${seconds} s of audio were sent`)

    const result = done.args[0]
    const characters = result.words.flat()
    assert.deepEqual(
      characters.map((character) => character.text),
      REF_CHARACTERS,
    )
    const levels = characters.map((character) => character.confidence_level)
    assert.ok(
      levels.every((level) => [1, 2, 3].includes(level)),
      `some characters were not read: ${levels}`,
    )
    assert.ok(levels.filter((level) => level === 1).length >= 8, `levels: ${levels}`)
    const kept = await fetch(result.audioUrl)
    assert.equal(kept.status, 200)
  })
})

describe('token', () => {
  test('a cached token is reused, an expired or empty one is refreshed', async (t) => {
    const { page, tokenRequests } = await enginePage(t)
    await createEngine(page, { name: 'first' })
    await waitForCallback(page, ['engineFirstInitDone'])
    const issued = await storedToken(page)
    assert.equal(issued.appId, speechApp.appId)
    assert.ok(Number(issued.expireTime) > Date.now() / 1000)
    assert.equal(tokenRequests.length, 1)

    const cases = [
      { name: 'valid', expireTime: issued.expireTime, requests: 0 },
      { name: 'expired', expireTime: String(Math.floor(Date.now() / 1000) - 1), requests: 1 },
      { name: 'empty', expireTime: '', requests: 1 },
    ]
    for (const { name, expireTime, requests } of cases) {
      const before = tokenRequests.length
      await page.evaluate(
        ({ token, expireTime }) => {
          localStorage.setItem('token_zy', token)
          localStorage.setItem('expireTime_zy', expireTime)
          window.engineLog = []
        },
        { token: issued.token, expireTime },
      )
      await createEngine(page, { name })
      await waitForCallback(page, ['engineFirstInitDone', 'engineFirstInitFail'])
      await sleep(200)
      assert.equal(tokenRequests.length - before, requests, `${name}: token requests`)
      const now = await storedToken(page)
      if (requests === 0) assert.equal(now.token, issued.token)
      // The service grants one token per signed request: asked again within the same second, it
      // may answer the same token, with its own expiry.
      else assert.ok(now.token && Number(now.expireTime) > Date.now() / 1000, `${name}: not refreshed`)
    }
  })

  test('"11004" from the service is reported and brings a new token that works', async (t) => {
    const { page, tokenRequests } = await enginePage(t)
    await page.evaluate(
      ({ appId }) => {
        localStorage.setItem('appId_zy', appId)
        localStorage.setItem('token_zy', 'revoked-token')
        localStorage.setItem('expireTime_zy', String(Math.floor(Date.now() / 1000) + 3600))
      },
      { appId: speechApp.appId },
    )
    await createEngine(page)
    await call(page, 'engine', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    const error = await waitForCallback(page, ['engineBackResultError', 'getStarted'])
    assert.deepEqual(error.args, ['11004', '令牌无效或已过期'])
    await page.waitForFunction(() => localStorage.getItem('token_zy') !== 'revoked-token')
    assert.deepEqual(tokenRequests, ['POST'])

    await page.evaluate(() => (window.engineLog = []))
    await call(page, 'engine', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    const again = await waitForCallback(page, ['getStarted', 'engineBackResultError'])
    assert.equal(again.callback, 'getStarted', JSON.stringify(again.args))
    await call(page, 'engine', 'cancelRecord')
  })
})

describe('time-outs and error texts', () => {
  // A stand-in that accepts the socket and never answers.
  const silentService = (ws) => ws.onMessage(() => {})
  // The real service with its final answers lost on the way back.
  const lostResult = (ws) => {
    const service = ws.connectToServer()
    service.onMessage((message) => {
      if (!/"Evaluation(Result|Completed)"/.test(String(message))) ws.send(message)
    })
  }

  const cases = [
    { name: 'no start: 23110 ending in "1"', locale: 'zh-CN', route: silentService, stop: false, text: '连接超时1' },
    { name: 'no end after stop: 23110 ending in "3"', locale: 'zh-CN', route: lostResult, stop: true, text: '连接超时3' },
    { name: 'no start in English', locale: 'en-US', route: silentService, stop: false, text: 'Connection timeout 1' },
  ]
  for (const { name, locale, route, stop, text } of cases) {
    test(name, async (t) => {
      const { page } = await enginePage(t, { locale })
      await page.routeWebSocket(/\/soe\//, route)
      // The engine waits 2 s longer than the configured time-outs.
      await createEngine(page, { coreType: { connectTimeout: 1, responseTimeout: 1 } })
      await call(page, 'engine', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
      await waitForCallback(page, ['micAllowCallback'])
      let waitFrom = Date.now()
      if (stop) {
        await waitForCallback(page, ['getStarted'])
        await sleep(1000)
        waitFrom = Date.now()
        await call(page, 'engine', 'stopRecord')
      }
      const error = await waitForCallback(page, ['engineBackResultError', 'engineBackResultDone'])
      assert.deepEqual(error.args, [23110, text])
      assert.ok(Date.now() - waitFrom >= 2500, 'gave up before its time-out')
    })
  }

  const missing = [
    { locale: 'zh-CN', coreType: { langType: '' }, params: { mode: 'chapter', refText: REF_TEXT }, text: 'langType参数缺失' },
    { locale: 'en-US', coreType: { langType: '' }, params: { mode: 'chapter', refText: REF_TEXT }, text: 'langType parameter missing' },
    { locale: 'en-US', coreType: {}, params: { mode: '', refText: '' }, text: 'mode parameter missing' },
  ]
  for (const { locale, coreType, params, text } of missing) {
    test(`an empty setting in ${locale}: "${text}"`, async (t) => {
      const { page } = await enginePage(t, { locale })
      let sockets = 0
      await page.routeWebSocket(/\/soe\//, (ws) => {
        sockets++
        ws.connectToServer()
      })
      await createEngine(page, { coreType })
      await call(page, 'engine', 'startRecord', params)
      const error = await waitForCallback(page, ['engineBackResultError'])
      assert.deepEqual(error.args, ['23121', text])
      assert.equal(sockets, 0)
    })
  }
})

describe('network', () => {
  test('an offline web view makes the engine of a remote service unusable until the network is back, and going offline stops the microphone', async (t) => {
    const { page, tokenRequests } = await enginePage(t, { at: remoteOrigin })
    await page.context().setOffline(true)
    await createEngine(page, { name: 'offline', domain: remoteOrigin })
    await call(page, 'offline', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    let log = await logOf(page)
    assert.deepEqual(
      log.map((entry) => entry.callback),
      ['noNetwork', 'noNetwork'],
    )
    assert.equal(tokenRequests.length, 0)

    // Back online, the same engine records.
    await page.context().setOffline(false)
    await call(page, 'offline', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    await waitForCallback(page, ['getStarted'])
    await call(page, 'offline', 'cancelRecord')

    await page.evaluate(() => (window.engineLog = []))
    await createEngine(page, { name: 'online', domain: remoteOrigin })
    await call(page, 'online', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    await waitForCallback(page, ['getStarted'])
    await page.context().setOffline(true)
    await waitForCallback(page, ['noNetwork'])
    const piecesAt = async () => (await logOf(page)).filter((entry) => entry.callback === 'recorderBlob').length
    const counted = await piecesAt()
    await sleep(1000)
    assert.equal(await piecesAt(), counted, 'the microphone kept sending after going offline')
    await call(page, 'online', 'destroyEngine')
  })

  test('a service on this computer records and answers while the web view says it is offline', async (t) => {
    const { page } = await enginePage(t, { offlineFlag: true })
    await createEngine(page)
    await call(page, 'engine', 'startRecord', { mode: 'chapter', refText: REF_TEXT })
    await waitForCallback(page, ['getStarted'])
    // A Wi-Fi drop mid-answer: the local service is still there, so the answer goes on.
    await page.evaluate(() => window.dispatchEvent(new Event('offline')))
    const piecesAt = async () => (await logOf(page)).filter((entry) => entry.callback === 'recorderBlob').length
    const counted = await piecesAt()
    await sleep(1000)
    assert.ok((await piecesAt()) > counted, 'the microphone stopped when the web view went offline')
    await call(page, 'engine', 'stopRecord')
    await waitForCallback(page, ['engineBackResultDone', 'engineBackResultError'])
    assert.ok(!(await logOf(page)).some((entry) => entry.callback === 'noNetwork'), 'the engine reported no network')
  })
})

describe('instruction prompts', () => {
  test('are served at /music/ with their lengths', async (t) => {
    const { page } = await enginePage(t)
    const expected = {
      'testplay.mp3': 12.5,
      'SingleSyllable.mp3': 12,
      'MultiSyllable.mp3': 12.5,
      'ReadEssay.mp3': 9,
      'TopicSpeaking.mp3': 61,
    }
    for (const [file, seconds] of Object.entries(expected)) {
      const duration = await page.evaluate(
        (src) =>
          new Promise((resolve, reject) => {
            const audio = new Audio(src)
            audio.onloadedmetadata = () => resolve(audio.duration)
            audio.onerror = () => reject(new Error(`${src}: ${audio.error?.message}`))
          }),
        `/music/${file}`,
      )
      assert.ok(Math.abs(duration - seconds) < 0.3, `${file} lasts ${duration} s`)
    }
  })
})
