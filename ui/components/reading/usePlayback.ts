// One recording at a time on a practice screen: the model reading, the learner's own, or
// a piece of either. The key of what plays drives the buttons' "播放中" labels.

import { getCurrentInstance, onBeforeUnmount, ref, type Ref } from 'vue'
import { toast } from '@core/app/toast'
import { AudioPlayer } from '@speech/recording/audioPlayer'

export interface PlaybackTexts {
  /** Warned when there is no address to play. */
  empty?: string
  /** Warned when playback was refused. */
  refused: string
  /** Warned when no player could be made. */
  failed: string
}

/** A stretch of a recording, in seconds. */
export interface Segment {
  begin: number
  end: number
}

/** The address with a media fragment, so that the player starts and pauses at the stretch's ends. */
export function segmentAddress(url: string, segment: Segment): string {
  const base = url.split('#')[0]!
  const begin = Math.max(0, segment.begin)
  return `${base}#t=${begin.toFixed(2)},${Math.max(begin, segment.end).toFixed(2)}`
}

export function usePlayback<K extends string | number>() {
  const playing = ref(null) as Ref<K | null>
  let player: AudioPlayer | null = null

  function release(): void {
    const current = player
    player = null
    current?.destroy()
  }

  function stop(): void {
    release()
    playing.value = null
  }

  /**
   * Plays `url` under `key`; pressing the key that plays stops it. Resolves once
   * playback started or failed (the failure told by toast).
   */
  async function toggle(key: K, url: string, texts: PlaybackTexts, segment?: Segment): Promise<void> {
    if (!url) {
      if (texts.empty) toast.warning(texts.empty)
      return
    }
    if (playing.value === key) {
      stop()
      return
    }
    stop()
    let own: AudioPlayer
    const finished = () => {
      if (player !== own) return
      release()
      playing.value = null
    }
    try {
      own = new AudioPlayer(
        segment ? segmentAddress(url, segment) : url,
        finished,
        // A fragment pauses at its end without an "ended" event.
        segment ? (current) => current >= segment.end - 0.05 && finished() : undefined,
        finished,
      )
    } catch (error) {
      console.error('创建播放器失败:', error)
      toast.warning(texts.failed)
      return
    }
    player = own
    playing.value = key
    try {
      await own.play()
    } catch {
      if (player !== own) return
      release()
      playing.value = null
      toast.warning(texts.refused)
    }
  }

  if (getCurrentInstance()) onBeforeUnmount(stop)

  return { playing, toggle, stop }
}
