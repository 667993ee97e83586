// The question shell's one action button and its time-up request, kept apart
// from the component so the rules can be checked case by case.

export interface ShellState {
  isRecording: boolean
  recordedSeconds: number
  minSeconds: number
  canSubmit: boolean
  hasRecording: boolean
  submitText: string
}

/** What an item hands the question shell: its answer's state, and the candidate for the side panel. */
export interface ShellItemState extends Omit<ShellState, 'submitText'> {
  mode: 'playing' | 'recording'
  progress: number
  maxSeconds: number
  avatar: string
  name: string
  ticket: string
  volume: number
}

export type ShellRequest = 'next' | 'submit' | 'toggle'

export interface ShellAction {
  request: ShellRequest
  text: string
}

/**
 * What the button offers: finishing a recording that is long enough, the
 * submission of a finished answer, or a new recording; nothing while a
 * recording is still shorter than the minimum.
 */
export function shellAction(state: ShellState): ShellAction | null {
  if (state.isRecording) {
    return state.minSeconds > 0 && state.recordedSeconds >= state.minSeconds
      ? { request: 'next', text: state.submitText }
      : null
  }
  if (state.canSubmit) return { request: 'submit', text: state.submitText }
  if (state.hasRecording) return { request: 'toggle', text: '重新录音' }
  return null
}

/** Whole recorded seconds as shown: capped at the maximum when there is one. */
export function shownSeconds(recordedSeconds: number, maxSeconds: number): number {
  const whole = Number.isFinite(recordedSeconds) ? Math.max(0, Math.floor(recordedSeconds)) : 0
  return maxSeconds > 0 ? Math.min(whole, maxSeconds) : whole
}

/** The progress bar's value, 0 to 100. */
export function shownProgress(progress: number): number {
  return Number.isFinite(progress) ? Math.min(100, Math.max(0, Math.round(progress))) : 0
}

/**
 * Fires once per recording when it reaches the maximum length; a recording
 * that starts again (0 recorded seconds) re-arms it.
 */
export class TimeUpLatch {
  private fired = false

  /** True exactly when the time-up request is due now. */
  update(isRecording: boolean, recordedSeconds: number, maxSeconds: number): boolean {
    if (isRecording && recordedSeconds === 0) this.fired = false
    if (!isRecording || this.fired || maxSeconds <= 0 || recordedSeconds < maxSeconds) return false
    this.fired = true
    return true
  }
}
