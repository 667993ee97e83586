// Plays one sound (the exam's instruction prompts) and reports its progress.

export type ProgressCallback = (currentTime: number, duration: number, remaining: number) => void

export class AudioPlayer {
  private audio: HTMLAudioElement | null = null
  private playing = false
  private duration = 0
  private readonly listeners: [keyof HTMLMediaElementEventMap, () => void][] = []

  constructor(
    private readonly url: string,
    private readonly onEnded?: () => void,
    private readonly onProgress?: ProgressCallback,
    /** A playback that started and then failed: no end callback comes for it. */
    private readonly onError?: () => void,
  ) {}

  /** Rejects when playback cannot start, so that the screen can carry on without the sound. */
  async play(): Promise<void> {
    if (this.playing) {
      console.log('音频正在播放中')
      return
    }
    this.detach()
    const audio = new Audio(this.url)
    this.audio = audio
    this.playing = true
    this.listen(audio, 'loadedmetadata', () => {
      if (Number.isFinite(audio.duration)) this.duration = audio.duration
    })
    this.listen(audio, 'timeupdate', () => {
      if (Number.isFinite(audio.duration)) this.duration = audio.duration
      this.onProgress?.(audio.currentTime, this.duration, this.getRemainingTime())
    })
    this.listen(audio, 'ended', () => {
      this.playing = false
      this.onEnded?.()
    })
    this.listen(audio, 'error', () => {
      console.error('音频播放错误:', audio.error)
      this.playing = false
      this.onError?.()
    })
    try {
      await audio.play()
    } catch (error) {
      console.error('音频播放失败:', error)
      this.playing = false
      throw error
    }
  }

  stop(): void {
    if (!this.playing || !this.audio) return
    this.audio.pause()
    this.audio.currentTime = 0
    this.playing = false
  }

  /** Stops and lets the element release the file; the player is not used again. */
  destroy(): void {
    this.stop()
    this.detach()
  }

  isPlaying(): boolean {
    return this.playing
  }

  getDuration(): number {
    return this.duration
  }

  getCurrentTime(): number {
    return this.audio?.currentTime ?? 0
  }

  getRemainingTime(): number {
    return Math.max(0, this.duration - this.getCurrentTime())
  }

  private listen(audio: HTMLAudioElement, event: keyof HTMLMediaElementEventMap, handler: () => void): void {
    audio.addEventListener(event, handler)
    this.listeners.push([event, handler])
  }

  private detach(): void {
    const audio = this.audio
    if (!audio) return
    for (const [event, handler] of this.listeners) audio.removeEventListener(event, handler)
    this.listeners.length = 0
    audio.removeAttribute('src')
    audio.load()
    this.audio = null
  }
}
