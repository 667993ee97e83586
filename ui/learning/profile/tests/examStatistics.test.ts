import { describe, expect, it } from 'vitest'
import { examStatistics, gradeOf, trendDateLabel, trendSeries } from '../examStatistics'

describe('grades', () => {
  it.each([
    [100, '一级甲等', 'green'],
    [97, '一级甲等', 'green'],
    [92, '一级乙等', 'green'],
    [91.9, '二级甲等', 'orange'],
    [80, '二级乙等', 'orange'],
    [75, '三级甲等', 'grey'],
    [60, '三级乙等', 'grey'],
    [59.9, '未达到评级', 'red'],
    ['n/a', '未达到评级', 'red'],
    [120, '未达到评级', 'red'],
  ])('%s is %s (%s)', (score, grade, colour) => {
    expect(gradeOf(score)).toEqual({ grade, colour })
  })
})

describe('exam statistics', () => {
  it('counts by test_total, one decimal for max, min and mean, ids from id else record_id', () => {
    const stats = examStatistics({
      test_total: 12,
      lists: [
        { id: 5, total_score: 92, result_time_text: '2026-03-07 09:05', paper_title: '试卷一', fast_text: '快速' },
        { record_id: 6, total_score: '81.25', paper_title: '试卷二' },
        { total_score: 'x' },
      ],
    })
    expect(stats).toMatchObject({ totalCount: 12, maxScore: '92.0', minScore: '0.0', avgScore: '57.8' })
    expect(stats.recent.map((exam) => [exam.id, exam.difficulty, exam.grade])).toEqual([
      ['5', '快速', '一级乙等'],
      ['6', '普通', '二级乙等'],
      ['', '普通', '未达到评级'],
    ])
    expect(stats.recent[0]).toMatchObject({ date: '2026-03-07 09:05', title: '试卷一', score: 92 })
  })

  it('without entries the figures are zero and the count is the entries counted', () => {
    expect(examStatistics({ lists: [] })).toEqual({ totalCount: 0, maxScore: '0.0', minScore: '0.0', avgScore: 0, recent: [] })
    expect(examStatistics({ lists: [{ total_score: 70 }] }).totalCount).toBe(1)
  })
})

describe('trend series', () => {
  const now = new Date(2026, 2, 30, 15, 0)

  it.each([
    ['2026-03-07 09:05:30', '03-07 09:05'],
    ['2026-3-7T9:05', '03-07 09:05'],
    ['2026-03-07', '03-07'],
    ['昨天 10:00', '昨天'],
  ])('label of %s is %s', (text, label) => {
    expect(trendDateLabel(text)).toBe(label)
  })

  it('keeps the window from midnight n−1 days ago, oldest first, with the running best', () => {
    const series = trendSeries(
      [
        { result_time_text: '2026-03-29 10:00', total_score: 80.04 },
        { result_time_text: '2026-03-24 08:00', total_score: 90 },
        { result_time_text: '2026-03-23 23:59', total_score: 99 },
        { create_time_text: '2026-03-30 09:30', total_score: '85.55' },
        { result_time_text: 'not a time', total_score: 70 },
      ],
      7,
      now,
    )
    expect(series).toEqual({
      dates: ['03-24 08:00', '03-29 10:00', '03-30 09:30'],
      everyday: [90, 80, 85.6],
      best: [90, 90, 90],
    })
  })

  it('30 days drop what lies before midnight 29 days ago', () => {
    const entries = [
      { result_time_text: '2026-03-01 00:00', total_score: 60 },
      { result_time_text: '2026-02-28 23:59', total_score: 50 },
    ]
    expect(trendSeries(entries, 30, now).everyday).toEqual([60])
    expect(trendSeries(entries, 90, now).everyday).toEqual([50, 60])
  })
})
