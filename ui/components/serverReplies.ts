import { ApiError } from '@core/api/errors'
import { envelopeText, isSuccess, type ApiEnvelope } from '@core/api/types'
import { toast } from '@core/app/toast'

// What the screens read from a failed request: the text of the server's
// reply that came with it, if any.

/** `msg`, else `message`, of the response body of a thrown request; empty when there is none. */
export function thrownReplyText(err: unknown): string {
  return err instanceof ApiError ? envelopeText(err.body) : ''
}

/** The `msg` some failures carry on the error itself; empty when absent. */
export function thrownOwnMsg(err: unknown): string {
  const msg = typeof err === 'object' && err !== null ? (err as { msg?: unknown }).msg : undefined
  return typeof msg === 'string' ? msg : ''
}

export interface RequestTexts {
  /** Shown when the server answered `code` 1. */
  success: string
  /** Shown when it refused without a text of its own. */
  refused: string
  /** Shown when the request failed without a reply text. */
  failed: string
}

/**
 * One account request with its outcome told as a toast: the success text,
 * the server's refusal, or what came back with a failure. `beforeSuccess`
 * runs after an accepted request and before its toast. True when accepted.
 */
export async function requestWithToasts(
  send: () => Promise<ApiEnvelope<unknown>>,
  texts: RequestTexts,
  beforeSuccess?: () => Promise<void>,
): Promise<boolean> {
  try {
    const reply = await send()
    if (!isSuccess(reply)) {
      toast.error(envelopeText(reply, texts.refused))
      return false
    }
    await beforeSuccess?.()
    toast.success(texts.success)
    return true
  } catch (err) {
    toast.error(thrownReplyText(err) || thrownOwnMsg(err) || texts.failed)
    return false
  }
}
