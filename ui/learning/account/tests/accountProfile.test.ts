import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { learningApi } from '@core/api/endpoints/learningApi'
import { ApiError } from '@core/api/errors'
import { toast } from '@core/app/toast'
import {
  AVATAR_MAX_BYTES,
  accountRecordFromProfile,
  avatarFileProblem,
  changeAvatar,
  changeMobile,
  changePassword,
  changeTextField,
  syncProfile,
} from '../accountProfile'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

function fakeStore(record: Record<string, unknown> = { name: '旧名', avatar: '', examId: '', userId: '7', mobile: '13800138000' }) {
  const store = {
    userInfo: record,
    setUserInfo: vi.fn((next: Record<string, unknown>) => {
      store.userInfo = next
    }),
  }
  return store
}

beforeEach(() => {
  localStorage.clear()
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
})

describe('profile synchronisation', () => {
  it('maps the profile: nickname, else username; no ticket gives an empty examId; the stored token stands in', () => {
    localStorage.setItem('token', 'tk-stored')
    const record = accountRecordFromProfile({ id: 9, nickname: '', username: 'xm', admission_ticket: null, mobile: '139', avatar: '/a.png' })
    expect(record).toMatchObject({ name: 'xm', examId: '', userId: '9', mobile: '139', avatar: '/a.png', token: 'tk-stored' })
  })

  it('applies the answer only while the learner is still on the screen', async () => {
    vi.spyOn(examApi, 'getPersonalIndex').mockResolvedValue({ code: 1, data: { userInfo: { id: 1, nickname: '新' } } })
    const store = fakeStore()
    await syncProfile(store, () => false)
    expect(store.setUserInfo).not.toHaveBeenCalled()
    await syncProfile(store, () => true)
    expect(store.userInfo).toMatchObject({ name: '新', userId: '1' })
  })

  it('a failed request keeps the record and only warns on the console', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(examApi, 'getPersonalIndex').mockRejectedValue(new Error('HTTP 500'))
    const store = fakeStore()
    await syncProfile(store, () => true)
    expect(store.setUserInfo).not.toHaveBeenCalled()
    expect(warn).toHaveBeenCalled()
  })
})

describe('profile field changes', () => {
  it.each([
    { field: 'nickname', typed: '  小明  ', sent: { nickname: '小明' }, merged: { name: '小明' } },
    { field: 'admission_ticket', typed: '123456', sent: { admission_ticket: '123456' }, merged: { examId: '123456' } },
  ] as const)('$field: sends the trimmed value, merges, syncs, says "修改成功"', async ({ field, typed, sent, merged }) => {
    const change = vi.spyOn(learningApi, 'changeProfile').mockResolvedValue({ code: 1 })
    const store = fakeStore()
    const sync = vi.fn(() => Promise.resolve())
    await expect(changeTextField(store, field, typed, sync)).resolves.toBe(true)
    expect(change).toHaveBeenCalledWith(sent)
    expect(store.userInfo).toMatchObject({ ...merged, userId: '7' })
    expect(sync).toHaveBeenCalledTimes(1)
    expect(toast.success).toHaveBeenCalledWith('修改成功')
  })

  it.each([
    { name: 'a refusal with msg', outcome: () => Promise.resolve({ code: 0, msg: '该准考证号已被使用' }), text: '该准考证号已被使用' },
    { name: 'a refusal with message only', outcome: () => Promise.resolve({ code: 0, message: '太长' }), text: '太长' },
    { name: 'a bare refusal', outcome: () => Promise.resolve({ code: 0 }), text: '修改失败' },
    { name: 'a thrown request with a body', outcome: () => Promise.reject(new ApiError('HTTP 500', { body: { msg: '服务器忙' } })), text: '服务器忙' },
    { name: 'a thrown request', outcome: () => Promise.reject(new Error('Network Error')), text: '修改失败' },
  ])('$name keeps the dialog open with "$text"', async ({ outcome, text }) => {
    vi.spyOn(learningApi, 'changeProfile').mockImplementation(outcome as never)
    const store = fakeStore()
    const sync = vi.fn(() => Promise.resolve())
    await expect(changeTextField(store, 'admission_ticket', '123456', sync)).resolves.toBe(false)
    expect(toast.error).toHaveBeenCalledWith(text)
    expect(store.setUserInfo).not.toHaveBeenCalled()
    expect(sync).not.toHaveBeenCalled()
  })
})

