import { StorageKey, readStored, writeStored } from '@core/state/storageKeys'

export type Theme = 'light' | 'dark'

/** The stored theme; anything unreadable or unknown is light. */
export function getStoredTheme(): Theme {
  return readStored(StorageKey.theme) === 'dark' ? 'dark' : 'light'
}

export function applyTheme(theme: Theme): void {
  const root = document.documentElement
  // "dark" on <html> is also what the component kit's dark variables key on.
  root.classList.toggle('dark', theme === 'dark')
  root.setAttribute('data-theme', theme)
  root.style.colorScheme = theme
  window.dispatchEvent(new CustomEvent<Theme>('theme-change', { detail: theme }))
}

export function setTheme(theme: Theme): void {
  applyTheme(theme)
  // A refusing storage only costs remembering the choice; this run keeps it.
  writeStored(StorageKey.theme, theme)
}

export function initTheme(): void {
  applyTheme(getStoredTheme())
}
