import { beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { toast } from '@core/app/toast'
import { kindText, labelLine, toCourseCard, updateText } from '../courseCards'
import { loadCourseDetail, nextLesson, type Lesson } from '../courseLoading'

describe('course cards', () => {
  it.each([
    { tags: '推荐,最新', hot: true, isNew: true, labels: ['推荐', '最新'] },
    { tags: '常考', hot: true, isNew: false, labels: ['常考'] },
    { tags: '升级版,,基础,', hot: false, isNew: true, labels: ['升级版', '基础'] },
    { tags: undefined, hot: false, isNew: false, labels: [] },
  ])('tags "$tags" give hot $hot, new $isNew', ({ tags, hot, isNew, labels }) => {
    const card = toCourseCard({ id: 7, tags })
    expect(card).toMatchObject({ hot, isNew, labels, tags: tags ?? '' })
  })

  it('fills the absent counts with 0 and keeps ids as text', () => {
    expect(toCourseCard({ id: 3, title: '声母' })).toMatchObject({ id: '3', visits: 0, totalnum: 0, title: '声母' })
  })

  it.each([
    [1, '视频'],
    [2, '音频'],
    [0, '课程'],
    [undefined, '课程'],
  ])('kind %s is "%s"', (isvideo, text) => {
    expect(kindText(isvideo)).toBe(text)
  })

  it('label line falls back from tags to category to 普通话', () => {
    expect(labelLine({ tags: '推荐,最新', category_name: '语音' })).toBe('推荐,最新')
    expect(labelLine({ tags: '', category_name: '语音' })).toBe('语音')
    expect(labelLine({ tags: '', category_name: '' })).toBe('普通话')
  })
})

describe('update text', () => {
  const now = new Date(2026, 3, 10, 12, 0, 0)
  const daysAgo = (days: number) => now.getTime() - days * 86_400_000

  it.each([
    { days: 0, text: '今天更新' },
    { days: 1, text: '昨天更新' },
    { days: 6, text: '6天前更新' },
    { days: 8, text: '1周前更新' },
    { days: 29, text: '4周前更新' },
  ])('$days days ago: $text', ({ days, text }) => {
    expect(updateText(daysAgo(days), now)).toBe(text)
    // Seconds read the same as milliseconds.
    expect(updateText(Math.floor(daysAgo(days) / 1000), now)).toBe(text)
  })

  it('30 days ago shows the date, and nothing shows for no time', () => {
    expect(updateText(daysAgo(30), now)).toBe(new Date(daysAgo(30)).toLocaleDateString('zh-CN'))
    expect(updateText('', now)).toBe('')
    expect(updateText(undefined, now)).toBe('')
  })
})

describe('course detail', () => {
  const lessons: Lesson[] = ['1', '2', '3'].map((id) => ({ id, title: id, video: '', thumbnail: '', video_time: '' }))

  it('moves to the next lesson and stops after the last', () => {
    expect(nextLesson(lessons, lessons[0]!)).toBe(lessons[1])
    expect(nextLesson(lessons, lessons[2]!)).toBeNull()
    expect(nextLesson(lessons, null)).toBeNull()
  })

  beforeEach(() => {
    vi.spyOn(toast, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })

  it('reads the title, tags and lessons', async () => {
    vi.spyOn(learningApi, 'getCourseDetail').mockResolvedValue({
      code: 1,
      data: { details: { title: '轻声', tags: '最新' }, lists: [{ id: 4, title: '一', video: 'a.mp4' }] },
    })
    await expect(loadCourseDetail('2')).resolves.toEqual({
      title: '轻声',
      tags: '最新',
      lessons: [{ id: '4', title: '一', video: 'a.mp4', thumbnail: '', video_time: '' }],
    })
  })

  it.each([
    { name: 'a refusal with its text', outcome: () => Promise.resolve({ code: 0, msg: '课程不存在或已下架' }), text: '课程不存在或已下架' },
    { name: 'a refusal without text', outcome: () => Promise.resolve({ code: 0 }), text: '获取课程详情失败' },
    { name: 'a failed request', outcome: () => Promise.reject(new Error('HTTP 500')), text: '获取课程详情失败' },
  ])('$name toasts "$text"', async ({ outcome, text }) => {
    vi.spyOn(learningApi, 'getCourseDetail').mockImplementation(outcome as never)
    await expect(loadCourseDetail('2')).resolves.toBeNull()
    expect(toast.error).toHaveBeenCalledWith(text)
  })
})
