import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installInputBlocks } from '../inputBlocks'
import { getStoredTheme, initTheme, setTheme } from '../theme'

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
