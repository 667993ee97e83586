// The microphone level the exam screens show: the analyser's frequency bins
// averaged on every animation frame.

/** Samples per analysis window (128 frequency bins). */
export const ANALYSER_WINDOW = 256

/** 0 to 100: the mean bin value as a share of the largest possible one. */
export function levelOf(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0
  let sum = 0
  for (let i = 0; i < bins.length; i++) sum += bins[i] ?? 0
  return Math.min(100, Math.round((sum / bins.length / 255) * 100))
}

/** The line meter's colour in the frame's header. */
export function meterColour(level: number): string {
  if (level < 30) return '#67c23a'
  if (level < 60) return '#e6a23c'
  return '#f56c6c'
}

/** The side panel's colour: too quiet, right, too loud. */
export function panelColour(volume: number): string {
  if (volume < 30) return '#f56c6c'
  if (volume < 70) return '#67c23a'
  return '#e6a23c'
}

/** How many of the side panel's ten blocks are lit. */
export function litBlocks(volume: number): number {
  return Math.min(10, Math.max(0, Math.round(volume / 10)))
}

/**
 * Analyses a microphone stream and reports its level on every animation
 * frame. `stop` ends the loop and closes the analysis; the stream stays the
 * caller's to release.
 */
export class LevelMeter {
  private context: AudioContext | null = null
  private frame: number | null = null

  constructor(
    private readonly stream: MediaStream,
    private readonly onLevel: (level: number) => void,
  ) {}

  start(): void {
    const context = new AudioContext()
    this.context = context
    const analyser = context.createAnalyser()
    analyser.fftSize = ANALYSER_WINDOW
    context.createMediaStreamSource(this.stream).connect(analyser)
    const bins = new Uint8Array(analyser.frequencyBinCount)
    const loop = () => {
      analyser.getByteFrequencyData(bins)
      this.onLevel(levelOf(bins))
      this.frame = requestAnimationFrame(loop)
    }
    this.frame = requestAnimationFrame(loop)
  }

  stop(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame)
    this.frame = null
    const context = this.context
    this.context = null
    if (context && context.state !== 'closed') context.close().catch(() => {})
  }
}

/** Ends every track so the system's microphone indicator goes off. */
export function releaseStream(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop()
}
