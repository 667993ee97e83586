import { vi } from 'vitest'
import type { KestrixInternals } from '../globals'

export const BRIDGE_GLOBALS = ['__KESTRIX_INTERNALS__', '__KESTRIX__', '__KESTRIX_IPC__'] as const
export type BridgeGlobal = (typeof BRIDGE_GLOBALS)[number]

/** Installs a host global the way the host does: a plain property on window. */
export function setGlobal(name: BridgeGlobal, value: unknown): void {
  Object.defineProperty(window, name, { value, configurable: true, writable: true })
}

export function setThrowingGlobal(name: BridgeGlobal): void {
  Object.defineProperty(window, name, {
    configurable: true,
    get() {
      throw new Error(`${name} is not readable`)
    },
  })
}

export function clearGlobals(): void {
  for (const name of BRIDGE_GLOBALS) {
    delete (window as unknown as Record<string, unknown>)[name]
  }
}

/** A stand-in for the host's command channel that records the receiver of each call. */
export function installHost(impl: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) {
  const receivers: unknown[] = []
  const channel: KestrixInternals = {
    invoke: vi.fn(function (this: unknown, cmd: string, args: Record<string, unknown>) {
      receivers.push(this)
      return impl(cmd, args)
    }),
  }
  setGlobal('__KESTRIX_INTERNALS__', channel)
  return { channel, receivers }
}
