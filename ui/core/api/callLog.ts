import { SLOW_CALL_MS } from '@core/app/config'
import { logger } from '@core/app/logger'
import { getStoredUserId } from '@core/state/session'
import { pathAndQuery } from './address'
import { errorMessage } from './errors'
import { shortenLogValue } from './logValue'

// Each call gets a number so its request and response lines can be matched
// in a log where many calls interleave.
let sequence = 0

function nextSequence(): number {
  sequence += 1
  return sequence
}

function isGoodCode(code: unknown): boolean {
  return code === undefined || code === null || code === 0 || code === 1 || code === 200
}

function field(body: unknown, name: string): unknown {
  return typeof body === 'object' && body !== null ? (body as Record<string, unknown>)[name] : undefined
}

function codeText(body: unknown): string {
  const code = field(body, 'code')
  return code === undefined || code === null ? '-' : String(code)
}

export class CallLog {
  readonly tag: string
  private readonly started = Date.now()

  /** Tagged "#N LABEL /path?query", and the detail after that when given. */
  constructor(label: string, url: string, detail?: string) {
    const tag = `#${nextSequence()} ${label} ${pathAndQuery(url)}`
    this.tag = detail === undefined ? tag : `${tag} ${detail}`
  }

  elapsed(): number {
    return Math.round(Date.now() - this.started)
  }

  request(body: unknown, hasBody: boolean): void {
    const bodyPart = hasBody ? ` body=${shortenLogValue(body)}` : ''
    logger.info(`${this.tag} →${bodyPart} uid=${getStoredUserId() ?? '-'}`, 'api')
  }

  response(status: number, body: unknown): void {
    const ms = this.elapsed()
    const msg = field(body, 'msg') || field(body, 'message') || ''
    const line =
      `${this.tag} ← status=${status} ${ms}ms code=${codeText(body)}` +
      ` msg=${shortenLogValue(msg, 200)} data=${shortenLogValue(body, 800)}`
    const bad = status >= 400 || !isGoodCode(field(body, 'code'))
    if (bad) logger.warn(line, 'api')
    else logger.info(line, 'api')
    if (ms >= SLOW_CALL_MS) logger.warn(`${this.tag} 慢接口 ${ms}ms`, 'api')
  }

  failure(status: number | null | undefined, err: unknown): void {
    logger.error(
      `${this.tag} ✗ ${this.elapsed()}ms status=${status ?? '-'} err=${errorMessage(err)}`,
      'api',
    )
  }

  /** The shorter lines of uploads and downloads. */
  transferStart(): void {
    logger.info(`${this.tag} → uid=${getStoredUserId() ?? '-'}`, 'api')
  }

  transferDone(body?: unknown): void {
    const codePart = body === undefined ? '' : ` code=${codeText(body)}`
    logger.info(`${this.tag} ← ${this.elapsed()}ms${codePart}`, 'api')
  }
}
