import { listen } from './listeners'

// Window and screen sizes on the console help when a learner's screen shows
// a layout problem; they are not worth a line in the support log.

export const RESIZE_DEBOUNCE_MS = 100

function printMetrics(): void {
  console.log(
    `[window] 窗口 ${window.innerWidth}×${window.innerHeight}，` +
      `屏幕 ${window.screen.width}×${window.screen.height}，缩放 ${window.devicePixelRatio}`,
  )
}

/** Starts the debounced resize listener; returns a function that stops it. */
export function watchWindowMetrics(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null
  const onResize = () => {
    if (timer !== null) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      printMetrics()
    }, RESIZE_DEBOUNCE_MS)
  }
  const stopListening = listen(window, 'resize', onResize)
  return () => {
    stopListening()
    if (timer !== null) clearTimeout(timer)
  }
}
