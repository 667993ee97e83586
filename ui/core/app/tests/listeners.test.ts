import { describe, expect, it, vi } from 'vitest'
import { listen, removingAll } from '../listeners'

describe('listeners', () => {
  it.each([
    { target: 'window', capture: false },
    { target: 'window', capture: true },
    { target: 'document', capture: false },
    { target: 'document', capture: true },
  ] as const)('on $target with capture $capture: heard until removed', ({ target, capture }) => {
    const handler = vi.fn()
    const remove =
      target === 'window'
        ? listen(window, 'focus', handler, capture)
        : listen(document, 'visibilitychange', handler, capture)
    const fire = () =>
      (target === 'window' ? window : document).dispatchEvent(
        new Event(target === 'window' ? 'focus' : 'visibilitychange'),
      )
    fire()
    remove()
    fire()
    expect(handler).toHaveBeenCalledTimes(1)
  })

  it('removingAll removes every one of them', () => {
    const handler = vi.fn()
    const remove = removingAll([
      listen(window, 'blur', handler),
      listen(window, 'error', handler, true),
      listen(document, 'copy', handler),
    ])
    remove()
    window.dispatchEvent(new Event('blur'))
    window.dispatchEvent(new Event('error'))
    document.dispatchEvent(new Event('copy'))
    expect(handler).not.toHaveBeenCalled()
  })
})
