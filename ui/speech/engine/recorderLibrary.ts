// The parts of the web-audio recorder library (recorder-core, loaded by the page as
// /static/recorder/recorder.min.js, which defines the global Recorder) that the engine uses.

/** Captured blocks since the recording began; entries already sent may be released as null. */
export type CapturedBuffers = (Int16Array | null)[]

export interface RecorderSettings {
  /** "unknown" for raw capture, or an encoder such as "pcm". */
  type: string
  sampleRate: number
  bitRate: number
  audioTrackSet?: MediaTrackConstraints
  /** A stream already open, recorded instead of opening the microphone again. */
  sourceStream?: MediaStream
  onProcess?: (
    buffers: CapturedBuffers,
    powerLevel: number,
    bufferDuration: number,
    bufferSampleRate: number,
  ) => void
}

export interface RecorderInstance {
  open(success: () => void, failure: (message: string, isUserNotAllow: boolean) => void): void
  start(): void
  close(done?: () => void): void
  mock(samples: Int16Array, sampleRate: number): RecorderInstance
  stop(success: (file: Blob | ArrayBuffer, durationMs: number) => void, failure: (message: string) => void): void
  CLog: (...args: unknown[]) => void
  /** What `stop` gives: "blob" (the default) or "arraybuffer". */
  dataType?: 'blob' | 'arraybuffer'
}

/** Where resampling left off, handed back for the next piece. */
export interface ResampleState {
  index?: number
  offset?: number
  data: Int16Array
  sampleRate: number
}

export interface RecorderLibrary {
  (settings: RecorderSettings): RecorderInstance
  SampleData(
    buffers: CapturedBuffers,
    fromRate: number,
    toRate: number,
    previous?: ResampleState | null,
  ): ResampleState
}

export function recorderLibrary(): RecorderLibrary | null {
  const found = (globalThis as { Recorder?: unknown }).Recorder
  return typeof found === 'function' ? (found as RecorderLibrary) : null
}
