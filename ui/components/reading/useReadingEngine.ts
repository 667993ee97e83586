// One speech engine per practice screen: made on the first recording, reused while the
// screen lives, destroyed when it closes. A cancelled recording's late result is
// swallowed, and nothing reaches a screen that has closed. One attempt, one result: no
// recording starts while the last one is still being scored, so that its result can only
// land on the attempt it was recorded for.

import { getCurrentInstance, onBeforeUnmount, readonly, ref } from 'vue'
import { toast } from '@core/app/toast'
import { createSpeechEngine, type EvaluationPayload, type SpeechEngine } from '@speech/speechEngine'

export const ENGINE_MISSING = '语音评测组件未加载，请重启客户端后重试'
export const ENGINE_INIT_FAILED = '语音评测初始化失败：'
export const START_FAILED = '录音启动失败，请重试'
export const STILL_SCORING = '上一次录音正在评分，请稍候'

export type EngineMode = 'chapter' | 'freedom'

export interface ReadingEngineOptions {
  /** The toast for a refused microphone, given the engine's reason. */
  micForbidden(reason: string): string
  /**
   * The final evaluation of a recording that was neither cancelled nor left behind. The
   * recording counts as scored once what this returns has settled.
   */
  onResult(payload: EvaluationPayload): void | Promise<unknown>
  /** After the service's error was toasted ("评测错误：…"): the screen ends its recording. */
  onServiceError?: () => void
}

/** The recording's address on the service: `audioUrl`, else `data.audioUrl`. */
export function recordingAddress(payload: EvaluationPayload | null | undefined): string {
  if (!payload) return ''
  const top = payload.audioUrl
  if (typeof top === 'string' && top.trim()) return top.trim()
  const data = payload.data
  const nested = typeof data === 'object' && data !== null ? (data as Record<string, unknown>).audioUrl : undefined
  return typeof nested === 'string' ? nested.trim() : ''
}

export function useReadingEngine(options: ReadingEngineOptions) {
  const volume = ref(0)
  /** A stopped recording whose result has not yet been handled by the screen. */
  const pending = ref(false)
  let engine: SpeechEngine | null = null
  /** Counts recordings, so that the handling of a dropped one cannot end a later one's wait. */
  let attempt = 0
  let cancelled = false
  let closed = false
  let recording = false

  function callbacks() {
    return {
      micForbidCallback: (reason: string) => toast.error(options.micForbidden(String(reason))),
      engineFirstInitFail: (_status: unknown, message: unknown) => toast.error(ENGINE_INIT_FAILED + String(message ?? '')),
      engineBackResultWarning: () => {},
      engineBackResultError: (_status: unknown, text: unknown) => {
        recording = false
        pending.value = false
        if (closed) return
        toast.error(`评测错误：${String(text ?? '')}`)
        options.onServiceError?.()
      },
      noNetwork: () => toast.error('网络连接异常'),
      micVolumeCallback: (level: number) => {
        volume.value = Math.min(100, Math.max(0, Math.round(Number(level) || 0)))
      },
      recorderBlob: () => {},
      engineBackResultDone: (payload: EvaluationPayload) => {
        if (closed) return
        if (cancelled) {
          cancelled = false
          return
        }
        const which = attempt
        const settle = () => {
          if (which === attempt) pending.value = false
        }
        try {
          Promise.resolve(options.onResult(payload))
            .catch((error: unknown) => console.error('评测结果处理失败:', error))
            .finally(settle)
        } catch (error) {
          settle()
          throw error
        }
      },
    }
  }

  /** The screen's engine, made now if needed; null (after a toast) when it cannot be. */
  function ensureEngine(): SpeechEngine | null {
    if (engine) return engine
    if (typeof window.ZyEngine !== 'function') {
      toast.error(ENGINE_MISSING)
      return null
    }
    try {
      engine = createSpeechEngine(callbacks())
      return engine
    } catch (error) {
      // The next recording tries again.
      toast.error(ENGINE_INIT_FAILED + (error instanceof Error ? error.message : String(error)))
      return null
    }
  }

  /** True (after a toast) while the last recording is still being scored. */
  function stillScoring(): boolean {
    if (pending.value) toast.warning(STILL_SCORING)
    return pending.value
  }

  /** Starts a recording scored against `refText`; false (after a toast) when it could not start. */
  function start(mode: EngineMode, refText: string): boolean {
    if (stillScoring()) return false
    const current = ensureEngine()
    if (!current) return false
    try {
      cancelled = false
      current.coreType.langType = 'zh-cmn-Hans-CN'
      current.params.mode = mode
      current.params.refText = refText
      current.startRecord(mode === 'freedom' ? { mode, phonemes: true, refText: '' } : { mode, refText, phonemes: true })
      attempt++
      recording = true
      return true
    } catch (error) {
      console.error('录音启动失败:', error)
      toast.error(START_FAILED)
      return false
    }
  }

  /** Ends the recording and asks for its evaluation. */
  function stop(): void {
    if (recording) pending.value = true
    recording = false
    try {
      engine?.stopRecord()
    } catch (error) {
      console.error('停止录音失败:', error)
    }
  }

  /** Drops the recording; a result that still comes for it is swallowed. */
  function cancel(): void {
    cancelled = true
    recording = false
    pending.value = false
    attempt++
    volume.value = 0
    if (!engine) return
    try {
      if (typeof engine.cancelRecord === 'function') engine.cancelRecord()
      else engine.stopRecord()
    } catch (error) {
      console.error('取消录音失败:', error)
    }
  }

  function dispose(): void {
    closed = true
    volume.value = 0
    pending.value = false
    attempt++
    const current = engine
    engine = null
    if (!current) return
    try {
      if (recording) current.stopRecord()
    } catch (error) {
      console.error('停止录音失败:', error)
    }
    recording = false
    try {
      if (typeof current.cancelRecord === 'function') current.cancelRecord()
      current.destroyEngine()
    } catch (error) {
      console.error('销毁评测引擎失败:', error)
    }
  }

  if (getCurrentInstance()) onBeforeUnmount(dispose)

  return {
    volume,
    pending: readonly(pending),
    ensureEngine,
    stillScoring,
    start,
    stop,
    cancel,
    dispose,
    isClosed: () => closed,
    hasEngine: () => engine !== null,
  }
}
