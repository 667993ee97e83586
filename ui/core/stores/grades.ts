import { defineStore } from 'pinia'

// The scores of the exam result shown last: the result screen fills it from
// the score sheet, and the answer detail reads it.

/** Grades from the total, first match wins; the thresholds are inclusive. */
export const GRADE_THRESHOLDS: readonly (readonly [number, string])[] = [
  [97, '一级甲等'],
  [92, '一级乙等'],
  [87, '二级甲等'],
  [80, '二级乙等'],
  [70, '三级甲等'],
  [60, '三级乙等'],
]
export const NO_GRADE = '不入级'

const GRADE_DESCRIPTIONS: Readonly<Record<string, string>> = {
  一级甲等: '音色柔和，圆润浑厚；音质纯净，无杂乱音；音高恰当，清晰饱满',
  一级乙等: '音色柔和，较为圆润；音质纯净；音高恰当，较为清晰饱满',
  二级甲等: '音色较柔和；音质较纯净，偶有杂音；音高较恰当，语音较清晰',
  二级乙等: '音色不够柔和；音质不够纯净，有杂音；音高不够恰当，语音不够清晰',
  三级甲等: '音色生硬；音质不纯净，杂音较多；音高不恰当，语音不清晰',
  三级乙等: '音色生硬，音涩；音质不纯净，杂音多；音高明显不恰当，语音明显不清晰',
  不入级: '方言语调明显，音色差，音质差',
}

export function gradeFor(total: number): string {
  for (const [least, grade] of GRADE_THRESHOLDS) if (total >= least) return grade
  return NO_GRADE
}

export function gradeDescription(grade: string): string {
  return GRADE_DESCRIPTIONS[grade] ?? '综合语音表现评估'
}

/** A score as a number; text digits are read, anything else counts as 0. */
export function scoreValue(value: unknown): number {
  if (typeof value === 'string' && value.trim() === '') return 0
  const n = typeof value === 'number' || typeof value === 'string' ? Number(value) : NaN
  return Number.isFinite(n) ? n : 0
}

/** One decimal, halves away from zero (the epsilon keeps 88.25 from reading as 88.24999…). */
export function oneDecimal(value: unknown): number {
  const n = scoreValue(value)
  return (Math.sign(n) * Math.round((Math.abs(n) + Number.EPSILON) * 10)) / 10
}

export interface ItemScores {
  singleSyllable: number
  multiSyllable: number
  readEssay: number
  topicSpeaking: number
}

const zeroScores = (): ItemScores => ({ singleSyllable: 0, multiSyllable: 0, readEssay: 0, topicSpeaking: 0 })

export const useGradesStore = defineStore('grades', {
  state: () => ({
    scores: zeroScores(),
    totalScore: 0,
    level: '',
  }),
  actions: {
    setScore(item: keyof ItemScores, score: unknown) {
      this.scores[item] = scoreValue(score)
      this.recompute()
    },
    setSingleSyllableScore(score: unknown) {
      this.setScore('singleSyllable', score)
    },
    setMultiSyllableScore(score: unknown) {
      this.setScore('multiSyllable', score)
    },
    setReadEssayScore(score: unknown) {
      this.setScore('readEssay', score)
    },
    setTopicSpeakingScore(score: unknown) {
      this.setScore('topicSpeaking', score)
    },
    /** The total from the four scores, and the grade from the total. */
    recompute() {
      const s = this.scores
      this.totalScore = oneDecimal(s.singleSyllable + s.multiSyllable + s.readEssay + s.topicSpeaking)
      this.level = gradeFor(this.totalScore)
    },
    resetGrades() {
      this.scores = zeroScores()
      this.totalScore = 0
      this.level = ''
    },
  },
})
