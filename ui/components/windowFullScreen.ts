import { invokeCommand, isInHostStrict } from '@core/host/bridge'

// Full-screen mode of the application's window. Inside the desktop host the
// shell's window commands switch the native window; in a browser the
// Fullscreen API switches the page.

// Engines without the API leave the property out altogether.
const pageIsFullScreen = () => Boolean(document.fullscreenElement)

export async function isWindowFullScreen(): Promise<boolean> {
  if (isInHostStrict()) {
    const answer = await invokeCommand('plugin:window|is_fullscreen')
    // The host is beyond the compiler's reach: a wrong answer is a host bug, not "no".
    if (typeof answer !== 'boolean') throw new Error(`is_fullscreen 返回了无效的结果: ${JSON.stringify(answer)}`)
    return answer
  }
  return pageIsFullScreen()
}

export async function setWindowFullScreen(value: boolean): Promise<void> {
  if (isInHostStrict()) {
    await invokeCommand('plugin:window|set_fullscreen', { value })
    return
  }
  if (value && !pageIsFullScreen()) await document.documentElement.requestFullscreen()
  else if (!value && pageIsFullScreen()) await document.exitFullscreen()
}
