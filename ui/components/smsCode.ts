import { learningApi } from '@core/api/endpoints/learningApi'
import type { SmsEvent } from '@core/api/endpoints/learningTypes'
import { envelopeText } from '@core/api/types'
import { toast } from '@core/app/toast'
import { MOBILE_PATTERN } from './formRules'
import { thrownReplyText } from './serverReplies'

export const SMS_RESEND_SECONDS = 60

const NOT_REGISTERED = ['未注册', '不存在', '未找到']
const ALREADY_REGISTERED = ['已注册', '已存在']

const mentions = (text: string, words: readonly string[]) => words.some((word) => text.includes(word))

/** Tells the learner why no code was sent, in the words that fit the form's purpose. */
function reportRefusal(event: SmsEvent, text: string): void {
  if (event === 'resetPwd' && mentions(text, NOT_REGISTERED)) {
    toast.warning('该手机号未注册，请先注册账号')
  } else if (event === 'register' && mentions(text, ALREADY_REGISTERED)) {
    toast.warning('该手机号已被注册，请直接登录')
  } else {
    toast.error(text || '发送验证码失败')
  }
}

/**
 * Asks the server to send a code to `mobile`; true when it was sent and the
 * countdown should start. `emptyMobileText` is what an empty field says.
 */
export async function sendSmsCode(mobile: string, event: SmsEvent, emptyMobileText = '请输入手机号'): Promise<boolean> {
  if (mobile === '') {
    toast.warning(emptyMobileText)
    return false
  }
  if (!MOBILE_PATTERN.test(mobile)) {
    toast.warning('手机号格式不正确')
    return false
  }
  let text: string
  try {
    const reply = await learningApi.sendSms(mobile, event)
    const code = Number(reply.code)
    if (code === 1 || code === 200) {
      toast.success('验证码已发送')
      return true
    }
    text = envelopeText(reply, '发送失败')
  } catch (err) {
    text = thrownReplyText(err)
  }
  reportRefusal(event, text)
  return false
}
