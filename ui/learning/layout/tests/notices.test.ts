import { beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { mediaHost2 } from '@core/app/config'
import { loadNotices, noticeTimeText, toNoticeItem } from '../notices'

describe('notice time', () => {
  const local = new Date(2026, 2, 7, 9, 5, 30)
  const seconds = Math.floor(local.getTime() / 1000)

  it.each([
    { name: 'seconds', value: seconds },
    { name: 'milliseconds', value: seconds * 1000 },
    { name: 'seconds as text', value: String(seconds) },
  ])('$name give 2026-03-07 09:05', ({ value }) => {
    expect(noticeTimeText(value)).toBe('2026-03-07 09:05')
  })

  it.each([undefined, null, '', 'soon'])('%s gives no text', (value) => {
    expect(noticeTimeText(value)).toBe('')
  })
})

describe('notices', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}))

  it('maps the server fields, with "通知" for a notice without a title', () => {
    expect(toNoticeItem({ id: 4, content: '<p>内容</p>', create_time: 0, attachment: 'https://x/a.pdf' })).toEqual({
      id: 4,
      title: '通知',
      desc: '<p>内容</p>',
      time: noticeTimeText(0),
      attachment: 'https://x/a.pdf',
    })
    expect(toNoticeItem({ id: 5, title: '停机维护' })).toMatchObject({ title: '停机维护', desc: '', time: '', attachment: '' })
    expect(toNoticeItem({ id: 6, attachment: '/media/notices/guide.pdf' }).attachment).toBe(`${mediaHost2}/media/notices/guide.pdf`)
  })

  it('reads the notices from data.lists', async () => {
    const list = vi.spyOn(learningApi, 'listNotices').mockResolvedValue({ code: 1, data: { lists: [{ id: 1, title: 'a' }] } })
    await expect(loadNotices()).resolves.toMatchObject([{ id: 1, title: 'a' }])
    expect(list).toHaveBeenCalledTimes(1)
  })

  it.each([
    { name: 'a refusal', outcome: () => Promise.resolve({ code: 0, msg: 'no' }) },
    { name: 'a list that is no list', outcome: () => Promise.resolve({ code: 1, data: { lists: {} } }) },
    { name: 'a failed request', outcome: () => Promise.reject(new Error('HTTP 500')) },
  ])('$name leaves the caller its list', async ({ outcome }) => {
    vi.spyOn(learningApi, 'listNotices').mockImplementation(outcome as never)
    await expect(loadNotices()).resolves.toBeNull()
    expect(console.error).toHaveBeenCalledWith('加载通知失败', expect.anything())
  })
})
