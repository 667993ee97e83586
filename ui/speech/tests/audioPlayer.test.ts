import { beforeEach, describe, expect, it, vi } from 'vitest'
import { AudioPlayer } from '../recording/audioPlayer'

/** Stands in for the web view's audio element; the test plays the media events. */
class FakeAudio extends EventTarget {
  static made: FakeAudio[] = []
  static start: () => Promise<void> = async () => {}
  currentTime = 0
  duration = Number.NaN
  paused = true
  error: { code: number } | null = null
  constructor(public src: string) {
    super()
    FakeAudio.made.push(this)
  }
  play() {
    this.paused = false
    return FakeAudio.start()
  }
  pause() {
    this.paused = true
  }
  load() {}
  removeAttribute(name: string) {
    if (name === 'src') this.src = ''
  }
  at(currentTime: number, duration: number) {
    this.currentTime = currentTime
    this.duration = duration
    this.dispatchEvent(new Event('timeupdate'))
  }
}

beforeEach(() => {
  FakeAudio.made = []
  FakeAudio.start = async () => {}
  vi.stubGlobal('Audio', FakeAudio)
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('audio player', () => {
  it('reports progress with the remaining time and calls back at the end', async () => {
    const ended = vi.fn()
    const progress = vi.fn()
    const player = new AudioPlayer('/music/ReadEssay.mp3', ended, progress)
    await player.play()
    const audio = FakeAudio.made[0]!
    expect(audio.src).toBe('/music/ReadEssay.mp3')
    expect(player.isPlaying()).toBe(true)

    audio.at(4, 9)
    audio.at(9.5, 9)
    expect(progress.mock.calls).toEqual([
      [4, 9, 5],
      [9.5, 9, 0],
    ])
    expect(player.getDuration()).toBe(9)
    audio.dispatchEvent(new Event('ended'))
    expect(ended).toHaveBeenCalledOnce()
    expect(player.isPlaying()).toBe(false)
  })

  it('ignores a second play while playing', async () => {
    const player = new AudioPlayer('/music/testplay.mp3')
    await player.play()
    await player.play()
    expect(FakeAudio.made).toHaveLength(1)
    expect(console.log).toHaveBeenCalledWith('音频正在播放中')
  })

  it('fails when playback cannot start, and can be tried again', async () => {
    const refused = new DOMException('no gesture', 'NotAllowedError')
    FakeAudio.start = () => Promise.reject(refused)
    const player = new AudioPlayer('/music/testplay.mp3')
    await expect(player.play()).rejects.toBe(refused)
    expect(console.error).toHaveBeenCalledWith('音频播放失败:', refused)
    expect(player.isPlaying()).toBe(false)
    FakeAudio.start = async () => {}
    await player.play()
    expect(player.isPlaying()).toBe(true)
    expect(FakeAudio.made[0]!.src).toBe('')
  })

  it('ends without the end callback on a playback error, telling the error callback instead', async () => {
    const ended = vi.fn()
    const failed = vi.fn()
    const player = new AudioPlayer('/music/testplay.mp3', ended, undefined, failed)
    await player.play()
    FakeAudio.made[0]!.dispatchEvent(new Event('error'))
    expect(player.isPlaying()).toBe(false)
    expect(ended).not.toHaveBeenCalled()
    expect(failed).toHaveBeenCalledOnce()
    expect(console.error).toHaveBeenCalledWith('音频播放错误:', null)
  })

  it('stops back to the start, and lets the file go when destroyed', async () => {
    const progress = vi.fn()
    const player = new AudioPlayer('/music/TopicSpeaking.mp3', undefined, progress)
    await player.play()
    const audio = FakeAudio.made[0]!
    audio.at(30, 61)
    player.stop()
    expect([audio.paused, audio.currentTime, player.isPlaying()]).toEqual([true, 0, false])
    expect(player.getRemainingTime()).toBe(61)

    player.destroy()
    expect(audio.src).toBe('')
    audio.at(1, 61)
    expect(progress).toHaveBeenCalledOnce()
    expect(player.getCurrentTime()).toBe(0)
  })
})
