import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { learningApi } from '@core/api/endpoints/learningApi'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { MOBILE_PATTERN } from '@components/formRules'
import { logIn, maskMobile, userRecordFromProfile } from '../loginFlow'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

let info: ReturnType<typeof vi.spyOn>
let warn: ReturnType<typeof vi.spyOn>
let error: ReturnType<typeof vi.spyOn>
const store = { setUserInfo: vi.fn() }

beforeEach(() => {
  localStorage.clear()
  store.setUserInfo.mockClear()
  vi.mocked(toast.error).mockClear()
  vi.mocked(toast.success).mockClear()
  info = vi.spyOn(logger, 'info').mockImplementation(() => {})
  warn = vi.spyOn(logger, 'warn').mockImplementation(() => {})
  error = vi.spyOn(logger, 'error').mockImplementation(() => {})
})

describe('mobile number', () => {
  it.each([
    { mobile: '13800138000', ok: true },
    { mobile: '19912345678', ok: true },
    { mobile: '12800138000', ok: false },
    { mobile: '1380013800', ok: false },
    { mobile: ' 13800138000', ok: false },
  ])('$mobile passes: $ok', ({ mobile, ok }) => {
    expect(MOBILE_PATTERN.test(mobile)).toBe(ok)
  })

  it.each([
    { mobile: '13800138000', want: '138****8000' },
    { mobile: '138001', want: '138001' },
  ])('is masked in the log as $want', ({ mobile, want }) => {
    expect(maskMobile(mobile)).toBe(want)
  })
})

describe('logIn', () => {
  const profile = { id: 7, nickname: '', username: 'xiaoming', admission_ticket: null, mobile: '13800138000', avatar: '', token: 'tk-9' }

  it('stores token, user id, the store record and the raw profile', async () => {
    vi.spyOn(learningApi, 'login').mockResolvedValue({ code: 1, msg: '登录成功啦', data: { userInfo: { token: 'tk-9', id: 7 } } })
    vi.spyOn(examApi, 'getPersonalIndex').mockResolvedValue({ code: 1, data: { userInfo: profile } })

    await expect(logIn('13800138000', 'secret1', store)).resolves.toBe(true)

    expect(localStorage.getItem('token')).toBe('tk-9')
    expect(localStorage.getItem('userId')).toBe('7')
    expect(JSON.parse(localStorage.getItem('user') ?? '')).toEqual(profile)
    expect(store.setUserInfo).toHaveBeenCalledWith(
      expect.objectContaining({ name: 'xiaoming', examId: '7', userId: '7', token: 'tk-9' }),
    )
    expect(toast.success).toHaveBeenCalledWith('登录成功啦')
    expect(info).toHaveBeenCalledWith('开始登录 mobile=138****8000', 'auth')
    expect(info).toHaveBeenCalledWith('登录成功 uid=7', 'auth')
  })

  it('signs in even when the profile request fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(learningApi, 'login').mockResolvedValue({ code: 1, msg: '', data: { userInfo: { token: 't', user_id: 3 } } })
    vi.spyOn(examApi, 'getPersonalIndex').mockRejectedValue(new Error('HTTP 500'))
    await expect(logIn('13800138000', 'secret1', store)).resolves.toBe(true)
    expect(localStorage.getItem('userId')).toBe('3')
    expect(store.setUserInfo).not.toHaveBeenCalled()
    expect(toast.success).toHaveBeenCalledWith('登录成功')
  })

  it.each([
    { reply: { code: 0, msg: '手机号或密码错误' }, toastText: '手机号或密码错误', line: '登录失败 code=0 msg=手机号或密码错误' },
    { reply: { code: 2 }, toastText: '登录失败', line: '登录失败 code=2 msg=' },
    { reply: { code: 1, msg: '登录成功', data: { userInfo: { id: 7 } } }, toastText: '登录失败', line: '登录失败 code=1 msg=登录成功' },
  ])('a refusal toasts "$toastText" and stores nothing', async ({ reply, toastText, line }) => {
    vi.spyOn(learningApi, 'login').mockResolvedValue(reply)
    await expect(logIn('13800138000', 'secret1', store)).resolves.toBe(false)
    expect(toast.error).toHaveBeenCalledWith(toastText)
    expect(warn).toHaveBeenCalledWith(line, 'auth')
    expect(localStorage.getItem('token')).toBeNull()
  })

  it('a thrown request adds no toast of its own', async () => {
    vi.spyOn(learningApi, 'login').mockRejectedValue(new Error('HTTP 502'))
    await expect(logIn('13800138000', 'secret1', store)).resolves.toBe(false)
    expect(error).toHaveBeenCalledWith('登录异常 HTTP 502', 'auth')
    expect(toast.error).not.toHaveBeenCalled()
  })
})

describe('userRecordFromProfile', () => {
  it('maps name and ids, and lets the server fields win', () => {
    const record = userRecordFromProfile({ id: 5, nickname: '阿明', username: 'u', admission_ticket: 'A1', name: '服务器名' })
    expect(record).toMatchObject({ name: '服务器名', examId: 'A1', userId: '5', nickname: '阿明' })
  })
})
