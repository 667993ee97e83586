import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'
import { learningApi } from '@core/api/endpoints/learningApi'
import { examApi } from '@core/api/endpoints/examApi'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'
import { useUserStore } from '@core/stores/user'
import { openMessageDialog } from '@components/messageDialog'
import { logOut } from '../logout'
import { refreshUserRecord } from '../refreshUserRecord'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))
vi.mock('@components/messageDialog', () => ({ openMessageDialog: vi.fn() }))

let info: ReturnType<typeof vi.spyOn>
let warn: ReturnType<typeof vi.spyOn>
const router = { push: vi.fn(() => Promise.resolve()) } as unknown as Router & { push: ReturnType<typeof vi.fn> }

beforeEach(() => {
  localStorage.clear()
  sessionStorage.clear()
  setActivePinia(createPinia())
  router.push.mockClear()
  vi.mocked(toast.success).mockClear()
  info = vi.spyOn(logger, 'info').mockImplementation(() => {})
  warn = vi.spyOn(logger, 'warn').mockImplementation(() => {})
})

function signedIn() {
  localStorage.setItem('token', 'tk')
  localStorage.setItem('user', '{"id":7}')
  localStorage.setItem('examData', '{"paper_id":"1"}')
  localStorage.setItem('examResults', '{"record_id":"9"}')
  localStorage.setItem('examSource', 'profile')
  sessionStorage.setItem('token', 'tk')
  const user = useUserStore()
  user.setUserInfo({ name: '小明', userId: '7' })
  const exam = useExamStore()
  exam.beginExam()
  exam.setCurrentStep(6)
  return { user, exam }
}

describe('logout', () => {
  it('cancelled: nothing changes', async () => {
    vi.mocked(openMessageDialog).mockResolvedValue(false)
    const logout = vi.spyOn(learningApi, 'logout')
    const stores = signedIn()
    await expect(logOut(router, stores)).resolves.toBe(false)
    expect(openMessageDialog).toHaveBeenCalledWith(
      expect.objectContaining({ title: '退出确认', message: '确定要退出登录吗？', confirm: '确定', cancel: '取消', type: 'warning' }),
    )
    expect(logout).not.toHaveBeenCalled()
    expect(localStorage.getItem('token')).toBe('tk')
  })

  it.each([
    { name: 'the server confirms', outcome: () => Promise.resolve({ code: 1 }) },
    { name: 'the server call fails', outcome: () => Promise.reject(new Error('HTTP 502')) },
  ])('$name: the local session ends, the exam is reset, the login screen shows', async ({ outcome }) => {
    vi.mocked(openMessageDialog).mockResolvedValue(true)
    vi.spyOn(learningApi, 'logout').mockImplementation(outcome as never)
    const stores = signedIn()
    await expect(logOut(router, stores)).resolves.toBe(true)

    for (const key of ['token', 'user', 'userInfo', 'userId', 'examResults', 'examSource']) expect(localStorage.getItem(key)).toBeNull()
    expect(sessionStorage.getItem('token')).toBeNull()
    // An exam's paper outlives a logout.
    expect(localStorage.getItem('examData')).not.toBeNull()
    expect(stores.user.isLoggedIn).toBe(false)
    expect(stores.exam.$state).toMatchObject({ currentStep: 1, examStatus: 'not_started', totalRemainingTime: 0 })
    expect(router.push).toHaveBeenCalledWith('/login')
    expect(info).toHaveBeenCalledWith('用户主动退出登录 uid=7', 'auth')
    expect(info).toHaveBeenCalledWith('退出登录完成，本地登录态已清理', 'auth')
    expect(toast.success).toHaveBeenCalledWith('已退出登录')
  })

  it('a failed server call is logged as ignored', async () => {
    vi.mocked(openMessageDialog).mockResolvedValue(true)
    vi.spyOn(learningApi, 'logout').mockRejectedValue(new Error('HTTP 502'))
    await logOut(router, signedIn())
    expect(warn).toHaveBeenCalledWith('退出登录接口失败（忽略） HTTP 502', 'auth')
  })

  it('without a user id in the record the stored one is logged, else "-"', async () => {
    vi.mocked(openMessageDialog).mockResolvedValue(true)
    vi.spyOn(learningApi, 'logout').mockResolvedValue({ code: 1 })
    const user = useUserStore()
    const exam = useExamStore()
    localStorage.setItem('userId', '42')
    await logOut(router, { user, exam })
    expect(info).toHaveBeenCalledWith('用户主动退出登录 uid=42', 'auth')
    await logOut(router, { user, exam })
    expect(info).toHaveBeenCalledWith('用户主动退出登录 uid=-', 'auth')
  })
})

describe('user record refresh', () => {
  it('lays the profile over the record and over the stored "user"', async () => {
    localStorage.setItem('user', JSON.stringify({ id: 7, balance: 3, nickname: '旧' }))
    const user = useUserStore()
    user.setUserInfo({ name: '旧', userId: '7', examId: '1' })
    vi.spyOn(examApi, 'getPersonalIndex').mockResolvedValue({ code: 1, data: { userInfo: { id: 7, nickname: '新', test_num: 2 } } })
    await refreshUserRecord(user)
    expect(user.userInfo).toMatchObject({ name: '旧', nickname: '新', test_num: 2, examId: '1', userId: '7' })
    expect(JSON.parse(localStorage.getItem('user') ?? '')).toEqual({ id: 7, balance: 3, nickname: '新', test_num: 2 })
  })

  it('a failure leaves both as they were', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem('user', '{"id":7}')
    const user = useUserStore()
    vi.spyOn(examApi, 'getPersonalIndex').mockRejectedValue(new Error('HTTP 500'))
    await refreshUserRecord(user)
    expect(localStorage.getItem('user')).toBe('{"id":7}')
    expect(user.userInfo.name).toBe('')
  })
})
