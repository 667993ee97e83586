import { effectScope } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { ApiError } from '@core/api/errors'
import { toast } from '@core/app/toast'
import { sendSmsCode } from '../smsCode'
import { useSmsCode } from '../useSmsCode'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

beforeEach(() => {
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
})

describe('sending a code', () => {
  it.each([
    { name: 'an empty number', mobile: '', empty: undefined, warning: '请输入手机号' },
    { name: 'an empty number on the account screen', mobile: '', empty: '请先输入手机号', warning: '请先输入手机号' },
    { name: 'a malformed number', mobile: '1380013800', empty: undefined, warning: '手机号格式不正确' },
  ])('$name is refused without a request', async ({ mobile, empty, warning }) => {
    const send = vi.spyOn(learningApi, 'sendSms')
    await expect(sendSmsCode(mobile, 'register', empty)).resolves.toBe(false)
    expect(toast.warning).toHaveBeenCalledWith(warning)
    expect(send).not.toHaveBeenCalled()
  })

  it.each([1, 200])('code %s counts as sent', async (code) => {
    const send = vi.spyOn(learningApi, 'sendSms').mockResolvedValue({ code })
    await expect(sendSmsCode('13800138000', 'resetPwd')).resolves.toBe(true)
    expect(send).toHaveBeenCalledWith('13800138000', 'resetPwd')
    expect(toast.success).toHaveBeenCalledWith('验证码已发送')
  })

  const refusals = [
    { event: 'resetPwd', reply: { code: 0, msg: '该手机号不存在' }, kind: 'warning', text: '该手机号未注册，请先注册账号' },
    { event: 'resetPwd', reply: { code: 0, message: '用户未找到' }, kind: 'warning', text: '该手机号未注册，请先注册账号' },
    { event: 'resetPwd', reply: { code: 0, msg: '发送过于频繁' }, kind: 'error', text: '发送过于频繁' },
    { event: 'register', reply: { code: 0, msg: '账号已存在' }, kind: 'warning', text: '该手机号已被注册，请直接登录' },
    { event: 'register', reply: { code: 0 }, kind: 'error', text: '发送失败' },
    { event: 'changeMobile', reply: { code: 0, msg: '该手机号已注册，不能绑定' }, kind: 'error', text: '该手机号已注册，不能绑定' },
  ] as const
  it.each(refusals)('$event refused with $reply → $kind "$text"', async ({ event, reply, kind, text }) => {
    vi.spyOn(learningApi, 'sendSms').mockResolvedValue(reply)
    await expect(sendSmsCode('13800138000', event)).resolves.toBe(false)
    expect(toast[kind]).toHaveBeenCalledWith(text)
  })

  it.each([
    { name: 'with a reply body', err: new ApiError('HTTP 500', { status: 500, body: { msg: '未注册用户' } }), kind: 'warning', text: '该手机号未注册，请先注册账号' },
    { name: 'without one', err: new Error('Network Error'), kind: 'error', text: '发送验证码失败' },
  ] as const)('a thrown request $name', async ({ err, kind, text }) => {
    vi.spyOn(learningApi, 'sendSms').mockRejectedValue(err)
    await expect(sendSmsCode('13800138000', 'resetPwd')).resolves.toBe(false)
    expect(toast[kind]).toHaveBeenCalledWith(text)
  })
})

describe('code button countdown', () => {
  let scope: ReturnType<typeof effectScope>
  beforeEach(() => {
    vi.useFakeTimers()
    scope = effectScope()
  })
  afterEach(() => {
    scope.stop()
    vi.useRealTimers()
  })

  const start = () => scope.run(() => useSmsCode('register'))!

  it('counts 60 seconds down after a code was sent, refusing to send meanwhile', async () => {
    const send = vi.spyOn(learningApi, 'sendSms').mockResolvedValue({ code: 1 })
    const sms = start()
    expect(sms.label.value).toBe('发送验证码')
    await sms.send('13800138000')
    expect(sms.label.value).toBe('60秒后重试')
    vi.advanceTimersByTime(1000)
    expect(sms.label.value).toBe('59秒后重试')
    await sms.send('13800138000')
    expect(send).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(59_000)
    expect(sms.seconds.value).toBe(0)
    expect(sms.label.value).toBe('发送验证码')
    vi.advanceTimersByTime(5000)
    expect(sms.seconds.value).toBe(0)
  })

  it('does not count down when nothing was sent, and is busy only while asking', async () => {
    let answer!: (reply: { code: number }) => void
    vi.spyOn(learningApi, 'sendSms').mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const sms = start()
    const sending = sms.send('13800138000')
    expect(sms.busy.value).toBe(true)
    answer({ code: 0 })
    await sending
    expect(sms.busy.value).toBe(false)
    expect(sms.seconds.value).toBe(0)
  })

  it('a reset shows "发送验证码" at once, also for a code that was still on its way', async () => {
    let answer!: (reply: { code: number }) => void
    vi.spyOn(learningApi, 'sendSms').mockResolvedValueOnce({ code: 1 }).mockReturnValueOnce(new Promise((r) => (answer = r)))
    const sms = start()
    await sms.send('13800138000')
    vi.advanceTimersByTime(10_000)
    sms.reset()
    expect(sms.label.value).toBe('发送验证码')

    const sending = sms.send('13800138000')
    sms.reset()
    answer({ code: 1 })
    await sending
    expect(sms.seconds.value).toBe(0)
  })

  it('each form counts on its own', async () => {
    vi.spyOn(learningApi, 'sendSms').mockResolvedValue({ code: 1 })
    const a = start()
    const b = start()
    await a.send('13800138000')
    expect(a.seconds.value).toBe(60)
    expect(b.seconds.value).toBe(0)
  })
})
