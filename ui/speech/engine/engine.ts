// The speech engine: obtains the service's token, captures the microphone through the
// recorder library, streams 16 kHz 16-bit PCM over the service's socket and reports the
// service's answers through the screen's callbacks.

import { AudioSender } from './audioSender'
import { errorTextsFor } from './errorTexts'
import { recorderLibrary, type CapturedBuffers, type RecorderInstance } from './recorderLibrary'
import { cachedToken, requestToken, storeToken } from './tokenRequest'
import type { EngineCallbacks, EngineOptions, EvaluationParams, SpeechEngine } from './types'

const SDK_VERSION = '2.0.0.13'
const DEFAULT_TIMEOUT_SECONDS = 15
/** Added to the configured time-outs before the engine gives up waiting. */
const TIMER_MARGIN_SECONDS = 2
const TOKEN_REFRESH_STATUSES = new Set(['11002', '11004', '11018', '11019'])
const START_FIELDS = [
  'langType',
  'sampleRate',
  'looseness',
  'connectTimeout',
  'responseTimeout',
  'scale',
  'ratio',
  'audioUrl',
  'realtime',
  'maxPrefixSilence',
  'maxSuffixSilence',
  'maxPrefixSilenceMs',
  'maxSuffixSilenceMs',
  'connti',
  'mini',
  'precision',
  'pauseInterval',
  'clientData',
  'userId',
  'format',
] as const

const DEFAULT_CALLBACKS: EngineCallbacks = {
  micAllowCallback: () => console.log('✅ 麦克风权限已获取'),
  micForbidCallback: (reason) => console.error('❌ 麦克风权限被拒绝:', reason),
  engineFirstInitDone: () => console.log('✅ 智言引擎初始化成功'),
  engineFirstInitFail: (status, message) => console.error('❌ 引擎初始化失败:', status, message),
  getStarted: (name) => console.log('📊 开始评测:', name),
  getRealtimeResult: (payload) => console.log('📡 实时评测结果:', payload),
  engineBackResultDone: (payload) => console.log('✅ 评测完成:', payload),
  engineBackResultWarning: (status, text) => console.warn('⚠️ 评测警告:', status, text),
  engineBackResultError: (status, text) => console.error('❌ 评测错误:', status, text),
  noNetwork: () => console.error('❌ 无网络连接'),
  micVolumeCallback: (level) => console.log('🎤 录音音量:', level),
  recorderBlob: (piece) => console.log('📁 录音数据:', piece),
}

/** Placeholder of the vendor's own service, used only when no address is configured. */
export const DEFAULT_SERVICE_ADDRESS = import.meta.env.VITE_SPEECH_HOST || 'http://127.0.0.1:18080'

