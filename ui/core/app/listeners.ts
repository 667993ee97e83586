// Each listener is removed by the function its own `listen` call returned, so
// that adding and removing can never disagree on target, type or phase.

export type RemoveListener = () => void

/** Adds a listener; returns the function that removes it again. */
export function listen<K extends keyof WindowEventMap>(
  target: Window,
  type: K,
  handler: (event: WindowEventMap[K]) => void,
  capture?: boolean,
): RemoveListener
export function listen<K extends keyof DocumentEventMap>(
  target: Document,
  type: K,
  handler: (event: DocumentEventMap[K]) => void,
  capture?: boolean,
): RemoveListener
export function listen(
  target: EventTarget,
  type: string,
  handler: (event: Event) => void,
  capture = false,
): RemoveListener {
  target.addEventListener(type, handler, capture)
  return () => target.removeEventListener(type, handler, capture)
}

/** One function that removes all of them. */
export function removingAll(removers: readonly RemoveListener[]): RemoveListener {
  return () => {
    for (const remove of removers) remove()
  }
}
