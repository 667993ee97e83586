// The practice centre's cycle for every tab: load material, show a group, offer its
// model reading, record the learner, have the server evaluate the recording, then
// colour, count and score the group.

import { computed, reactive, ref, shallowRef } from 'vue'
import { examApi } from '@core/api/endpoints/examApi'
import type { NumberLike, PaperEntry } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import type {
  FollowReadingBody,
  FollowReadingResult,
  PronounceDetail,
  PronounceGroup,
  PronounceType,
} from '@core/api/endpoints/learningTypes'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { envelopeText, isSuccess, serverText, type ApiEnvelope } from '@core/api/types'
import { toast } from '@core/app/toast'
import { multiSyllableRefText } from '@speech/pinyin/pinyin'
import type { EvaluationPayload } from '@speech/speechEngine'
import {
  cleared,
  countLevels,
  type LevelCounts,
  type ReadingWord,
} from '@components/reading/readingCharacters'
import { replyData, toastThrown } from '@components/reading/serverData'
import { usePlayback } from '@components/reading/usePlayback'
import { recordingAddress, useReadingEngine } from '@components/reading/useReadingEngine'
import { MIN_RECORDING_SECONDS, useRecordingClock } from '@components/reading/useRecordingClock'
import {
  applyLevels,
  errorBookGroups,
  evaluationTestType,
  groupText,
  isArticleMode,
  joinedWordIds,
  paperGroup,
  paperTestType,
  serverRefText,
  type ErrorCategory,
  type FollowType,
  type PracticeGroup,
  type Selections,
  type SyllableKind,
  type TabKey,
} from './practiceMaterial'

export type PronounceDetails = NonNullable<PronounceDetail['details']>
type Playing = 'standard' | 'mine'

const PAPER_LIMIT = 50
const EMPTY_COUNTS: LevelCounts = { right: 0, inaccurate: 0, wrong: 0, missed: 0, total: 0 }