/** "https://host" → https and wss; "http://host" → http and ws; a bare host → https and wss. */
export function serviceBases(domain: string): { http: string; socket: string } {
  const address = (domain.trim() || DEFAULT_SERVICE_ADDRESS).replace(/\/+$/, '')
  const plain = /^http:\/\//i.exec(address)
  const host = address.replace(/^(https?|wss?):\/\//i, '')
  const secure = !plain && !/^ws:\/\//i.test(address)
  return secure ? { http: `https://${host}`, socket: `wss://${host}` } : { http: `http://${host}`, socket: `ws://${host}` }
}

/**
 * Whether the web view's offline flag says anything about the service. A service on this computer
 * or the local network answers without the internet: a laptop with its Wi-Fi off still reaches the
 * local server, so only a remote service is taken for unreachable when the page reports offline.
 */
export function offlineFlagApplies(serviceHttpBase: string): boolean {
  let host: string
  try {
    host = new URL(serviceHttpBase).hostname.replace(/^\[|\]$/g, '').toLowerCase()
  } catch {
    return true
  }
  if (host === 'localhost' || host.endsWith('.localhost') || host === '::1' || host.endsWith('.local')) return false
  const parts = host.split('.').map(Number)
  if (parts.length !== 4 || parts.some((part) => !Number.isInteger(part) || part < 0 || part > 255)) return true
  const [a, b] = parts as [number, number, number, number]
  const local = a === 127 || a === 10 || (a === 192 && b === 168) || (a === 172 && b >= 16 && b <= 31) || (a === 169 && b === 254)
  return !local
}

/** The operating system as the service's statistics name it, from the browser's identification. */
export function operatingSystemName(userAgent: string): string {
  const android = /Android\s+([\d.]+)/i.exec(userAgent)
  if (android) return `Android ${android[1]}`
  const ios = /(?:iPhone|iPad|iPod).*?OS\s+([\d_]+)/i.exec(userAgent)
  if (ios) return `ios ${ios[1]!.replace(/_/g, '.')}`
  const windows = /Windows NT\s+([\d.]+)/i.exec(userAgent)
  if (windows) return `windows ${windows[1]}`
  const mac = /Mac OS X\s+([\d_.]+)/i.exec(userAgent)
  if (mac) return `macos ${mac[1]!.replace(/_/g, '.')}`
  return /Linux/i.test(userAgent) ? 'linux' : ''
}

function timeoutSeconds(value: unknown): number {
  const seconds = typeof value === 'string' ? Number(value.trim() || NaN) : Number(value ?? NaN)
  return Number.isFinite(seconds) && seconds >= 0 ? seconds : DEFAULT_TIMEOUT_SECONDS
}

function isEmpty(value: unknown): boolean {
  return value === undefined || value === null || value === ''
}

export function createEngine(options: EngineOptions): SpeechEngine {
  const engine = options as SpeechEngine
  const coreType = engine.coreType
  for (const key of ['connectTimeout', 'responseTimeout'] as const) {
    if (isEmpty(coreType[key])) coreType[key] = DEFAULT_TIMEOUT_SECONDS
  }
  const bases = serviceBases(engine.domain ?? '')
  const texts = errorTextsFor(typeof navigator === 'undefined' ? 'zh' : navigator.language)
  const diagnose = (...args: unknown[]) => {
    if (engine.log) console.log('[ZyEngine]', ...args)
  }

  let destroyed = false
  /** Calls the screen's callback, or the default console line; nothing once destroyed. */
  function report<K extends keyof EngineCallbacks>(name: K, ...args: Parameters<EngineCallbacks[K]>): void {
    if (destroyed) return
    const callback = (engine[name] ?? DEFAULT_CALLBACKS[name]) as (...values: unknown[]) => void
    try {
      callback(...args)
    } catch (error) {
      console.error(`❌ ${name} 回调出错:`, error)
    }
  }

  // ---- token ----
  let token = ''
  let tokenRequest: Promise<void> | null = null

  function fetchToken(): Promise<void> {
    tokenRequest ??= requestToken(bases.http, engine.appId, engine.appSecret)
      .then((answer) => {
        if (answer.kind === 'issued') {
          token = answer.token.token
          storeToken(engine.appId, answer.token)
          report('engineFirstInitDone')
        } else if (answer.kind === 'refused') {
          report('engineFirstInitFail', answer.status, answer.message)
        } else {
          diagnose('令牌请求失败:', answer.reason)
        }
      })
      .finally(() => {
        tokenRequest = null
      })
    return tokenRequest
  }

  /** A token to connect with: the one in hand, one being fetched, another engine's, or a new one. */
  async function usableToken(): Promise<string> {
    if (tokenRequest) await tokenRequest
    if (token) return token
    const shared = cachedToken(engine.appId)
    if (shared) return (token = shared)
    await fetchToken()
    return token
  }

  // ---- session state ----
  let recorder: RecorderInstance | null = null
  let buffersInHand: { buffers: CapturedBuffers; sampleRate: number } | null = null
  let socket: WebSocket | null = null
  let connected = false
  let started = false
  let stopPending = false
  let queue: ArrayBuffer[] = []
  let connectTimer: ReturnType<typeof setTimeout> | undefined
  let stopTimer: ReturnType<typeof setTimeout> | undefined
  /** Counts recordings, so that a late microphone, token or socket event of an old one is ignored. */
  let attempt = 0
  let opening = false
  let usable = true
  /** The page reports offline and the service is not one that answers without the internet. */
  const pageOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false && offlineFlagApplies(bases.http)

  const library = recorderLibrary()
  const sender = library
    ? new AudioSender({
        library,
        format: coreType.format || 'pcm',
        deliver: deliverPiece,
        idle: sendStopWhenReady,
        log: diagnose,
      })
    : null

  function clearTimers(): void {
    clearTimeout(connectTimer)
    clearTimeout(stopTimer)
    connectTimer = stopTimer = undefined
  }

  function closeMicrophone(): void {
    const open = recorder
    recorder = null
    buffersInHand = null
    if (open) {
      try {
        open.close()
      } catch (error) {
        diagnose('关闭麦克风出错:', error)
      }
    }
  }

  function closeSocket(): void {
    const open = socket
    socket = null
    connected = false
    if (open && open.readyState <= WebSocket.OPEN) open.close()
  }

  function endEvaluation(): void {
    queue = []
    started = false
    stopPending = false
  }

  function deliverPiece(piece: ArrayBuffer): void {
    report('recorderBlob', new Blob([piece], { type: 'audio/pcm' }))
    if (socket && connected && started) socket.send(piece)
    else queue.push(piece)
    sendStopWhenReady()
  }

  /** The stop message goes out once the service has started and every piece is on its way. */
  function sendStopWhenReady(): void {
    if (!stopPending || !socket || !connected || !started || sender?.busy) return
    stopPending = false
    socket.send(JSON.stringify({ header: { namespace: 'SpeechEvaluator', name: 'StopEvaluation' } }))
  }

  function failConnection(suffix: '1' | '2' | '3'): void {
    clearTimers()
    closeMicrophone()
    closeSocket()
    endEvaluation()
    report('engineBackResultError', 23110, texts[23110] + suffix)
  }

  function startMessage(params: EvaluationParams): string {
    const payload: Record<string, unknown> = {}
    for (const field of START_FIELDS) {
      const value = coreType[field]
      if (value !== undefined && value !== null) payload[field] = value
    }
    payload.params = params
    return JSON.stringify({ header: { namespace: 'SpeechEvaluator', name: 'StartEvaluation' }, payload })
  }

  function handleMessage(text: string): void {
    let message: { header?: { name?: string; status?: string; statusText?: string }; payload?: unknown }
    try {
      message = JSON.parse(text)
    } catch {
      diagnose('无法解析的消息:', text)
      return
    }
    const header = message.header ?? {}
    const payload = (message.payload ?? {}) as Record<string, unknown>
    const status = String(header.status ?? '')
    const statusText = String(header.statusText ?? '')
    switch (header.name) {
      case 'EvaluationStarted':
        clearTimeout(connectTimer)
        connectTimer = undefined
        for (const piece of queue) socket?.send(piece)
        queue = []
        started = true
        report('getStarted', 'EvaluationStarted')
        sendStopWhenReady()
        break
      case 'EvaluationRealtimeResult':
        report('getRealtimeResult', payload)
        break
      case 'EvaluationResult':
        report('engineBackResultDone', payload)
        break
      case 'EvaluationWarning':
        clearTimers()
        report('engineBackResultWarning', status, statusText)
        break
      case 'EvaluationError':
        clearTimers()
        // The service ends the session; the microphone has nowhere to send to.
        closeMicrophone()
        closeSocket()
        endEvaluation()
        if (TOKEN_REFRESH_STATUSES.has(status)) {
          token = ''
          void fetchToken()
        }
        report('engineBackResultError', status, statusText)
        break
      case 'EvaluationCompleted':
        closeMicrophone()
        closeSocket()
        endEvaluation()
        clearTimeout(stopTimer)
        stopTimer = undefined
        break
      default:
        diagnose('未知消息:', header.name)
    }
  }

  async function connect(params: EvaluationParams, recording: number): Promise<void> {
    for (const [name, value] of [
      ['langType', coreType.langType],
      ['mode', params.mode],
    ] as const) {
      if (!value) {
        closeMicrophone()
        report('engineBackResultError', '23121', name + texts[23121])
        return
      }
    }
    const accessToken = await usableToken()
    if (recording !== attempt || destroyed) return
    if (!accessToken) {
      diagnose('没有可用的令牌，不能连接评测服务')
      failConnection('2')
      return
    }
    const os = operatingSystemName(typeof navigator === 'undefined' ? '' : navigator.userAgent)
    const url =
      `${bases.socket}/soe/${coreType.langType}/${params.mode}/v2/ws` +
      `?Authorization=${encodeURIComponent(accessToken)}&sdk=h5&version=${SDK_VERSION}` +
      `&os=${encodeURIComponent(os)}&deviceId=`
    let opened: WebSocket
    try {
      opened = new WebSocket(url)
    } catch (error) {
      diagnose('无法打开评测连接:', error)
      failConnection('2')
      return
    }
    socket = opened
    opened.binaryType = 'arraybuffer'
    const current = () => socket === opened && !destroyed
    opened.onopen = () => {
      if (!current()) return
      connected = true
      connectTimer = setTimeout(() => {
        if (current()) failConnection('1')
      }, (timeoutSeconds(coreType.connectTimeout) + TIMER_MARGIN_SECONDS) * 1000)
      opened.send(startMessage(params))
    }
    opened.onmessage = (event) => {
      if (current() && typeof event.data === 'string') handleMessage(event.data)
    }
    opened.onerror = () => {
      if (current()) failConnection('2')
    }
    opened.onclose = () => {
      if (socket !== opened) return
      socket = null
      connected = false
    }
  }

  // ---- operations ----
  function startRecord(params: EvaluationParams): void {
    clearTimers()
    if (destroyed) return
    // An engine made while offline is usable once the network is back.
    if (!usable && !pageOffline()) usable = true
    if (!usable) {
      report('noNetwork')
      return
    }
    if (connected || opening || (socket && socket.readyState === WebSocket.CONNECTING)) return
    closeMicrophone()
    closeSocket()
    endEvaluation()
    engine.params = params
    const recording = ++attempt
    if (!library || !sender) {
      report('micForbidCallback', `13002:${texts[13002]}`)
      return
    }
    const constraints: MediaTrackConstraints = { echoCancellation: true, noiseSuppression: true, autoGainControl: true }
    if (engine.deviceId) constraints.deviceId = { exact: engine.deviceId }
    if (engine.groupId) constraints.groupId = engine.groupId
    const capture = library({
      type: 'unknown',
      sampleRate: 16000,
      bitRate: 16,
      audioTrackSet: constraints,
      onProcess: (buffers, powerLevel, _duration, sampleRate) => {
        if (recorder !== capture) return
        buffersInHand = { buffers, sampleRate }
        report('micVolumeCallback', powerLevel)
        sender.onBlock(buffers, sampleRate)
      },
    })
    if (!engine.log) capture.CLog = () => {}
    opening = true
    capture.open(
      () => {
        opening = false
        if (recording !== attempt || destroyed) {
          capture.close()
          return
        }
        recorder = capture
        capture.start()
        sender.reset()
        report('micAllowCallback')
        void connect(params, recording)
      },
      (message, refused) => {
        opening = false
        if (recording !== attempt) return
        diagnose('打开麦克风失败:', message)
        report('micForbidCallback', refused ? `13000:${texts[13000]}` : `13002:${texts[13002]}`)
      },
    )
  }

  function stopRecord(): void {
    if (destroyed) return
    clearTimers()
    stopTimer = setTimeout(
      () => {
        queue = []
        connected = false
        closeSocket()
        endEvaluation()
        report('engineBackResultError', 23110, texts[23110] + '3')
      },
      (timeoutSeconds(coreType.responseTimeout) + TIMER_MARGIN_SECONDS) * 1000,
    )
    const last = buffersInHand
    if (last && sender) sender.flush(last.buffers, last.sampleRate)
    closeMicrophone()
    stopPending = true
    sendStopWhenReady()
  }

  function cancelRecord(): void {
    attempt++
    opening = false
    clearTimers()
    closeMicrophone()
    closeSocket()
    endEvaluation()
    sender?.reset()
  }

  function destroyEngine(): void {
    cancelRecord()
    destroyed = true
    window.removeEventListener('offline', onOffline)
  }

  function onOffline(): void {
    report('noNetwork')
    closeMicrophone()
  }

  Object.assign(engine, { startRecord, stopRecord, cancelRecord, destroyEngine })

  if (offlineFlagApplies(bases.http)) window.addEventListener('offline', onOffline)
  if (pageOffline()) {
    usable = false
    report('noNetwork')
    return engine
  }

  const shared = cachedToken(engine.appId)
  if (shared) {
    token = shared
    report('engineFirstInitDone')
  } else {
    void fetchToken()
  }
  return engine
}
