import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { gradeDescription, gradeFor, oneDecimal, useGradesStore } from '../grades'

beforeEach(() => setActivePinia(createPinia()))

describe('grades', () => {
  it.each([
    [100, '一级甲等'],
    [97, '一级甲等'],
    [96.99, '一级乙等'],
    [92, '一级乙等'],
    [91.9, '二级甲等'],
    [87, '二级甲等'],
    [86.95, '二级乙等'],
    [80, '二级乙等'],
    [79.9, '三级甲等'],
    [70, '三级甲等'],
    [69.9, '三级乙等'],
    [60, '三级乙等'],
    [59.9, '不入级'],
    [0, '不入级'],
  ])('a total of %s is %s', (total, grade) => {
    expect(gradeFor(total)).toBe(grade)
  })

  it('describes each grade, and any other text in general words', () => {
    expect(gradeDescription('二级甲等')).toBe('音色较柔和；音质较纯净，偶有杂音；音高较恰当，语音较清晰')
    expect(gradeDescription('未达评级')).toBe('综合语音表现评估')
  })

  it('recomputes total and grade with each item score; non-numbers count as 0', () => {
    const grades = useGradesStore()
    grades.setSingleSyllableScore(9.55)
    grades.setMultiSyllableScore('17.3')
    grades.setReadEssayScore('n/a')
    grades.setTopicSpeakingScore(null)
    expect(grades.totalScore).toBe(26.9)
    expect(grades.level).toBe('不入级')
    grades.setReadEssayScore(26.5)
    grades.setTopicSpeakingScore(35)
    expect(grades.totalScore).toBe(88.4)
    expect(grades.level).toBe('二级甲等')
    grades.resetGrades()
    expect(grades.$state).toEqual({
      scores: { singleSyllable: 0, multiSyllable: 0, readEssay: 0, topicSpeaking: 0 },
      totalScore: 0,
      level: '',
    })
  })

  it.each([
    [88.25, 88.3],
    [1.005, 1],
    [99.55, 99.6],
    ['12.34', 12.3],
    [undefined, 0],
  ])('rounds %s to one decimal as %s', (value, rounded) => {
    expect(oneDecimal(value)).toBe(rounded)
  })
})
