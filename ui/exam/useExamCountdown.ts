import { computed, onMounted, onUnmounted, watch } from 'vue'
import { useRouter } from 'vue-router'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'
import { formatClock } from '@core/app/clock'
import { EXAM_TOTAL_SECONDS } from './examTiming'
import { SOUND_CHECK_STEP } from './examSteps'

/**
 * The exam's total countdown, for every screen inside the exam frame. The
 * budget is given on the first exam screen and runs only during the four
 * spoken items; leaving a screen pauses it and the next one resumes it, so
 * the remaining time carries over. When it runs out the exam ends and the
 * learner is sent home; the item in progress is not submitted.
 */
export function useExamCountdown() {
  const exam = useExamStore()
  const router = useRouter()

  const running = () => exam.examStatus === 'in_progress'

  onMounted(() => {
    exam.beginExam()
    if (exam.currentStep > SOUND_CHECK_STEP) exam.startTotalTimeTimer()
  })

  onUnmounted(() => exam.stopTotalTimeTimer())

  // The sound check sets the first item's step before it moves on.
  watch(
    () => exam.currentStep,
    (step, previous) => {
      if (previous === SOUND_CHECK_STEP && step === SOUND_CHECK_STEP + 1 && running()) exam.startTotalTimeTimer()
    },
  )

  watch(
    () => exam.totalRemainingTime,
    (remaining) => {
      if (!running() || remaining > 0) return
      exam.setExamStatus('completed')
      exam.stopTotalTimeTimer()
      toast.warning('考试时间已结束，考试自动完成')
      // Not the guarded push: the end of the exam must not be refused by a lock.
      router.push('/').catch(() => {})
    },
  )

  const timerText = computed(() =>
    exam.currentStep > SOUND_CHECK_STEP && running()
      ? `总时间剩余 ${formatClock(exam.totalRemainingTime)}`
      : `总时间 ${formatClock(EXAM_TOTAL_SECONDS)}`,
  )

  return { timerText }
}
