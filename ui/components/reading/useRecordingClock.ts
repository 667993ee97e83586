// The seconds of a recording in progress, counted from its start so that a late
// timer tick cannot lose time, with the length at which it stops by itself.

import { getCurrentInstance, onBeforeUnmount, ref } from 'vue'

export const MIN_RECORDING_SECONDS = 10
export const MAX_RECORDING_SECONDS = 240
const TICK_MS = 1000

export function useRecordingClock(onLimit: () => void, limit = MAX_RECORDING_SECONDS) {
  const seconds = ref(0)
  let timer: ReturnType<typeof setInterval> | null = null
  let startedAt = 0

  function stop(): void {
    if (timer !== null) clearInterval(timer)
    timer = null
  }

  function start(): void {
    stop()
    seconds.value = 0
    startedAt = Date.now()
    timer = setInterval(() => {
      seconds.value = Math.min(limit, Math.floor((Date.now() - startedAt) / 1000))
      if (seconds.value >= limit) {
        stop()
        onLimit()
      }
    }, TICK_MS)
  }

  function reset(): void {
    stop()
    seconds.value = 0
  }

  if (getCurrentInstance()) onBeforeUnmount(stop)

  return { seconds, start, stop, reset, running: () => timer !== null }
}

/** "录音至少 10 秒，还需 3 秒" while a recording is too short to be scored. */
export function secondsStillNeeded(seconds: number): number {
  return Math.max(0, MIN_RECORDING_SECONDS - seconds)
}
