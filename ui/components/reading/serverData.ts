// The practice screens' way of reading a reply: the data on success, otherwise the
// server's text or the screen's own, shown once.

import { ApiError, errorMessage } from '@core/api/errors'
import { envelopeText, isSuccess, type ApiEnvelope } from '@core/api/types'
import { toast } from '@core/app/toast'

/** A thrown request: its message, unless the API client has already shown it. */
export function toastThrown(error: unknown, fallback: string): void {
  if (error instanceof ApiError && error.shown) return
  toast.error(errorMessage(error) || fallback)
}

/**
 * The reply's data when its `code` is 1 (`{}` when it carried none); null after
 * telling the learner what went wrong.
 */
export async function replyData<T>(send: () => Promise<ApiEnvelope<T>>, fallback: string): Promise<T | null> {
  try {
    const reply = await send()
    if (!isSuccess(reply)) {
      toast.error(envelopeText(reply, fallback))
      return null
    }
    return (reply.data ?? {}) as T
  } catch (error) {
    toastThrown(error, fallback)
    return null
  }
}