export function usePracticeCentre() {
  const tab = ref<TabKey>('tone')
  const selections = reactive<Selections>({ syllableKind: 1, followType: 1, readingType: 1, category: 1 })
  const showPinyin = ref(true)
  const loading = ref(false)

  const pronounceTypes = ref<PronounceType[]>([])
  const typeId = ref<NumberLike | null>(null)
  const sounds = ref<PronounceGroup[]>([])
  const sound = ref('')
  const itemId = ref<NumberLike | null>(null)
  const details = shallowRef<PronounceDetails | null>(null)

  const papers = ref<PaperEntry[]>([])
  const paperId = ref<NumberLike | null>(null)

  const groups = ref<PracticeGroup[]>([])
  const groupIndex = ref(0)
  const currentGroup = computed<PracticeGroup | undefined>(() => groups.value[groupIndex.value])
  const words = computed<ReadingWord[]>(() => currentGroup.value?.words ?? [])

  const recording = ref(false)
  const evaluating = ref(false)
  const modelAudio = ref('')
  const mineAudio = ref('')
  const hasResult = ref(false)
  const scoreDialog = ref(false)
  const counts = ref<LevelCounts>({ ...EMPTY_COUNTS })

  // Every change of material makes replies about the old material stale.
  let materialVersion = 0
  // A stopped recording whose evaluation has not come back yet.
  let awaitingResult = false

  const playback = usePlayback<Playing>()
  const clock = useRecordingClock(() => {
    toast.info('录音已达 240 秒上限，自动提交评测')
    stopRecording()
  })
  const engine = useReadingEngine({
    micForbidden: (reason) => `麦克风权限被拒绝：${reason}`,
    onResult: (payload) => handleResult(payload),
    onServiceError: resetRecordingState,
  })

  const articleMode = computed(() => isArticleMode(tab.value, selections))
  const evaluationType = computed(() => evaluationTestType(tab.value, selections))
  const segmentation = computed<0 | 1>(() => (articleMode.value ? 1 : 0))

  function resetRecordingState(): void {
    recording.value = false
    awaitingResult = false
    clock.reset()
    engine.volume.value = 0
  }

  /** Drops a recording in progress, or one stopped and still being evaluated by the service. */
  function cancelRecording(): void {
    if (!recording.value && !awaitingResult) return
    engine.cancel()
    resetRecordingState()
  }

  function changeMaterial(): void {
    materialVersion++
  }

  function clearResults(): void {
    const group = currentGroup.value
    if (group) group.words = group.words.map((word) => word.map(cleared))
    mineAudio.value = ''
    hasResult.value = false
    counts.value = { ...EMPTY_COUNTS }
  }

  function clearMaterial(): void {
    changeMaterial()
    groups.value = []
    groupIndex.value = 0
    modelAudio.value = ''
    mineAudio.value = ''
    hasResult.value = false
    counts.value = { ...EMPTY_COUNTS }
  }

  /** Runs one load of material with the overlay; replies to an older load are dropped. */
  async function load<T>(send: () => Promise<ApiEnvelope<T>>, fallback: string): Promise<{ data: T } | null> {
    cancelRecording()
    resetRecordingState()
    if (tab.value === 'error') playback.stop()
    const version = ++materialVersion
    loading.value = true
    try {
      const data = await replyData(send, fallback)
      return data === null || version !== materialVersion ? null : { data }
    } finally {
      if (version === materialVersion) loading.value = false
    }
  }

  async function fetchModelRecording(): Promise<void> {
    if (modelAudio.value || words.value.length === 0) return
    const version = materialVersion
    const group = currentGroup.value
    try {
      const reply = await learningApi.followReading({
        character: groupText(words.value),
        test_type: evaluationType.value,
        segmentation: segmentation.value,
      })
      const address = isSuccess(reply) ? normalizeMediaUrl(serverText(reply.data.standard_audio)) : ''
      if (!address || version !== materialVersion) return
      modelAudio.value = address
      if (group && tab.value !== 'error') group.modelAudio = address
    } catch {
      // Without a model reading the learner can still record.
    }
  }

  // The tone tab: types → sounds → one pronunciation with its two kinds of material.

  async function loadPronounceTypes(): Promise<void> {
    const answer = await load(() => learningApi.listPronounceTypes(), '获取发音类型失败')
    if (!answer) return
    pronounceTypes.value = Array.isArray(answer.data) ? answer.data : []
    if (typeId.value === null && pronounceTypes.value[0]) {
      typeId.value = pronounceTypes.value[0].id
      await loadSounds()
    }
  }

  async function loadSounds(): Promise<void> {
    if (typeId.value === null) return
    const id = typeId.value
    const answer = await load(() => learningApi.listPronounces(id), '获取发音列表失败')
    if (!answer) return
    sounds.value = answer.data.lists ?? []
    const first = sounds.value[0]
    sound.value = first?.sound ?? ''
    itemId.value = first?.items?.[0]?.id ?? null
    await loadItem()
  }

  async function loadItem(): Promise<void> {
    if (itemId.value === null) return
    const id = itemId.value
    const answer = await load(() => learningApi.getPronounceDetail(id), '获取发音内容失败')
    if (!answer) return
    details.value = answer.data.details ?? null
    selections.syllableKind = 1
    buildToneMaterial()
  }

  function buildToneMaterial(): void {
    const source = selections.syllableKind === 1 ? details.value?.monosyllable : details.value?.polysyllabic
    clearMaterial()
    groups.value = [paperGroup(source?.words, '')]
    void fetchModelRecording()
  }

  function chooseType(id: NumberLike): void {
    typeId.value = id
    void loadSounds()
  }

  function chooseSound(name: string): void {
    sound.value = name
    itemId.value = sounds.value.find((entry) => entry.sound === name)?.items?.[0]?.id ?? null
    void loadItem()
  }

  function chooseItem(id: NumberLike): void {
    itemId.value = id
    void loadItem()
  }

  function chooseSyllableKind(kind: SyllableKind): void {
    cancelRecording()
    selections.syllableKind = kind
    buildToneMaterial()
  }

  const letters = computed(() => sounds.value.find((entry) => entry.sound === sound.value)?.items ?? [])

  // Paper tabs: a list of papers, then the chosen paper cut into groups.

  async function loadPapers(): Promise<void> {
    const testType = paperTestType(tab.value, selections)
    if (testType === null) return
    const answer = await load(
      () => examApi.listPapers({ fast: 5, test_type: testType, page: 1, limit: PAPER_LIMIT }),
      '获取试卷列表失败',
    )
    if (!answer) return
    papers.value = answer.data.lists ?? []
    paperId.value = papers.value[0]?.id ?? null
    await loadContent()
  }

  async function loadContent(): Promise<void> {
    const testType = paperTestType(tab.value, selections)
    if (paperId.value === null || testType === null) return
    const id = paperId.value
    const withGranularity = testType === 3 || testType === 4
    const answer = await load(
      () =>
        learningApi.getReadingPaperDetails(
          withGranularity ? { id, test_type: testType, reading_type: selections.readingType } : { id, test_type: testType },
        ),
      '获取内容失败',
    )
    if (!answer) return
    const parts = answer.data.content ?? []
    groups.value = parts.map((part) => paperGroup(part.content, part.audio))
    groupIndex.value = 0
    modelAudio.value = groups.value[0]?.modelAudio ?? ''
    clearResults()
    void fetchModelRecording()
  }

  function choosePaper(id: NumberLike): void {
    paperId.value = id
    void loadContent()
  }

  function chooseReadingType(type: Selections['readingType']): void {
    selections.readingType = type
    void loadContent()
  }

  function chooseFollowType(type: FollowType): void {
    selections.followType = type
    void loadPapers()
  }

  // The error book.

  /** False when the list could not be loaded. */
  async function loadErrorBook(): Promise<boolean> {
    clearMaterial()
    const category = selections.category
    const answer = await load(() => learningApi.listFallible(category), '获取我的易错失败')
    if (!answer) return false
    groups.value = errorBookGroups(answer.data.lists ?? [], category)
    groupIndex.value = 0
    mineAudio.value = groups.value[0]?.mineAudio ?? ''
    if (groups.value.length === 0) toast.info('当前分类下还没有易错记录')
    void fetchModelRecording()
    return true
  }

  function chooseCategory(category: ErrorCategory): void {
    selections.category = category
    void loadErrorBook()
  }

  async function markMastered(): Promise<void> {
    const ids = joinedWordIds(currentGroup.value)
    if (!ids) {
      toast.warning('当前易错记录异常，请刷新后重试')
      return
    }
    try {
      const reply = await learningApi.removeFallible(ids.split(','))
      if (isSuccess(reply)) {
        toast.success('已移出易错')
        await loadErrorBook()
        return
      }
      // A reading scored all right has already mastered the entries on the server, which
      // then refuses them: the list says whether they are still open.
      const listed = await loadErrorBook()
      const asked = new Set(ids.split(','))
      const open = !listed || groups.value.some((group) => group.wordIds.some((id) => asked.has(id)))
      if (open) toast.error(envelopeText(reply, '操作失败'))
      else toast.success('已移出易错')
    } catch (error) {
      toastThrown(error, '操作失败')
    }
  }

  // Tabs and groups.

  function switchTab(next: TabKey): void {
    if (next === tab.value) return
    playback.stop()
    cancelRecording()
    clearMaterial()
    resetRecordingState()
    tab.value = next
    if (next === 'tone') {
      if (pronounceTypes.value.length === 0 || typeId.value === null) void loadPronounceTypes()
      else if (itemId.value !== null) void loadItem()
      else void loadSounds()
      return
    }
    if (next === 'error') {
      void loadErrorBook()
      return
    }
    papers.value = []
    paperId.value = null
    if (next === 'follow') selections.followType = 1
    if (next === 'read') selections.readingType = 3
    if (next === 'speak') selections.readingType = 1
    void loadPapers()
  }

  function moveToGroup(index: number): void {
    if (index < 0 || index >= groups.value.length) return
    cancelRecording()
    changeMaterial()
    groupIndex.value = index
    const group = groups.value[index]!
    hasResult.value = false
    counts.value = { ...EMPTY_COUNTS }
    if (tab.value === 'error') {
      mineAudio.value = group.mineAudio
      modelAudio.value = ''
    } else {
      modelAudio.value = group.modelAudio
      clearResults()
    }
    void fetchModelRecording()
  }

  // Playback.

  function play(which: Playing): void {
    const standard = which === 'standard'
    const url = standard ? modelAudio.value : mineAudio.value
    if (url) cancelRecording()
    void playback.toggle(which, url, {
      empty: standard ? '暂无示范发音' : '暂无我的发音',
      refused: standard ? '示范发音播放失败，请重试' : '我的发音播放失败，请重试',
      failed: standard ? '示范发音播放失败' : '我的发音播放失败',
    })
  }

  // Recording and evaluation.

  /** Refused while the last reading is scored: its reply belongs to that reading, not to a new one. */
  function startRecording(): void {
    if (words.value.length === 0 || recording.value || engine.stillScoring()) return
    playback.stop()
    if (!engine.ensureEngine()) return
    cancelRecording()
    clearResults()
    if (!engine.start('chapter', multiSyllableRefText(words.value))) return
    recording.value = true
    clock.start()
  }

  function stopRecording(): void {
    if (!recording.value) return
    if (clock.seconds.value < MIN_RECORDING_SECONDS) {
      cancelRecording()
      toast.warning('录音不足 10 秒，本次已取消')
      return
    }
    engine.stop()
    recording.value = false
    clock.stop()
    awaitingResult = true
  }

  function toggleRecording(): void {
    if (recording.value) stopRecording()
    else startRecording()
  }

  async function handleResult(payload: EvaluationPayload): Promise<void> {
    awaitingResult = false
    const address = recordingAddress(payload)
    if (!address) {
      toast.warning('未获取到录音地址，请重新跟读')
      return
    }
    mineAudio.value = address
    if (clock.seconds.value < MIN_RECORDING_SECONDS) {
      toast.warning('录音不足 10 秒，请重新跟读')
      return
    }
    await evaluate(address)
  }

  function evaluationRequest(address: string): (() => Promise<ApiEnvelope<FollowReadingResult>>) | null {
    const refText = serverRefText(words.value)
    if (tab.value === 'error') {
      const ids = joinedWordIds(currentGroup.value)
      if (!ids) {
        toast.warning('当前易错记录异常，请刷新后重试')
        return null
      }
      const category = selections.category
      return () => learningApi.readFallible(ids.split(','), address, category, refText)
    }
    const testType = evaluationType.value
    const body: FollowReadingBody = {
      character: groupText(words.value),
      mine_audio: address,
      test_type: testType,
      segmentation: segmentation.value,
      ref_text: refText,
      group: tab.value === 'tone' ? 3 : 1,
      group_id: (tab.value === 'tone' ? itemId.value : paperId.value) ?? '',
    }
    if (testType === 3 || testType === 4) body.reading_type = selections.readingType
    return () => learningApi.followReading(body)
  }

  async function evaluate(address: string): Promise<void> {
    if (!groupText(words.value)) return
    const send = evaluationRequest(address)
    if (!send) return
    const version = materialVersion
    const group = currentGroup.value!
    evaluating.value = true
    try {
      const reply = await send()
      if (version !== materialVersion) return
      if (!isSuccess(reply)) {
        toast.error(envelopeText(reply, '评测失败，请重试'))
        return
      }
      const data = reply.data ?? {}
      if (tab.value !== 'error') {
        const standard = normalizeMediaUrl(serverText(data.standard_audio))
        if (standard && !modelAudio.value) modelAudio.value = standard
        const mine = normalizeMediaUrl(serverText(data.mine_audio))
        if (mine) mineAudio.value = mine
      }
      group.words = applyLevels(group.words, data.words, {
        tab: tab.value,
        category: selections.category,
        wordIds: group.wordIds,
      })
      counts.value = countLevels(group.words.flat())
      hasResult.value = true
      scoreDialog.value = true
      // Missed characters are no standard reading either.
      const { wrong, inaccurate, missed } = counts.value
      if (wrong === 0 && inaccurate === 0 && missed === 0) {
        toast.success(tab.value === 'error' ? '读得很标准！可点「已掌握」移出易错' : '读得很标准！')
      }
    } catch (error) {
      if (version === materialVersion) toastThrown(error, '评测失败，请重试')
    } finally {
      evaluating.value = false
    }
  }

  /** "再读一遍": the dialog closes and a new recording starts at once. */
  function readAgain(): void {
    scoreDialog.value = false
    startRecording()
  }

  function open(): void {
    void loadPronounceTypes()
  }

  function close(): void {
    cancelRecording()
    resetRecordingState()
    playback.stop()
    engine.dispose()
  }

  return {
    tab,
    selections,
    showPinyin,
    loading,
    pronounceTypes,
    typeId,
    sounds,
    sound,
    letters,
    itemId,
    details,
    papers,
    paperId,
    groups,
    groupIndex,
    currentGroup,
    words,
    articleMode,
    recording,
    evaluating,
    scoring: engine.pending,
    seconds: clock.seconds,
    volume: engine.volume,
    modelAudio,
    mineAudio,
    hasResult,
    scoreDialog,
    counts,
    playing: playback.playing,
    open,
    close,
    switchTab,
    chooseType,
    chooseSound,
    chooseItem,
    chooseSyllableKind,
    choosePaper,
    chooseReadingType,
    chooseFollowType,
    chooseCategory,
    moveToGroup,
    play,
    toggleRecording,
    startRecording,
    stopRecording,
    readAgain,
    markMastered,
  }
}
