// The shapes that pass between the screens and the speech engine script.

/** Evaluation settings sent as they are in every start message. */
export interface CoreType {
  langType: string
  sampleRate: number
  looseness?: number
  scale?: number
  ratio?: number
  audioUrl?: boolean
  realtime?: boolean
  maxPrefixSilence?: number
  maxSuffixSilence?: number
  maxPrefixSilenceMs?: number
  maxSuffixSilenceMs?: number
  connti?: number
  mini?: number
  precision?: string
  pauseInterval?: number
  clientData?: string
  userId?: string
  format: string
  /** Seconds; 15 when absent or empty. */
  connectTimeout?: number | string | null
  /** Seconds; 15 when absent or empty. */
  responseTimeout?: number | string | null
}

export interface EvaluationParams {
  /** "chapter": read the reference text; "freedom": free speech. */
  mode: string
  refText: string
  /** Ask for phoneme-level detail (the practice screens). */
  phonemes?: boolean
}

/** What the service answers for an evaluation; the engine reads none of it itself. */
export type EvaluationPayload = Record<string, unknown>

export interface EngineCallbacks {
  micAllowCallback(): void
  /** "13000:…" when the learner refused the microphone, "13002:…" for any other failure. */
  micForbidCallback(reason: string): void
  engineFirstInitDone(): void
  engineFirstInitFail(status: unknown, message: unknown): void
  getStarted(name: 'EvaluationStarted'): void
  getRealtimeResult(payload: EvaluationPayload): void
  engineBackResultDone(payload: EvaluationPayload): void
  engineBackResultWarning(status: string, text: string): void
  engineBackResultError(status: string | number, text: string): void
  noNetwork(): void
  /** 0 to 100. */
  micVolumeCallback(level: number): void
  /** One encoded piece of raw 16 kHz 16-bit mono PCM, in capture order. */
  recorderBlob(piece: Blob): void
}

export interface EngineConfig {
  /** Service address ("https://host", "http://127.0.0.1:18080") or a bare host (https/wss). */
  domain: string
  appId: string
  appSecret: string
  deviceId: string
  groupId: string
  log: boolean
  coreType: CoreType
}

export type EngineOptions = EngineConfig & { params: EvaluationParams } & Partial<EngineCallbacks>

export interface EngineOperations {
  startRecord(params: EvaluationParams): void
  stopRecord(): void
  cancelRecord(): void
  destroyEngine(): void
}

export type SpeechEngine = EngineOptions & EngineOperations

export type ZyEngineFactory = (options: EngineOptions) => SpeechEngine

declare global {
  interface Window {
    /** Defined by /sdk/soeEngine.min.js, which the page loads before the application. */
    ZyEngine?: ZyEngineFactory
  }
}
