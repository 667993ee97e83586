import { readAppVersion } from '@core/host/appVersion'
import { invoke, isInHost } from '@core/host/bridge'
import type { LogLevel } from '@core/host/commands'
import { listen, removingAll, type RemoveListener } from './listeners'

const SHELL_NAME = 'Kestrix'
const LOG_KEEP_DAYS = 7

/** Turns whatever a caller logs into one message text. */
export function normaliseLogValue(value: unknown): string {
  if (value instanceof Error) {
    return `${value.message}\n${value.stack ?? ''}`.trim()
  }
  if (typeof value === 'string') return value
  try {
    const json = JSON.stringify(value)
    // undefined, functions and symbols have no JSON text.
    if (json !== undefined) return json
  } catch {
    // Cycles and BigInts fall through to their string form.
  }
  return String(value)
}

function consoleFor(level: LogLevel): (...args: unknown[]) => void {
  switch (level) {
    case 'ERROR':
      return console.error
    case 'WARN':
      return console.warn
    case 'DEBUG':
      return console.debug
    default:
      return console.log
  }
}

function write(level: LogLevel, value: unknown, module: string): void {
  const message = normaliseLogValue(value)
  consoleFor(level)(`[${new Date().toLocaleTimeString()}] [${level}] [${module}] ${message}`)
  if (!isInHost()) return
  // Fire and forget: a failed forward must neither reach the caller nor be
  // logged again, or a broken host would make every line log another.
  invoke('write_client_log', { level, module, message }).catch(() => {})
}

export const logger = {
  debug: (value: unknown, module = 'ui') => write('DEBUG', value, module),
  info: (value: unknown, module = 'ui') => write('INFO', value, module),
  warn: (value: unknown, module = 'ui') => write('WARN', value, module),
  error: (value: unknown, module = 'ui') => write('ERROR', value, module),
}

function describeWindowError(event: Event): string {
  const target = event.target
  if (target instanceof Element) {
    const { src, href } = target as Element & { src?: unknown; href?: unknown }
    const source = (typeof src === 'string' && src) || (typeof href === 'string' && href) || ''
    return `资源加载失败 <${target.tagName.toLowerCase()}> ${source}`
  }
  const e = event as ErrorEvent
  const stack = e.error instanceof Error ? (e.error.stack ?? '') : ''
  return `${e.message} @ ${e.filename}:${e.lineno}:${e.colno}\n${stack}`
}

// Browsers report a ResizeObserver that could not deliver every size change in
// one frame as an error event; it is harmless (the next frame delivers them)
// and element layouts raise it on every sign-in.
const RESIZE_OBSERVER_NOTICE =
  /^(?:Uncaught )?ResizeObserver loop (?:completed with undelivered notifications|limit exceeded)\.?$/

function isResizeObserverNotice(event: Event): boolean {
  return event instanceof ErrorEvent && RESIZE_OBSERVER_NOTICE.test(event.message)
}

let loggerStarted = false
let removeHooks: RemoveListener | null = null

/**
 * Installs the global error hooks and tells the host when the page starts and
 * when it goes away. Outside the host there is nowhere to forward to, so it
 * only says so once.
 */
export function startLogger(): void {
  if (loggerStarted) return
  loggerStarted = true

  if (!isInHost()) {
    logger.info(`非 ${SHELL_NAME} 环境，日志仅输出到控制台`, 'logger')
    return
  }

  const onError = (event: Event) => {
    if (!isResizeObserverNotice(event)) logger.error(describeWindowError(event), 'window')
  }
  const onRejection = (event: PromiseRejectionEvent) =>
    logger.error(normaliseLogValue(event.reason), 'promise')
  // A closing host sends beforeunload and maybe no pagehide, a browser maybe
  // only pagehide: listen to both, one line per leave.
  let closeLogged = false
  const logClose = (event: Event) => logger.info(`窗口关闭 / 应用退出（${event.type}）`, 'app')
  const onBeforeUnload = (event: Event) => {
    logClose(event)
    closeLogged = true
  }
  const onPageHide = (event: Event) => {
    if (!closeLogged) logClose(event)
    closeLogged = false
  }
  removeHooks = removingAll([
    // Capture phase: failed <img>/<script> loads do not bubble to window.
    listen(window, 'error', onError, true),
    listen(window, 'unhandledrejection', onRejection),
    listen(window, 'beforeunload', onBeforeUnload),
    listen(window, 'pagehide', onPageHide),
  ])

  readAppVersion()
    .then((version) => logger.info(`启动 v${version} | ${navigator.userAgent}`, 'app'))
    .catch(() => {})
  invoke('cleanup_logs', { keepDays: LOG_KEEP_DAYS }).catch(() => {})
}

/** Removes the hooks again; the page itself never stops its logger. */
export function stopLogger(): void {
  removeHooks?.()
  removeHooks = null
  loggerStarted = false
}
