import { defineStore } from 'pinia'
import { EXAM_TOTAL_SECONDS } from '@exam/examTiming'
import { FIRST_STEP, LAST_STEP } from '@exam/examSteps'

export type ExamStatus = 'not_started' | 'in_progress' | 'completed'

/** Audio of each step; only the sound check keeps one today. */
export interface ExamRecordings {
  testVoice: Blob | null
  singleSyllable: Blob | null
  multiSyllable: Blob | null
  readEssay: Blob | null
  topicSpeaking: Blob | null
}

export type RecordingKey = keyof ExamRecordings

const TICK_MS = 1000

function emptyRecordings(): ExamRecordings {
  return { testVoice: null, singleSyllable: null, multiSyllable: null, readEssay: null, topicSpeaking: null }
}

/** A whole number within the bounds; anything unreadable gives the lower one. */
function clampWhole(value: number, low: number, high: number): number {
  return Number.isFinite(value) ? Math.min(high, Math.max(low, Math.round(value))) : low
}

/**
 * The simulated exam shared by its screens. Not persisted: a restarted
 * application starts a fresh exam.
 */
export const useExamStore = defineStore('exam', {
  state: () => ({
    currentStep: FIRST_STEP,
    totalRemainingTime: 0,
    recordings: emptyRecordings(),
    examStatus: 'not_started' as ExamStatus,
    volumeLevel: 0,
    totalTimeTimer: null as ReturnType<typeof setInterval> | null,
  }),
  actions: {
    setCurrentStep(step: number) {
      this.currentStep = clampWhole(step, FIRST_STEP, LAST_STEP)
    },
    nextStep() {
      this.setCurrentStep(this.currentStep + 1)
    },
    prevStep() {
      this.setCurrentStep(this.currentStep - 1)
    },
    setTotalRemainingTime(seconds: number) {
      this.totalRemainingTime = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0
    },
    decreaseTotalRemainingTime() {
      this.setTotalRemainingTime(this.totalRemainingTime - 1)
    },
    startTotalTimeTimer() {
      this.stopTotalTimeTimer()
      this.totalTimeTimer = setInterval(() => this.decreaseTotalRemainingTime(), TICK_MS)
    },
    stopTotalTimeTimer() {
      if (this.totalTimeTimer !== null) clearInterval(this.totalTimeTimer)
      this.totalTimeTimer = null
    },
    setRecording(key: RecordingKey, audio: Blob | null) {
      this.recordings[key] = audio
    },
    setExamStatus(status: ExamStatus) {
      this.examStatus = status
    },
    setVolumeLevel(level: number) {
      this.volumeLevel = clampWhole(level, 0, 100)
    },
    /** The budget is given once, on the first exam screen of an exam. */
    beginExam() {
      if (this.examStatus !== 'not_started') return
      this.totalRemainingTime = EXAM_TOTAL_SECONDS
      this.examStatus = 'in_progress'
    },
    resetExam() {
      this.stopTotalTimeTimer()
      this.currentStep = FIRST_STEP
      this.totalRemainingTime = 0
      this.recordings = emptyRecordings()
      this.examStatus = 'not_started'
      this.volumeLevel = 0
    },
  },
})
