import { toast } from '@core/app/toast'
import { resetSession } from '@core/state/session'
import { ApiError } from './errors'
import { envelopeCode, envelopeMessage } from './types'

// The server says a login has expired with code 401 inside an otherwise
// successful answer; both transports react to it the same way.

export function isExpiredLogin(body: unknown): boolean {
  return envelopeCode(body) === 401
}

/** Tells the learner, drops the local login (back to the login page) and fails the call. */
export function failExpiredLogin(status: number, body: unknown): never {
  const message = envelopeMessage(body)
  toast.error(message || '登录已过期，请重新登录')
  resetSession()
  throw new ApiError(message || '请求失败', { status, body, shown: true })
}
