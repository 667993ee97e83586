import { listen, removingAll } from './listeners'

// The practice screens show test material; learners must not copy it out or
// open the web view's context menu, so these defaults are off UI-wide.

const BLOCKED_EVENTS = ['contextmenu', 'selectstart', 'copy', 'cut'] as const

/** Installs the blocks on `target`; returns a function that removes them. */
export function installInputBlocks(target: Document = document): () => void {
  const cancel = (event: Event) => event.preventDefault()
  // Double and triple clicks select words and lines.
  const cancelMultiClick = (event: MouseEvent) => {
    if (event.detail > 1) event.preventDefault()
  }
  return removingAll([
    ...BLOCKED_EVENTS.map((name) => listen(target, name, cancel)),
    listen(target, 'mousedown', cancelMultiClick, true),
  ])
}
