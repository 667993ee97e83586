import type { HostCommandArgList, HostCommandName, HostCommandResult } from './commands'
import type { KestrixInternals } from './globals'

/**
 * Raised by `invoke` when the page is not running inside the desktop host
 * (or the host did not install its command channel), so callers can tell it
 * apart from a command that the host ran and rejected with a string.
 */
export class HostUnavailableError extends Error {
  readonly cmd: string

  constructor(cmd: string) {
    super(`未连接桌面客户端，无法执行命令 "${cmd}"`)
    this.name = 'HostUnavailableError'
    this.cmd = cmd
  }
}

type BridgeGlobal = '__KESTRIX_INTERNALS__' | '__KESTRIX__' | '__KESTRIX_IPC__'

function hasBridgeObject(name: BridgeGlobal): boolean {
  const value: unknown = window[name]
  return (typeof value === 'object' || typeof value === 'function') && value !== null
}

/**
 * True when any of the host's globals is present, including the one older
 * hosts left. Being in such a host does not by itself mean `invoke` works;
 * use `isInHostStrict` where that matters.
 */
export function isInHost(): boolean {
  try {
    return (
      hasBridgeObject('__KESTRIX_INTERNALS__') ||
      hasBridgeObject('__KESTRIX__') ||
      hasBridgeObject('__KESTRIX_IPC__')
    )
  } catch {
    // A hostile or half-torn-down global must not take the UI down with it.
    return false
  }
}

/** Like `isInHost`, but ignores the legacy IPC global. */
export function isInHostStrict(): boolean {
  try {
    return hasBridgeObject('__KESTRIX_INTERNALS__') || hasBridgeObject('__KESTRIX__')
  } catch {
    return false
  }
}

function hostChannel(): KestrixInternals | null {
  try {
    const internals = window.__KESTRIX_INTERNALS__
    return internals && typeof internals.invoke === 'function' ? internals : null
  } catch {
    return null
  }
}

/**
 * Hands a command to the host as it is, by any name. The result and the
 * host's rejection reason (a bare string) pass through untouched; outside
 * the host this rejects with a `HostUnavailableError` instead. Screens call
 * the typed `invoke`; this is its transport.
 */
export async function invokeCommand(
  cmd: string,
  args?: Record<string, unknown>,
  options?: Record<string, unknown>,
): Promise<unknown> {
  const channel = hostChannel()
  if (!channel) {
    throw new HostUnavailableError(cmd)
  }
  // Called as a method so the host's object keeps its own `this`; being in
  // an async function also turns a synchronous throw into a rejection.
  return options === undefined ? channel.invoke(cmd, args ?? {}) : channel.invoke(cmd, args ?? {}, options)
}

/** Runs a host command, its name, arguments and answer checked against `HostCommands`. */
export function invoke<K extends HostCommandName>(
  cmd: K,
  ...[args]: HostCommandArgList<K>
): Promise<HostCommandResult<K>> {
  return invokeCommand(cmd, args as Record<string, unknown> | undefined) as Promise<HostCommandResult<K>>
}
