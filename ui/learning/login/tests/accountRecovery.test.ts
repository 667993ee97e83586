import { beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { api } from '@core/api/client'
import { ApiError } from '@core/api/errors'
import { toast } from '@core/app/toast'
import { registerAccount, resetPassword } from '../accountRecovery'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

beforeEach(() => {
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
})

const form = { mobile: '13900000001', code: '123456', password: 'secret1' }

describe('registration and password reset', () => {
  it.each([
    { name: 'register', run: registerAccount, api: 'register', success: '注册成功，请登录' },
    { name: 'reset', run: resetPassword, api: 'resetPassword', success: '密码重置成功，请重新登录' },
  ] as const)('$name sends the number, the typed code and the password', async ({ run, api, success }) => {
    const send = vi.spyOn(learningApi, api).mockResolvedValue({ code: 1 })
    await expect(run(form)).resolves.toBe(true)
    expect(send).toHaveBeenCalledWith('13900000001', '123456', 'secret1')
    expect(toast.success).toHaveBeenCalledWith(success)
  })

  it('registration sends the invitation code, trimmed, when there is one', async () => {
    const send = vi.spyOn(learningApi, 'register').mockResolvedValue({ code: 1 })
    await registerAccount({ ...form, shareCode: ' AB12CD34 ' })
    expect(send).toHaveBeenCalledWith('13900000001', '123456', 'secret1', 'AB12CD34')
  })

  it.each([
    { shareCode: 'AB12CD34', body: { mobile: '13900000001', captcha: '123456', password: 'secret1', share_code: 'AB12CD34' } },
    { shareCode: '', body: { mobile: '13900000001', captcha: '123456', password: 'secret1' } },
  ])('the registration request carries share_code only with a code ("$shareCode")', async ({ shareCode, body }) => {
    const post = vi.spyOn(api, 'post').mockResolvedValue({ code: 1 })
    await learningApi.register('13900000001', '123456', 'secret1', shareCode)
    expect(post).toHaveBeenCalledWith('/pc_user/register', body)
  })

  const failures = [
    { run: registerAccount, api: 'register', outcome: { reply: { code: 0, msg: '验证码错误' } }, text: '验证码错误' },
    { run: registerAccount, api: 'register', outcome: { reply: { code: 0 } }, text: '注册失败' },
    { run: registerAccount, api: 'register', outcome: { thrown: new ApiError('HTTP 500', { body: { msg: '服务器忙' } }) }, text: '服务器忙' },
    { run: registerAccount, api: 'register', outcome: { thrown: Object.assign(new Error('x'), { msg: '请求被拒绝' }) }, text: '请求被拒绝' },
    { run: registerAccount, api: 'register', outcome: { thrown: new Error('Network Error') }, text: '注册失败，请稍后重试' },
    { run: resetPassword, api: 'resetPassword', outcome: { reply: { code: 0 } }, text: '重置失败' },
    { run: resetPassword, api: 'resetPassword', outcome: { thrown: new Error('Network Error') }, text: '重置密码失败' },
  ] as const
  it.each(failures)('$api failing says "$text" and keeps the dialog', async ({ run, api, outcome, text }) => {
    const send = vi.spyOn(learningApi, api)
    if ('thrown' in outcome) send.mockRejectedValue(outcome.thrown)
    else send.mockResolvedValue(outcome.reply)
    await expect(run(form)).resolves.toBe(false)
    expect(toast.error).toHaveBeenCalledWith(text)
    expect(toast.success).not.toHaveBeenCalled()
  })
})
