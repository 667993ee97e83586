import { describe, expect, it } from 'vitest'
import { levelTagType, recordPage, recordRow, scoreClass } from '../records/recordList'

describe('the exam record list', () => {
  it('pages 31 records by 15 and figures the page shown only', () => {
    const page = recordPage({
      test_total: 31,
      lists: [{ total_score: 88.25 }, { total_score: '71.5' }, {}],
    })
    expect(page).toMatchObject({ total: 31, pages: 3, count: 31, highest: '88.3', average: '53.3' })
  })

  it('reads a total sent as numeric text, and an entry known only by its record_id', () => {
    const page = recordPage({ test_total: '31', lists: [{ record_id: 8, total_score: 70 }] })
    expect(page).toMatchObject({ total: 31, pages: 3 })
    expect(page.rows[0]!.id).toBe(8)
    expect(recordPage({ test_total: 'many', lists: [{}] })).toMatchObject({ total: 1, pages: 1 })
  })

  it('counts the entries when the server gives no total, and shows 0 for an empty page', () => {
    expect(recordPage({ lists: [{ total_score: 90 }] })).toMatchObject({ total: 1, pages: 1, highest: '90.0' })
    expect(recordPage({})).toMatchObject({ total: 0, pages: 0, rows: [], highest: '0', average: '0' })
  })

  it('takes each row\'s fields from the first one present', () => {
    expect(
      recordRow({ id: 7, create_time_text: '2026-01-02 10:00', paper_title: '卷一', testing_level_text: { name: '二级乙等' } }),
    ).toEqual({ id: 7, date: '2026-01-02 10:00', title: '卷一', kind: '普通', score: 0, level: '二级乙等' })
    expect(recordRow({ result_time_text: 'r', create_time_text: 'c', fast_text: '模拟考试', level: { title: '三级甲等' } })).toMatchObject({
      date: 'r',
      kind: '模拟考试',
      level: '三级甲等',
    })
  })

  it.each([
    ['一级乙等', 'success'],
    ['二级甲等', 'success'],
    ['二级乙等', 'warning'],
    ['三级乙等', 'danger'],
    ['不入级', 'info'],
  ])('tags %s as %s', (level, type) => {
    expect(levelTagType(level)).toBe(type)
  })

  it('marks scores from 90 as high and from 80 as medium', () => {
    expect([95, 90, 89.9, 80, 79.9].map(scoreClass)).toEqual(['high', 'high', 'medium', 'medium', ''])
  })
})
