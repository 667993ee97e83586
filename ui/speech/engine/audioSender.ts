// Turns captured microphone blocks into pieces of 16 kHz 16-bit PCM of at least 300 ms,
// encoded by the recorder library, and hands them on in capture order.

import type { CapturedBuffers, RecorderLibrary, ResampleState } from './recorderLibrary'

export const SEND_INTERVAL_MS = 300
export const TARGET_RATE = 16000
/** Encodings allowed at once; a block arriving beyond that is dropped, so a slow machine sheds load. */
const MAX_ENCODING = 2

export interface AudioSenderOptions {
  library: RecorderLibrary
  /** Encoder type, as in coreType.format ("pcm"). */
  format: string
  deliver: (piece: ArrayBuffer) => void
  /** Called whenever the last running encoding ends. */
  idle: () => void
  log: (...args: unknown[]) => void
  now?: () => number
}

export class AudioSender {
  private lastSendAt = -Infinity
  private resampled: ResampleState | null = null
  private encoding = 0
  private nextNumber = 0
  private nextToDeliver = 0
  /** Encoded pieces waiting for an earlier one; null marks a piece whose encoding failed. */
  private finished = new Map<number, ArrayBuffer | null>()
  private generation = 0

  constructor(private readonly options: AudioSenderOptions) {}

  /** Forgets everything of the previous recording, including pieces still being encoded. */
  reset(): void {
    this.generation++
    this.lastSendAt = -Infinity
    this.resampled = null
    this.encoding = 0
    this.nextNumber = 0
    this.nextToDeliver = 0
    this.finished.clear()
  }

  get busy(): boolean {
    return this.encoding > 0
  }

  /** The sending step, for every captured block. */
  onBlock(buffers: CapturedBuffers, sampleRate: number): void {
    const now = (this.options.now ?? performance.now.bind(performance))()
    if (now - this.lastSendAt < SEND_INTERVAL_MS) return
    this.lastSendAt = now
    if (this.encoding >= MAX_ENCODING) {
      this.options.log('⚠️ 编码积压，丢弃一段音频')
      // Skip the audio too, so that the next piece does not carry a stale stretch.
      this.resample(buffers, sampleRate)
      return
    }
    this.send(buffers, sampleRate)
  }

  /**
   * Sends what was captured since the last piece, however short and whatever is being
   * encoded: the end of an answer must reach the service and the full recording.
   */
  flush(buffers: CapturedBuffers, sampleRate: number): void {
    this.send(buffers, sampleRate)
  }

  private resample(buffers: CapturedBuffers, sampleRate: number): Int16Array {
    const state = this.options.library.SampleData(buffers, sampleRate, TARGET_RATE, this.resampled)
    this.resampled = state
    // Blocks before the resampler's position are never read again; let them go.
    for (let index = 0; index < (state.index ?? 0) && index < buffers.length; index++) buffers[index] = null
    return state.data
  }

  private send(buffers: CapturedBuffers, sampleRate: number): void {
    const samples = this.resample(buffers, sampleRate)
    if (samples.length === 0) return
    const number = this.nextNumber++
    const generation = this.generation
    this.encoding++
    const settle = (piece: ArrayBuffer | null) => {
      if (generation !== this.generation) return
      this.encoding--
      this.finished.set(number, piece)
      this.deliverInOrder()
      if (this.encoding === 0) this.options.idle()
    }
    try {
      const encoder = this.options.library({ type: this.options.format, sampleRate: TARGET_RATE, bitRate: 16 })
      // One encoder per piece: its per-file console lines would drown everything else.
      encoder.CLog = () => {}
      // Array buffers go out on the socket at once and in order; a Blob is read first.
      encoder.dataType = 'arraybuffer'
      encoder.mock(samples, TARGET_RATE).stop(
        (file) => settle(file instanceof ArrayBuffer ? file : null),
        (message) => {
          this.options.log('❌ 音频编码失败:', message)
          settle(null)
        },
      )
    } catch (error) {
      this.options.log('❌ 音频编码失败:', error)
      settle(null)
    }
  }

  private deliverInOrder(): void {
    while (this.finished.has(this.nextToDeliver)) {
      const piece = this.finished.get(this.nextToDeliver)
      this.finished.delete(this.nextToDeliver)
      this.nextToDeliver++
      if (piece) this.options.deliver(piece)
    }
  }
}
