import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useExamStore } from '../exam'

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers()
})
afterEach(() => vi.useRealTimers())

describe('exam store steps', () => {
  it.each([
    { name: 'next on 8 stays on 8', start: 8, act: 'nextStep', want: 8 },
    { name: 'next on 4 goes to 5', start: 4, act: 'nextStep', want: 5 },
    { name: 'previous on 1 stays on 1', start: 1, act: 'prevStep', want: 1 },
    { name: 'previous on 6 goes to 5', start: 6, act: 'prevStep', want: 5 },
  ] as const)('$name', ({ start, act, want }) => {
    const exam = useExamStore()
    exam.setCurrentStep(start)
    exam[act]()
    expect(exam.currentStep).toBe(want)
  })

  it.each([
    { given: 0, want: 1 },
    { given: 9, want: 8 },
    { given: Number.NaN, want: 1 },
  ])('setCurrentStep($given) keeps the step within 1–8: $want', ({ given, want }) => {
    const exam = useExamStore()
    exam.setCurrentStep(given)
    expect(exam.currentStep).toBe(want)
  })
})

describe('exam store time budget', () => {
  it('begins once: 1200 s and in progress, a second begin changes nothing', () => {
    const exam = useExamStore()
    exam.beginExam()
    expect(exam.totalRemainingTime).toBe(1200)
    expect(exam.examStatus).toBe('in_progress')
    exam.setTotalRemainingTime(500)
    exam.beginExam()
    expect(exam.totalRemainingTime).toBe(500)
  })

  it('the timer takes a second each 1000 ms, never below 0, and a restart does not double it', () => {
    const exam = useExamStore()
    exam.setTotalRemainingTime(3)
    exam.startTotalTimeTimer()
    exam.startTotalTimeTimer()
    vi.advanceTimersByTime(1000)
    expect(exam.totalRemainingTime).toBe(2)
    vi.advanceTimersByTime(5000)
    expect(exam.totalRemainingTime).toBe(0)
    exam.stopTotalTimeTimer()
    expect(exam.totalTimeTimer).toBeNull()
  })

  it('stopping keeps the remaining time for the next start', () => {
    const exam = useExamStore()
    exam.setTotalRemainingTime(100)
    exam.startTotalTimeTimer()
    vi.advanceTimersByTime(10_000)
    exam.stopTotalTimeTimer()
    vi.advanceTimersByTime(10_000)
    expect(exam.totalRemainingTime).toBe(90)
    exam.startTotalTimeTimer()
    vi.advanceTimersByTime(1000)
    expect(exam.totalRemainingTime).toBe(89)
  })

  it('reset returns to the start and stops the timer', () => {
    const exam = useExamStore()
    exam.beginExam()
    exam.setCurrentStep(6)
    exam.setVolumeLevel(140)
    expect(exam.volumeLevel).toBe(100)
    exam.setRecording('testVoice', new Blob(['x']))
    exam.startTotalTimeTimer()
    exam.resetExam()
    vi.advanceTimersByTime(5000)
    expect(exam.$state).toEqual({
      currentStep: 1,
      totalRemainingTime: 0,
      recordings: { testVoice: null, singleSyllable: null, multiSyllable: null, readEssay: null, topicSpeaking: null },
      examStatus: 'not_started',
      volumeLevel: 0,
      totalTimeTimer: null,
    })
  })
})
