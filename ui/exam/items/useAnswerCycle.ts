import { computed, onUnmounted, ref, shallowRef } from 'vue'
import { toast } from '@core/app/toast'
import { errorMessage } from '@core/api/errors'
import { useExamStore } from '@core/stores/exam'
import { AudioPlayer } from '@speech/recording/audioPlayer'
import { freshAnswerRecording, type AnswerRecording } from '@speech/recording/answerRecording'
import { keepAnswer, type RecordingType } from '@speech/recording/answerPersistence'
import { createSpeechEngine, type EvaluationParams, type EvaluationPayload, type SpeechEngine } from '@speech/speechEngine'
import { ItemCountdown } from './itemCountdown'

// The answering cycle all four exam items share: play the instruction
// prompt, record the answer while the speech engine evaluates it, keep the
// complete recording on disk and in the bucket, and hand a finished answer
// to the item's submission. The item adds its content, its start rules and
// what a submission does.

const TICK_MS = 1000
/** A submission held longer than this by its recording's upload says so. */
const UPLOAD_NOTICE_AFTER_MS = 800
const LANG_TYPE = 'zh-cmn-Hans-CN'

export interface AnswerCycleOptions {
  promptUrl: string
  /** The built-in time limit: the countdown starts here and the progress bar measures against it. */
  limitSeconds: number
  minSeconds: () => number
  recordingType: RecordingType
  /** The parameters the engine is created with. */
  engineParams: EvaluationParams
  /** The parameters of each new answer. */
  answerParams: () => EvaluationParams
  /** Checked before anything else when a recording is to start; false refuses (with the item's own toast). */
  mayStart?: () => boolean
  /** The prompt ended; `played` is false when it could not be played, which counts as ended. */
  onPromptEnd: (played: boolean) => void
  onPromptProgress?: (currentTime: number) => void
  /** A new answer is about to start. */
  onAnswerStart?: () => void
  onRealtime?: (payload: EvaluationPayload) => void
  onResult?: (payload: EvaluationPayload) => void
  /** Sends the finished answer; called by the next request and once a waited-for result arrives. */
  submit: () => Promise<void> | void
}

/** What an item submits: the latest result with its recording. */
interface KeptAnswer {
  result: EvaluationPayload | null
  seconds: number
  learnerAudioUrl: string
}

