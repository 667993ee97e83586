import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { useUserStore } from '@core/stores/user'
import { refreshCheckedCandidate, restoreCandidateFromStorage, synchroniseCandidate } from '../entry/candidate'
import { choosePaper } from '../entry/paperChoice'
import { retryAddress } from '../frame/useCandidateAvatar'

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

const SERVER = { id: 42, nickname: '', username: '学员0001', admission_ticket: '183031848026', avatar: '//cdn/a.png', mobile: '13900000001' }

describe('the candidate on the exam entry', () => {
  it('comes from the server and is stored as the user record, the server\'s fields winning', async () => {
    localStorage.setItem('token', 'tk')
    vi.spyOn(examApi, 'getPersonalIndex').mockResolvedValue({ code: 1, data: { userInfo: SERVER } })
    await expect(synchroniseCandidate()).resolves.toEqual({ name: '学员0001', ticket: '183031848026', avatar: '//cdn/a.png' })
    expect(useUserStore().userInfo).toMatchObject({
      name: '学员0001',
      examId: '183031848026',
      userId: '42',
      token: 'tk',
      // The server's own avatar field wins over the normalised one.
      avatar: '//cdn/a.png',
    })
    expect(JSON.parse(localStorage.getItem('userInfo') ?? '{}')).toMatchObject({ name: '学员0001' })
  })

  it.each([
    { name: 'without network', reply: () => Promise.reject(new Error('Failed to fetch')) },
    { name: 'after a refusal', reply: () => Promise.resolve({ code: 0, msg: '请登录' }) },
  ])('falls back to the stored record $name', async ({ reply }) => {
    vi.spyOn(examApi, 'getPersonalIndex').mockImplementation(reply as never)
    localStorage.setItem('userInfo', JSON.stringify({ nickname: '小明', admission_ticket: '8001', examId: '8001', userId: '1' }))
    await expect(synchroniseCandidate()).resolves.toMatchObject({ name: '小明', ticket: '8001' })
  })

  it('falls back to the login\'s record last, and to nothing', async () => {
    vi.spyOn(examApi, 'getPersonalIndex').mockRejectedValue(new Error('down'))
    localStorage.setItem('user', JSON.stringify({ id: 5, username: '学员0005', admission_ticket: '9' }))
    await expect(synchroniseCandidate()).resolves.toMatchObject({ name: '学员0005', ticket: '9' })
    expect(useUserStore().userInfo).toMatchObject({ name: '学员0005', examId: '9', userId: '5' })
    localStorage.clear()
    setActivePinia(createPinia())
    await expect(synchroniseCandidate()).resolves.toBeNull()
  })

  it('on the information check merges the server\'s record into the stored one', async () => {
    useUserStore().setUserInfo({ name: '旧名', examId: '1', userId: '42', mobile: '', avatar: '', mock_exam_avatar: '/m.png' })
    vi.spyOn(examApi, 'getPersonalIndex').mockResolvedValue({ code: 1, data: { userInfo: { ...SERVER, nickname: '新名' } } })
    await expect(refreshCheckedCandidate()).resolves.toEqual({ name: '新名', ticket: '183031848026', avatar: '/m.png' })
  })

  it('is restored from storage by the sound check only when the store has lost it', () => {
    localStorage.setItem('userInfo', JSON.stringify({ name: '小红', examId: '7' }))
    const store = useUserStore()
    store.$patch({ userInfo: { name: '', examId: '', mobile: '', avatar: '', userId: '' } })
    restoreCandidateFromStorage()
    expect(store.userInfo.name).toBe('小红')
  })
})

describe('the paper of the exam entered', () => {
  it('keeps a selection that already is the paper named', async () => {
    localStorage.setItem('selectedTestPaper', '{"id":4,"title":"快速体验卷","fast":2}')
    await expect(choosePaper('4')).resolves.toEqual({ id: 4, title: '快速体验卷', fast: 2 })
    expect(localStorage.getItem('selectedTestPaper')).toBe('{"id":4,"title":"快速体验卷","fast":2}')
  })

  it('selects the paper named, keeping the stored entry\'s fields', async () => {
    localStorage.setItem('selectedTestPaper', '{"id":1,"title":"卷一"}')
    await choosePaper('9')
    expect(JSON.parse(localStorage.getItem('selectedTestPaper') ?? '')).toEqual({ id: '9', title: '卷一', fast: 2 })
  })

  it('picks a new random paper without a name, once however often it is awaited', async () => {
    localStorage.setItem('selectedTestPaper', '{"id":1}')
    const list = vi.spyOn(examApi, 'listPapers').mockResolvedValue({ code: 1, data: { lists: [{ id: 3 }] } })
    const pick = choosePaper(undefined)
    await Promise.all([pick, pick])
    expect(list).toHaveBeenCalledTimes(1)
    expect(localStorage.getItem('selectedTestPaper')).toBe('{"id":3}')
  })
})

describe('a candidate picture that fails to load', () => {
  it('is tried once more on the media host when it is on the second one', () => {
    expect(retryAddress('https://img.example.com/a.png', 'https://img.example.com', 'https://media.example.com')).toBe(
      'https://media.example.com/a.png',
    )
    expect(retryAddress('https://other.example.com/a.png', 'https://img.example.com', 'https://media.example.com')).toBeNull()
    expect(retryAddress('https://img.example.com/a.png', 'https://img.example.com', 'https://img.example.com')).toBeNull()
  })
})
