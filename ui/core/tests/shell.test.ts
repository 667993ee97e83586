import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installInputBlocks } from '../inputBlocks'
import { getStoredTheme, initTheme, setTheme } from '../theme'
import { hostUpdater } from '../updater'
import { clearGlobals, installHost } from './hostGlobalsFixture'

describe('theme', () => {
  beforeEach(() => {
    localStorage.clear()
    document.documentElement.className = ''
  })

  it.each([
    { stored: null, want: 'light' },
    { stored: 'dark', want: 'dark' },
    { stored: 'light', want: 'light' },
    { stored: 'Dark', want: 'light' },
    { stored: 'blue', want: 'light' },
  ])('stored $stored reads as $want', ({ stored, want }) => {
    if (stored !== null) localStorage.setItem('app-theme', stored)
    expect(getStoredTheme()).toBe(want)
  })

  it('setTheme applies, stores and announces the theme', () => {
    const seen: unknown[] = []
    const listener = (e: Event) => seen.push((e as CustomEvent).detail)
    window.addEventListener('theme-change', listener)
    setTheme('dark')
    const root = document.documentElement
    expect(root.classList.contains('dark')).toBe(true)
    expect(root.getAttribute('data-theme')).toBe('dark')
    expect(root.style.colorScheme).toBe('dark')
    expect(localStorage.getItem('app-theme')).toBe('dark')
    setTheme('light')
    expect(root.classList.contains('dark')).toBe(false)
    expect(seen).toEqual(['dark', 'light'])
    window.removeEventListener('theme-change', listener)
  })

  it('initTheme applies without writing, and a refusing storage is ignored', () => {
    localStorage.setItem('app-theme', 'dark')
    const write = vi.spyOn(Storage.prototype, 'setItem')
    initTheme()
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    expect(write).not.toHaveBeenCalled()
    write.mockImplementation(() => {
      throw new Error('full')
    })
    expect(() => setTheme('light')).not.toThrow()
    expect(document.documentElement.getAttribute('data-theme')).toBe('light')
  })
})

describe('input blocks', () => {
  let remove: () => void
  beforeEach(() => {
    remove = installInputBlocks(document)
  })
  afterEach(() => remove())

  const fire = (event: Event) => {
    document.body.dispatchEvent(event)
    return event.defaultPrevented
  }

  it.each(['contextmenu', 'selectstart', 'copy', 'cut'])('cancels %s', (name) => {
    expect(fire(new Event(name, { bubbles: true, cancelable: true }))).toBe(true)
  })

  it.each([
    { detail: 1, blocked: false },
    { detail: 2, blocked: true },
    { detail: 3, blocked: true },
  ])('mousedown with click count $detail blocked: $blocked', ({ detail, blocked }) => {
    expect(fire(new MouseEvent('mousedown', { bubbles: true, cancelable: true, detail }))).toBe(blocked)
  })

  it('can be removed again', () => {
    remove()
    expect(fire(new Event('copy', { bubbles: true, cancelable: true }))).toBe(false)
  })
})

describe('host updater', () => {
  afterEach(clearGlobals)

  it('reads "no update" from a null answer', async () => {
    installHost(() => Promise.resolve(null))
    await expect(hostUpdater.check()).resolves.toBeNull()
  })

  it('installs the offered update by its resource id', async () => {
    const { channel } = installHost((cmd) =>
      Promise.resolve(cmd === 'plugin:updater|check' ? { version: '2.8.0', rid: 4 } : null),
    )
    const update = await hostUpdater.check()
    expect(update?.version).toBe('2.8.0')
    await update?.downloadAndInstall(() => {})
    expect(channel.invoke).toHaveBeenLastCalledWith('plugin:updater|download_and_install', { rid: 4 })
  })

  it('hands download events to the caller through a registered listener', async () => {
    const listeners = new Map<number, (event: unknown) => void>()
    const { channel } = installHost((cmd, args) => {
      if (cmd === 'plugin:updater|check') return Promise.resolve({ version: '2.8.0' })
      const listener = listeners.get(args.onEvent as number)
      listener?.({ event: 'Started', data: { contentLength: 10 } })
      listener?.({ event: 'Progress', data: { chunkLength: 10 } })
      return Promise.resolve(null)
    })
    Object.assign(channel, {
      registerUpdaterListener: (listener: (event: unknown) => void) => {
        listeners.set(7, listener)
        return 7
      },
      unregisterUpdaterListener: (id: number) => listeners.delete(id),
    })
    const seen: unknown[] = []
    const update = await hostUpdater.check()
    await update?.downloadAndInstall((event) => seen.push(event.event))
    expect(channel.invoke).toHaveBeenLastCalledWith('plugin:updater|download_and_install', { onEvent: 7 })
    expect(seen).toEqual(['Started', 'Progress'])
    expect(listeners.size).toBe(0)
  })

  it('passes the host error on, so the check can fall back', async () => {
    installHost(() => Promise.reject('Command plugin:updater|check not found'))
    await expect(hostUpdater.check()).rejects.toBe('Command plugin:updater|check not found')
  })
})
