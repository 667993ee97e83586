import { learningApi } from '@core/api/endpoints/learningApi'
import { requestWithToasts } from '@components/serverReplies'

// Registration and password reset from the sign-in screen. Each answers
// true when its dialog may close; every outcome is told to the learner.

export interface SmsPasswordForm {
  mobile: string
  code: string
  password: string
  /** The inviter's share code, registration only; may be empty. */
  shareCode?: string
}

export function registerAccount(form: SmsPasswordForm): Promise<boolean> {
  const shareCode = form.shareCode?.trim()
  const invitation: [] | [string] = shareCode ? [shareCode] : []
  return requestWithToasts(() => learningApi.register(form.mobile, form.code, form.password, ...invitation), {
    success: '注册成功，请登录',
    refused: '注册失败',
    failed: '注册失败，请稍后重试',
  })
}

export function resetPassword(form: SmsPasswordForm): Promise<boolean> {
  return requestWithToasts(() => learningApi.resetPassword(form.mobile, form.code, form.password), {
    success: '密码重置成功，请重新登录',
    refused: '重置失败',
    failed: '重置密码失败',
  })
}
