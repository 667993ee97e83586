// Special practice: item types, categories and a searchable, paged paper list; an open
// paper is read in one recording, which the server scores and keeps.

import { ref, shallowRef } from 'vue'
import type { NumberLike } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import type {
  LastAttempt,
  SpecialCategory,
  SpecialClassify,
  SpecialPaperDetail,
  SpecialPaperEntry,
  SpecialSubmitResult,
  TestType,
} from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess } from '@core/api/types'
import { toast } from '@core/app/toast'
import type { EvaluationPayload } from '@speech/speechEngine'
import { replyData, toastThrown } from '@components/reading/serverData'
import { recordingAddress, useReadingEngine } from '@components/reading/useReadingEngine'
import { MIN_RECORDING_SECONDS, useRecordingClock } from '@components/reading/useRecordingClock'
import { attemptSummary, paperTestType, recordingMode, stopRefusal, submitRefText } from './focusedPractice'

export function useSpecialPractice() {
  const categories = ref<SpecialCategory[]>([])
  const chosenType = ref<TestType>(1)
  const classifies = ref<SpecialClassify[]>([])
  const classifyId = ref<NumberLike>(0)
  const papers = ref<SpecialPaperEntry[]>([])
  const total = ref(0)
  const page = ref(1)
  const keyword = ref('')
  const loadingList = ref(false)

  const paper = shallowRef<SpecialPaperDetail | null>(null)
  const last = ref<LastAttempt | null>(null)
  const loadingPaper = ref(false)
  const recording = ref(false)
  const submitting = ref(false)
  const showPinyin = ref(true)
  const result = shallowRef<SpecialSubmitResult | null>(null)
  const recordingUrl = ref('')
  let listVersion = 0
  let paperVersion = 0
  // A stopped recording whose evaluation has not come back: it belongs to the paper open now.
  let awaitingResult = false

  const clock = useRecordingClock(() => {
    toast.info('已达到 240 秒上限，正在自动提交')
    stopRecording()
  })
  const engine = useReadingEngine({
    micForbidden: (reason) => `麦克风权限被拒绝：${reason}`,
    onResult: (payload) => handleResult(payload),
    // Without this a failed evaluation would leave the screen recording with nothing coming.
    onServiceError: () => {
      recording.value = false
      awaitingResult = false
      clock.stop()
    },
  })

  const paperType = (): TestType => paperTestType(paper.value, chosenType.value)

  /** Drops a recording in progress, or one still being evaluated, without submitting it. */
  function cancelRecording(): void {
    if (!recording.value && !awaitingResult) return
    engine.cancel()
    recording.value = false
    awaitingResult = false
    clock.stop()
  }

  async function loadCategories(): Promise<void> {
    const data = await replyData(() => learningApi.listSpecialCategories(), '获取分类失败')
    if (!data) return
    categories.value = Array.isArray(data.categories) ? data.categories : []
    const first = categories.value[0]
    if (first && !categories.value.some((entry) => Number(entry.type) === chosenType.value)) {
      chosenType.value = Number(first.type) as TestType
    }
    await loadClassifies()
    await loadPapers(true)
  }

  async function loadClassifies(): Promise<void> {
    classifies.value = []
    classifyId.value = 0
    const type = chosenType.value
    try {
      const reply = await learningApi.listSpecialClassifies(type)
      if (isSuccess(reply) && type === chosenType.value) classifies.value = reply.data.lists ?? []
    } catch {
      // The type's papers are listed without a category.
    }
    classifyId.value = classifies.value[0]?.id ?? 0
  }

  async function loadPapers(fromFirstPage: boolean): Promise<void> {
    if (fromFirstPage) page.value = 1
    const version = ++listVersion
    loadingList.value = true
    try {
      const query = { test_type: chosenType.value, classify: classifyId.value, page: page.value, keyword: keyword.value }
      const data = await replyData(() => learningApi.listSpecialPapers(query), '获取试卷失败')
      if (!data || version !== listVersion) return
      papers.value = data.lists ?? []
      total.value = Number(data.total) || 0
    } finally {
      if (version === listVersion) loadingList.value = false
    }
  }

  function backToListState(): void {
    cancelRecording()
    result.value = null
    clock.reset()
    paper.value = null
    paperVersion++
  }

  async function chooseType(type: TestType): Promise<void> {
    if (type === chosenType.value) return
    cancelRecording()
    chosenType.value = type
    last.value = null
    backToListState()
    await loadClassifies()
    await loadPapers(true)
  }

  function chooseClassify(id: NumberLike): void {
    if (id === classifyId.value) return
    cancelRecording()
    classifyId.value = id
    backToListState()
    void loadPapers(true)
  }

  async function openPaper(entry: SpecialPaperEntry): Promise<void> {
    cancelRecording()
    const version = ++paperVersion
    loadingPaper.value = true
    result.value = null
    try {
      const data = await replyData(() => learningApi.getSpecialDetail(entry.id, chosenType.value), '获取试卷失败')
      if (!data || version !== paperVersion) return
      paper.value = data
      last.value = data.last ?? null
      clock.reset()
    } finally {
      if (version === paperVersion) loadingPaper.value = false
    }
  }

  function backToList(): void {
    if (recording.value) {
      toast.warning('请先结束录音')
      return
    }
    backToListState()
  }

  /** A new attempt waits until the last one has its result, which belongs to that recording. */
  function startRecording(): void {
    const open = paper.value
    if (!open || submitting.value || recording.value || engine.stillScoring()) return
    if (!engine.ensureEngine()) return
    result.value = null
    const mode = recordingMode(paperType())
    if (!engine.start(mode, mode === 'freedom' ? '' : (open.ref_text ?? ''))) return
    recording.value = true
    clock.start()
  }

  function stopRecording(): void {
    if (!recording.value) return
    const refusal = stopRefusal(clock.seconds.value)
    if (refusal) {
      toast.warning(refusal)
      return
    }
    engine.stop()
    recording.value = false
    awaitingResult = true
    clock.stop()
  }

  async function handleResult(payload: EvaluationPayload): Promise<void> {
    awaitingResult = false
    recording.value = false
    clock.stop()
    const address = recordingAddress(payload)
    if (!address) {
      toast.warning('未获取到录音地址，请重新录制')
      return
    }
    if (clock.seconds.value < MIN_RECORDING_SECONDS) {
      toast.warning('录音不足 10 秒，请重新录制')
      return
    }
    await submit(address)
  }

  async function submit(address: string): Promise<void> {
    const open = paper.value
    if (!open) return
    submitting.value = true
    try {
      const reply = await learningApi.submitSpecial({
        paper_id: open.id,
        test_type: paperType(),
        mine_audio: address,
        usage_time: clock.seconds.value,
        test_id: open.id,
        ref_text: submitRefText(open),
      })
      if (!isSuccess(reply)) {
        toast.error(envelopeText(reply, '提交失败，请重试'))
        return
      }
      const summary = attemptSummary(reply.data, open.id)
      // The row changes in place, without reloading the list.
      const row = papers.value.find((entry) => String(entry.id) === String(open.id))
      if (row) row.last = summary
      if (paper.value === open) {
        result.value = reply.data
        last.value = summary
        recordingUrl.value = address
      }
      toast.success('练习已保存')
    } catch (error) {
      toastThrown(error, '提交失败，请重试')
    } finally {
      submitting.value = false
    }
  }

  function open(): void {
    void loadCategories()
  }

  function close(): void {
    clock.stop()
    engine.dispose()
  }

  return {
    categories,
    chosenType,
    classifies,
    classifyId,
    papers,
    total,
    page,
    keyword,
    loadingList,
    paper,
    last,
    loadingPaper,
    recording,
    submitting,
    scoring: engine.pending,
    showPinyin,
    result,
    recordingUrl,
    seconds: clock.seconds,
    open,
    close,
    chooseType,
    chooseClassify,
    search: () => loadPapers(true),
    refresh: () => loadPapers(false),
    changePage: (next: number) => {
      page.value = next
      void loadPapers(false)
    },
    openPaper,
    backToList,
    startRecording,
    stopRecording,
  }
}
