import { computed, type ComputedRef, type Ref } from 'vue'
import { useRouter } from 'vue-router'
import { guardedPush } from '@core/router/navigationLock'
import { useExamStore } from '@core/stores/exam'
import { useUserStore } from '@core/stores/user'
import type { EvaluationPayload } from '@speech/speechEngine'
import { candidateOf } from '../entry/candidate'
import type { ShellItemState } from '../frame/shellRules'
import { readExamData, type ExamData } from '../examRecords'
import type { useAnswerCycle } from './useAnswerCycle'

// What every exam item screen needs around its answering cycle: its step,
// the prepared paper, the candidate for the side panel, and the move on.

export function useItemScreen(step: number) {
  const exam = useExamStore()
  const user = useUserStore()
  const router = useRouter()

  // Before the frame mounts, so that it sees an item's step and runs the total countdown.
  exam.setCurrentStep(step)
  const data: Partial<ExamData> | null = readExamData()

  const candidate = computed(() => candidateOf(user.userInfo))
  const volume = computed(() => exam.volumeLevel)

  /** The guarded move to the next screen; false when another navigation holds the lock. */
  function moveOn(path: string): boolean {
    return guardedPush(router, path)
  }

  return { exam, data, candidate, volume, moveOn }
}

/**
 * What every item asks of an answer before it may be submitted: the prompt over, a recording
 * finished and long enough — unless the item's time is spent, when the answer is what exists.
 */
export function recordingComplete(cycle: ReturnType<typeof useAnswerCycle>, minSeconds: number): boolean {
  if (cycle.timeSpent.value) return true
  return (
    !cycle.isRecording.value &&
    cycle.hasRecording.value &&
    cycle.promptFinished.value &&
    cycle.answer.value.seconds >= minSeconds
  )
}

export interface ShellBindingOptions {
  candidate: Ref<{ avatar: string; name: string; ticket: string }>
  volume: Ref<number>
  canSubmit: Ref<boolean>
  submit: () => void
  minSeconds: number
  maxSeconds: number
}

export interface ShellBinding extends ShellItemState {
  onToggle: () => void
  onSubmit: () => void
  onNext: () => void
  'onTime-up': () => void
}

/** What the question shell is given by an item: the cycle's state, and its requests wired back to the cycle. */
export function shellBinding(cycle: ReturnType<typeof useAnswerCycle>, options: ShellBindingOptions): ComputedRef<ShellBinding> {
  return computed(() => ({
    mode: cycle.mode.value,
    progress: cycle.progress.value,
    recordedSeconds: cycle.recordedSeconds.value,
    avatar: options.candidate.value.avatar,
    name: options.candidate.value.name,
    ticket: options.candidate.value.ticket,
    volume: options.volume.value,
    isRecording: cycle.isRecording.value,
    canSubmit: options.canSubmit.value,
    // A recording that ended without a result may be made again too.
    hasRecording: cycle.hasRecording.value || cycle.attemptFailed.value,
    minSeconds: options.minSeconds,
    maxSeconds: options.maxSeconds,
    onToggle: cycle.toggle,
    onSubmit: options.submit,
    onNext: cycle.next,
    'onTime-up': cycle.next,
  }))
}

/** The service's own copy of an answer, as its result names it. */
export function serviceAudioOf(result: EvaluationPayload | null): string {
  const url = result?.audioUrl
  return typeof url === 'string' ? url : ''
}

/** The learner's uploaded recording when there is a usable one, else the service's copy. */
export function learnerAudioOf(learnerAudioUrl: string, serviceAudio: string): string {
  return learnerAudioUrl && !learnerAudioUrl.includes('undefined') ? learnerAudioUrl : serviceAudio
}
