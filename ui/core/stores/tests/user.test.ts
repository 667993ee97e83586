import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { emptyUserRecord, useUserStore } from '../user'

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('user store', () => {
  it('turns stored ids into text: number 12345 → "12345", null → ""', () => {
    localStorage.setItem(
      'userInfo',
      JSON.stringify({ name: '小明', examId: 12345, userId: null, mobile: '13800138000', test_num: 3 }),
    )
    const store = useUserStore()
    expect(store.userInfo).toEqual({
      name: '小明',
      examId: '12345',
      userId: '',
      mobile: '13800138000',
      avatar: '',
      test_num: 3,
    })
  })

  it.each([
    { name: 'missing key', stored: null, complaint: false },
    { name: 'text that is not JSON', stored: '{oops', complaint: true },
    { name: 'JSON that is no object', stored: '"text"', complaint: true },
  ])('$name gives the empty record', ({ stored, complaint }) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    if (stored !== null) localStorage.setItem('userInfo', stored)
    expect(useUserStore().userInfo).toEqual(emptyUserRecord())
    expect(logged.mock.calls.some((c) => c[0] === '解析用户信息失败:')).toBe(complaint)
  })

  it('is logged in exactly when a token was stored at creation', () => {
    expect(useUserStore().isLoggedIn).toBe(false)
    localStorage.setItem('token', 'tk')
    setActivePinia(createPinia())
    expect(useUserStore().isLoggedIn).toBe(true)
  })

  it('setUserInfo stores a text-id copy under userInfo and userId; clearUserInfo removes both', () => {
    const store = useUserStore()
    const record = { name: 'a', examId: null, userId: 9, mobile: '', avatar: '' }
    store.setUserInfo(record)
    expect(store.isLoggedIn).toBe(true)
    expect(store.userInfo.userId).toBe('9')
    expect(record.userId).toBe(9)
    expect(JSON.parse(localStorage.getItem('userInfo') ?? '')).toMatchObject({ userId: '9', examId: '' })
    expect(localStorage.getItem('userId')).toBe('9')

    store.clearUserInfo()
    expect(store.isLoggedIn).toBe(false)
    expect(store.userInfo).toEqual(emptyUserRecord())
    expect(localStorage.getItem('userInfo')).toBeNull()
    expect(localStorage.getItem('userId')).toBeNull()
  })

  it('keeps the record in memory when storage refuses to save it', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = useUserStore()
    store.setUserInfo({ name: 'b', userId: '1' })
    expect(store.userInfo.name).toBe('b')
    expect(logged.mock.calls.some((c) => c[0] === '保存用户信息失败:')).toBe(true)
  })
})
