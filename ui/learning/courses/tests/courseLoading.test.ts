import { beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { toast } from '@core/app/toast'
import { loadCourseCards, loadCourseDetail } from '../courseLoading'

vi.mock('@core/app/toast', () => ({ toast: { error: vi.fn() } }))

/** A server holding `count` entries, answering pages of 20 with `total`; the page is argument `pageAt`. */
function pagedServer(count: number, pageAt: number, failOn?: number) {
  const entry = (i: number) => ({ id: i, title: `第${i}项` })
  return vi.fn(async (...args: unknown[]) => {
    const page = Number(args[pageAt] ?? 1)
    if (page === failOn) throw new Error('HTTP 502')
    const lists = Array.from({ length: count }, (_, i) => entry(i + 1)).slice((page - 1) * 20, page * 20)
    return { code: 1, data: { lists, total: count, details: { title: '绕口令', tags: '' } } }
  })
}

beforeEach(() => {
  vi.mocked(toast.error).mockClear()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('course lists longer than a page', () => {
  it.each([
    { count: 5, pages: 1 },
    { count: 20, pages: 1 },
    { count: 45, pages: 3 },
  ])('$count courses are all shown, asked in $pages page(s)', async ({ count, pages }) => {
    const list = vi.spyOn(learningApi, 'listCourses').mockImplementation(pagedServer(count, 0) as never)
    const cards = await loadCourseCards()
    expect(cards.map((card) => card.id)).toEqual(Array.from({ length: count }, (_, i) => String(i + 1)))
    expect(list).toHaveBeenCalledTimes(pages)
  })

  it('a course of 45 lessons shows them all; a failed later page keeps those already loaded', async () => {
    vi.spyOn(learningApi, 'getCourseDetail').mockImplementation(pagedServer(45, 1) as never)
    expect((await loadCourseDetail('3'))?.lessons).toHaveLength(45)

    vi.spyOn(learningApi, 'getCourseDetail').mockImplementation(pagedServer(45, 1, 3) as never)
    expect((await loadCourseDetail('3'))?.lessons).toHaveLength(40)
    expect(toast.error).not.toHaveBeenCalled()
  })

  it('a total that never adds up stops at the first empty page', async () => {
    const list = vi.spyOn(learningApi, 'listCourses').mockImplementation((async (page = 1) =>
      ({ code: 1, data: { lists: page === 1 ? [{ id: 1, title: 'a' }] : [], total: 1000 } })) as never)
    expect(await loadCourseCards()).toHaveLength(1)
    expect(list).toHaveBeenCalledTimes(2)
  })
})
