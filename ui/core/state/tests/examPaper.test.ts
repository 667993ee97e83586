import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import type { PaperEntry } from '@core/api/endpoints/examTypes'
import { ensurePaper, pickRandomPaper, readSelectedPaper } from '../examPaper'

beforeEach(() => localStorage.clear())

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