describe('avatar', () => {
  it.each([
    { file: { type: 'image/png', size: AVATAR_MAX_BYTES }, want: null },
    { file: { type: 'image/webp', size: AVATAR_MAX_BYTES + 1 }, want: '图片不要超过 2MB' },
    { file: { type: 'application/pdf', size: 10 }, want: '请选择图片文件' },
    { file: { type: '', size: 10 }, want: '请选择图片文件' },
  ])('$file.type of $file.size bytes → $want', ({ file, want }) => {
    expect(avatarFileProblem(file)).toBe(want)
  })

  const picture = new File([new Uint8Array([137, 80, 78, 71])], 'me.png', { type: 'image/png' })

  it('without a chosen file asks for one', async () => {
    const upload = vi.spyOn(learningApi, 'uploadPicture')
    await expect(changeAvatar(fakeStore(), null, vi.fn())).resolves.toBe(false)
    expect(toast.warning).toHaveBeenCalledWith('请先选择图片')
    expect(upload).not.toHaveBeenCalled()
  })

  it.each([
    { name: 'url', data: { url: '/media/u/1.png', fullurl: 'http://h/media/u/1.png' }, sent: '/media/u/1.png' },
    { name: 'fullurl only', data: { fullurl: 'http://h/media/u/1.png' }, sent: 'http://h/media/u/1.png' },
  ])('uploads and sets the address from $name', async ({ data, sent }) => {
    vi.spyOn(learningApi, 'uploadPicture').mockResolvedValue({ code: 1, data })
    const change = vi.spyOn(learningApi, 'changeProfile').mockResolvedValue({ code: 1 })
    const store = fakeStore()
    await expect(changeAvatar(store, picture, vi.fn(() => Promise.resolve()))).resolves.toBe(true)
    expect(change).toHaveBeenCalledWith({ avatar: sent })
    expect(store.userInfo.avatar).toBe(sent)
  })

  it.each([
    { name: 'an answer without an address', outcome: () => Promise.resolve({ code: 1, data: {} }), text: '图片上传失败' },
    { name: 'a refusal', outcome: () => Promise.resolve({ code: 0, msg: '仅支持 PNG' }), text: '仅支持 PNG' },
    { name: 'a thrown upload', outcome: () => Promise.reject(new Error('Network Error')), text: '头像上传失败' },
  ])('$name: "$text", no profile change', async ({ outcome, text }) => {
    vi.spyOn(learningApi, 'uploadPicture').mockImplementation(outcome as never)
    const change = vi.spyOn(learningApi, 'changeProfile')
    await expect(changeAvatar(fakeStore(), picture, vi.fn())).resolves.toBe(false)
    expect(toast.error).toHaveBeenCalledWith(text)
    expect(change).not.toHaveBeenCalled()
  })
})

describe('mobile and password', () => {
  it('a changed number is synced before "手机号修改成功"', async () => {
    const order: string[] = []
    vi.spyOn(learningApi, 'changeMobile').mockResolvedValue({ code: 1 })
    vi.mocked(toast.success).mockImplementation((text) => void order.push(text))
    await changeMobile('13900000001', '123456', async () => void order.push('sync'))
    expect(order).toEqual(['sync', '手机号修改成功'])
  })

  it.each([
    { call: () => changeMobile('13900000001', '1', vi.fn()), api: 'changeMobile', reply: { code: 0 }, text: '修改失败' },
    { call: () => changeMobile('13900000001', '1', vi.fn()), api: 'changeMobile', thrown: new Error('x'), text: '修改手机号失败' },
    { call: () => changePassword('old123', 'new123'), api: 'changePassword', reply: { code: 0, msg: '原密码错误' }, text: '原密码错误' },
    { call: () => changePassword('old123', 'new123'), api: 'changePassword', thrown: new Error('x'), text: '修改密码失败' },
    {
      call: () => changePassword('old123', 'new123'),
      api: 'changePassword',
      thrown: new ApiError('HTTP 502', { body: { message: '网关错误' } }),
      text: '网关错误',
    },
  ] as const)('$api failing with $text', async ({ call, api, text, ...outcome }) => {
    const spy = vi.spyOn(learningApi, api)
    if ('thrown' in outcome) spy.mockRejectedValue(outcome.thrown)
    else spy.mockResolvedValue(outcome.reply)
    await expect(call()).resolves.toBe(false)
    expect(toast.error).toHaveBeenCalledWith(text)
  })

  it('a changed password says so', async () => {
    const change = vi.spyOn(learningApi, 'changePassword').mockResolvedValue({ code: 1 })
    await expect(changePassword('old123', 'new123')).resolves.toBe(true)
    expect(change).toHaveBeenCalledWith('old123', 'new123')
    expect(toast.success).toHaveBeenCalledWith('密码修改成功')
  })
})
