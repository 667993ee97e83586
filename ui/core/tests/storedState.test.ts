import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi, type PaperEntry } from '../api/examApi'
import { ensurePaper, pickRandomPaper, readSelectedPaper } from '../examPaper'
import { normalizeMediaUrl, normalizeMediaUrlWithBase } from '../mediaUrl'
import { mediaHost2 } from '../config'
import { emptyUserRecord, useUserStore } from '../stores/user'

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

describe('paper selection', () => {
  const listReply = (lists: PaperEntry[]) => ({ code: 1, data: { lists } })

  it.each([
    { name: 'missing key', stored: null },
    { name: 'not JSON', stored: 'nope' },
    { name: 'no id', stored: '{"title":"t"}' },
    { name: 'null id', stored: '{"id":null}' },
    { name: 'empty id', stored: '{"id":""}' },
  ])('reads no selection from $name', ({ stored }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    if (stored !== null) localStorage.setItem('selectedTestPaper', stored)
    expect(readSelectedPaper()).toBeNull()
  })

  it('keeps an existing selection without asking the server', async () => {
    localStorage.setItem('selectedTestPaper', '{"id":5,"title":"卷五"}')
    const list = vi.spyOn(examApi, 'listPapers')
    await expect(ensurePaper()).resolves.toEqual({ id: 5, title: '卷五' })
    expect(list).not.toHaveBeenCalled()
  })

  it('an empty-id selection is replaced by a random pick with the exam query', async () => {
    localStorage.setItem('selectedTestPaper', '{"id":""}')
    const list = vi.spyOn(examApi, 'listPapers').mockResolvedValue(listReply([{ id: 1 }, { id: 2 }, { id: 3 }]))
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    await expect(ensurePaper()).resolves.toEqual({ id: 2 })
    expect(list).toHaveBeenCalledWith({ fast: '2', page: 1, limit: 50, classify: '' })
    expect(JSON.parse(localStorage.getItem('selectedTestPaper') ?? '')).toEqual({ id: 2 })
  })

  it('picks the last paper for a random value just below 1', async () => {
    vi.spyOn(examApi, 'listPapers').mockResolvedValue(listReply([{ id: 1 }, { id: 2 }]))
    await expect(pickRandomPaper(() => 0.9999)).resolves.toEqual({ id: 2 })
  })

  it.each([
    { name: 'empty list', reply: listReply([]) },
    { name: 'refusal code', reply: { code: 0, msg: '没有试卷', data: { lists: [{ id: 1 }] } } },
    { name: 'no data', reply: { code: 1 } },
  ])('$name yields none and leaves the key unchanged', async ({ reply }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    localStorage.setItem('selectedTestPaper', '{"id":""}')
    vi.spyOn(examApi, 'listPapers').mockResolvedValue(reply)
    await expect(pickRandomPaper()).resolves.toBeNull()
    expect(localStorage.getItem('selectedTestPaper')).toBe('{"id":""}')
  })

  it('a failed request yields none', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(examApi, 'listPapers').mockRejectedValue(new Error('HTTP 500'))
    await expect(pickRandomPaper()).resolves.toBeNull()
    expect(logged.mock.calls[0]?.[0]).toBe('[examPaper] 获取试卷列表失败:')
  })
})

describe('media URL normaliser', () => {
  const base = 'https://cdn.example.cn'

  it.each([
    { input: undefined, want: '' },
    { input: '', want: '' },
    { input: '   ', want: '' },
    { input: '  https://a.cn/x.png  ', want: 'https://a.cn/x.png' },
    { input: '//a.cn/x.mp3', want: 'https://a.cn/x.mp3' },
    { input: 'http//a.cn/x', want: 'https://a.cn/x' },
    { input: 'HTTPS//a.cn/x', want: 'https://a.cn/x' },
    { input: 'https://https://a.cn/x', want: 'https:///a.cn/x' },
    { input: 'http://https://a.cn/x', want: 'https:///a.cn/x' },
    { input: '//http://a.cn/x', want: 'https:///a.cn/x' },
    { input: 'https://http:/a.cn/x', want: 'https://a.cn/x' },
    { input: '/uploads/a.png', want: `${base}/uploads/a.png` },
    { input: './uploads/a.png', want: `${base}/uploads/a.png` },
    { input: 'uploads/a.png', want: 'uploads/a.png' },
    { input: 'data:image/png;base64,AAA', want: 'data:image/png;base64,AAA' },
  ])('"$input" → "$want"', ({ input, want }) => {
    expect(normalizeMediaUrlWithBase(input, base)).toBe(want)
  })

  it('leaves relative addresses relative with an empty base', () => {
    expect(normalizeMediaUrlWithBase('/a.png', '')).toBe('/a.png')
  })

  it('does not double the slash of a base that ends in one', () => {
    expect(normalizeMediaUrlWithBase('/a.png', 'https://cdn.cn/')).toBe('https://cdn.cn/a.png')
  })

  it('uses the configured media host when no base is given', () => {
    expect(normalizeMediaUrl('/a.png')).toBe(`${mediaHost2}/a.png`)
    expect(normalizeMediaUrl('/a.png', '')).toBe('/a.png')
  })
})
