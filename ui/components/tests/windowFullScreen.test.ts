import { afterEach, describe, expect, it, vi } from 'vitest'
import { clearGlobals, installHost, setGlobal } from '@core/host/tests/globalsFixture'
import { isWindowFullScreen, setWindowFullScreen } from '../windowFullScreen'

afterEach(clearGlobals)

describe('window full screen', () => {
  it('inside the host asks and switches the native window', async () => {
    let state = false
    const { channel } = installHost(async (cmd, args) => {
      if (cmd === 'plugin:window|is_fullscreen') return state
      state = args.value as boolean
      return null
    })
    expect(await isWindowFullScreen()).toBe(false)
    await setWindowFullScreen(true)
    expect(await isWindowFullScreen()).toBe(true)
    expect(channel.invoke).toHaveBeenCalledWith('plugin:window|set_fullscreen', { value: true })
  })

  it('a host answer that is not a boolean is an error, not "windowed"', async () => {
    installHost(async () => 'yes')
    await expect(isWindowFullScreen()).rejects.toThrow('is_fullscreen')
  })

  it('a refusing host rejects with its error', async () => {
    installHost(() => Promise.reject('Command plugin:window|set_fullscreen not allowed by ACL'))
    await expect(setWindowFullScreen(true)).rejects.toBe('Command plugin:window|set_fullscreen not allowed by ACL')
  })

  it('in a browser uses the page Fullscreen API', async () => {
    // Only the older IPC global: not enough for the shell's window commands.
    setGlobal('__KESTRIX_IPC__', {})
    const request = vi.fn(() => Promise.resolve())
    Object.defineProperty(document.documentElement, 'requestFullscreen', { value: request, configurable: true })
    expect(await isWindowFullScreen()).toBe(false)
    await setWindowFullScreen(true)
    expect(request).toHaveBeenCalledTimes(1)
    // Already windowed: leaving asks nothing of the page.
    const exit = vi.fn(() => Promise.resolve())
    Object.defineProperty(document, 'exitFullscreen', { value: exit, configurable: true })
    await setWindowFullScreen(false)
    expect(exit).not.toHaveBeenCalled()
  })
})