export function useAnswerCycle(options: AnswerCycleOptions) {
  const exam = useExamStore()

  const promptFinished = ref(false)
  const promptDuration = ref(0)
  const promptRemaining = ref(0)
  const isRecording = ref(false)
  const recordedSeconds = ref(0)
  /** An evaluation result has arrived at least once. */
  const hasRecording = ref(false)
  /** The last recording ended without a result: the learner may record again. */
  const attemptFailed = ref(false)
  const answer = ref<KeptAnswer>({ result: null, seconds: 0, learnerAudioUrl: '' })
  let submitAfterResult = false
  /** stopRecord was sent for the running recording; its result is on the way. */
  let stopping = false
  let toggling = false
  let left = false

  const engine = shallowRef<SpeechEngine | null>(null)
  let player: AudioPlayer | null = null
  let recording: AnswerRecording | null = null
  let previous: KeptAnswer | null = null
  let recordingStartedAt = 0
  let elapsedTimer: ReturnType<typeof setInterval> | null = null
  /** The last saving of a recording; a submission waits for it so it can name the upload. */
  let keeping: Promise<void> = Promise.resolve()

  const countdown = new ItemCountdown(options.limitSeconds, onBudgetUsed)
  /**
   * The item's recording time is spent: no new recording can be made, so what
   * exists (perhaps nothing) is the answer, and the learner must be able to hand it in.
   */
  const timeSpent = computed(() => countdown.remaining.value <= 0 && !isRecording.value)

  const mode = computed(() => (promptFinished.value ? 'recording' : 'playing'))
  const progress = computed(() => {
    if (!promptFinished.value) {
      const duration = promptDuration.value
      return duration > 0 ? ((duration - promptRemaining.value) / duration) * 100 : 0
    }
    return (recordedSeconds.value / options.limitSeconds) * 100
  })

  function startElapsed(): void {
    stopElapsed()
    recordingStartedAt = Date.now()
    elapsedTimer = setInterval(() => {
      recordedSeconds.value = Math.floor((Date.now() - recordingStartedAt) / 1000)
    }, TICK_MS)
  }

  function stopElapsed(): void {
    if (elapsedTimer !== null) clearInterval(elapsedTimer)
    elapsedTimer = null
  }

  function finishPrompt(played: boolean): void {
    if (promptFinished.value) return
    promptFinished.value = true
    options.onPromptEnd(played)
  }

  /** Without its prompt the item would offer no way to answer: it goes on as if the prompt had ended. */
  function promptFailed(err: unknown): void {
    console.error('播放音频失败:', err)
    if (left || promptFinished.value) return
    toast.error('播放音频失败，请重试')
    finishPrompt(false)
  }

  async function playPrompt(): Promise<void> {
    player = new AudioPlayer(
      options.promptUrl,
      () => {
        if (!left) finishPrompt(true)
      },
      (currentTime, duration, remaining) => {
        if (left) return
        promptDuration.value = duration
        promptRemaining.value = remaining
        options.onPromptProgress?.(currentTime)
      },
      () => promptFailed(new Error('播放中断')),
    )
    try {
      await player.play()
    } catch (err) {
      promptFailed(err)
    }
  }

  function ensureEngine(): SpeechEngine | null {
    if (engine.value) return engine.value
    try {
      const created = createSpeechEngine({
        micForbidCallback: (reason) => {
          toast.error(`麦克风权限被拒绝: ${reason}`)
          // Nothing is recorded without the microphone: the attempt is over, and may be made again.
          attemptEnded()
        },
        engineFirstInitFail: (_status, message) => toast.error(`初始化失败: ${String(message)}`),
        engineBackResultWarning: (_status, text) => toast.warning(`警告: ${text}`),
        engineBackResultError: (_status, text) => onEvaluationError(text),
        noNetwork: () => toast.error('网络连接异常'),
        micVolumeCallback: (level) => exam.setVolumeLevel(Math.min(Math.round(level), 100)),
        recorderBlob: (piece) => recording?.addAudioChunk(piece),
        getRealtimeResult: (payload) => options.onRealtime?.(payload),
        engineBackResultDone: (payload) => onResult(payload),
      })
      created.params = { ...options.engineParams }
      engine.value = created
      return created
    } catch (err) {
      console.error('❌ 引擎初始化失败:', err)
      toast.error(`引擎初始化失败: ${errorMessage(err)}`)
      return null
    }
  }

  function stopAnswer(current: SpeechEngine): void {
    if (!stopping) {
      stopping = true
      current.stopRecord()
    }
    stopElapsed()
    countdown.stop()
  }

  function startAnswer(current: SpeechEngine): void {
    options.onAnswerStart?.()
    previous = answer.value
    answer.value = { result: null, seconds: 0, learnerAudioUrl: '' }
    recordedSeconds.value = 0
    attemptFailed.value = false
    stopping = false
    recording = freshAnswerRecording()
    recording.startRecording()
    current.coreType.langType = LANG_TYPE
    const params = options.answerParams()
    current.params = params
    current.startRecord(params)
    isRecording.value = true
    // The countdown first, so that both timers tick in the same order: the
    // budget is charged for a second before the shell sees it recorded.
    countdown.start()
    // A budget already used up has stopped the new recording at once.
    if (!stopping) startElapsed()
  }

  /** Starts an answer, or stops the one being recorded. */
  function toggle(): void {
    if (toggling || left) return
    toggling = true
    try {
      if (options.mayStart && !options.mayStart()) return
      if (!promptFinished.value) {
        toast.warning('请等待测试音频播放完成后再开始录音')
        return
      }
      const current = ensureEngine()
      if (!current) return
      if (isRecording.value) stopAnswer(current)
      else startAnswer(current)
    } catch (err) {
      console.error('❌ 录音操作失败:', err)
      toast.error('录音操作失败，请重试')
    } finally {
      toggling = false
    }
  }

  /** The learner (or the shell's time-up) asks to finish: submit now, or once the result is in. */
  function next(): void {
    if (left) return
    if (isRecording.value) {
      submitAfterResult = true
      if (!stopping) toggle()
      return
    }
    submitAfterResult = false
    void options.submit()
  }

  function onBudgetUsed(): void {
    if (!isRecording.value || !engine.value) return
    submitAfterResult = true
    stopAnswer(engine.value)
    toast.warning('时间已到，录音自动停止')
  }

  /** Saves what the recording manager holds; the learner's address is kept for the answer it belongs to. */
  function keepRecording(target: KeptAnswer | null): void {
    const finished = recording
    recording = null
    if (!finished?.isRecording) return
    keeping = keepAnswer(finished, options.recordingType).then((saved) => {
      if (target) target.learnerAudioUrl = saved.learnerAudioUrl
    })
  }

  function onResult(payload: EvaluationPayload): void {
    if (left) return
    const kept: KeptAnswer = { result: payload, seconds: recordedSeconds.value, learnerAudioUrl: '' }
    answer.value = kept
    previous = null
    isRecording.value = false
    stopping = false
    hasRecording.value = true
    stopElapsed()
    keepRecording(kept)
    countdown.stop()
    toast.success('录音完成')
    options.onResult?.(payload)
    if (submitAfterResult) {
      submitAfterResult = false
      void options.submit()
    }
  }

  function onEvaluationError(text: string): void {
    toast.error(`评测错误: ${text}`)
    attemptEnded()
  }

  /** A recording that ends without a result: the answer before it, if any, stays the one to submit. */
  function attemptEnded(): void {
    if (left || !isRecording.value) return
    isRecording.value = false
    stopping = false
    stopElapsed()
    countdown.stop()
    // What was recorded stays on disk, though it has no result to go with.
    keepRecording(null)
    if (!answer.value.result && previous?.result) answer.value = previous
    previous = null
    attemptFailed.value = true
    if (submitAfterResult) {
      submitAfterResult = false
      if (answer.value.result || timeSpent.value) void options.submit()
    }
  }

  /**
   * The finished answer for the submission, once its recording is saved and sent. An upload
   * that takes a while is shown, so that a learner waiting on "下一题" knows why.
   */
  async function settledAnswer(): Promise<KeptAnswer> {
    const shown: Array<ReturnType<typeof toast.persistent>> = []
    const notice = setTimeout(() => shown.push(toast.persistent('正在上传录音，请稍候…')), UPLOAD_NOTICE_AFTER_MS)
    try {
      await keeping
    } finally {
      clearTimeout(notice)
      for (const open of shown) open.close()
    }
    return answer.value
  }

  function release(): void {
    left = true
    stopElapsed()
    countdown.stop()
    const current = engine.value
    if (current) {
      try {
        if (isRecording.value) current.stopRecord()
        current.cancelRecord()
        current.destroyEngine()
      } catch (err) {
        console.error('❌ 销毁引擎失败:', err)
      }
      engine.value = null
    }
    // An answer cut off by leaving is not submitted, but its sound is kept.
    keepRecording(null)
    isRecording.value = false
    player?.destroy()
    player = null
  }

  onUnmounted(release)

  return {
    promptFinished,
    isRecording,
    recordedSeconds,
    hasRecording,
    attemptFailed,
    answer,
    countdown,
    timeSpent,
    mode,
    progress,
    isLeft: () => left,
    playPrompt,
    toggle,
    next,
    settledAnswer,
    release,
  }
}
