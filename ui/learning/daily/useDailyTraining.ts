// Daily training: the directory of 30 days, the chosen day's set, the model reading
// of any item, and a whole section tested in one recording, scored item by item and
// recorded on the server.

import { computed, reactive, ref, shallowRef } from 'vue'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { TrainingDay, Weakness } from '@core/api/endpoints/learningTypes'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { envelopeText, isSuccess, serverText } from '@core/api/types'
import { toast } from '@core/app/toast'
import type { EvaluationPayload } from '@speech/speechEngine'
import { flattenResults } from '@components/reading/readingCharacters'
import { replyData, toastThrown } from '@components/reading/serverData'
import { usePlayback } from '@components/reading/usePlayback'
import { recordingAddress, useReadingEngine } from '@components/reading/useReadingEngine'
import { MIN_RECORDING_SECONDS, useRecordingClock } from '@components/reading/useRecordingClock'
import {
  dayProgress,
  daySet as toDaySet,
  engineRefText,
  scoreSection,
  scoreToast,
  sectionItems,
  serverRefText,
  testTypeOf,
  type DailyItem,
  type DaySet,
  type SectionKey,
} from './dailyTraining'

export const TESTING_REFUSAL = '正在测试录音，请先点「结束并评分」'

/** A section that was tested: its items and the day they belong to. */
interface TestedSection {
  key: SectionKey
  items: DailyItem[]
  date: string
}

export function useDailyTraining() {
  const days = ref<TrainingDay[]>([])
  const weakness = shallowRef<Weakness>({})
  const chosenDate = ref('')
  const set = ref<DaySet | null>(null)
  const loadingDirectory = ref(false)
  const loadingSet = ref(false)

  const testing = ref<SectionKey | null>(null)
  // The section of the last recording; while that one is scored, no other may start.
  const lastTested = ref<SectionKey | null>(null)
  const lastScores = reactive<Partial<Record<SectionKey, number>>>({})
  const fetchingId = ref<string | null>(null)
  // Set while a section is recorded, kept until its result has been handled.
  let tested: TestedSection | null = null
  let closed = false

  const playback = usePlayback<string>()
  const clock = useRecordingClock(() => {
    toast.info('录音已达 240 秒上限，自动提交评测')
    endTest()
  })
  const engine = useReadingEngine({
    micForbidden: () => '麦克风权限被拒绝，请在系统设置中允许',
    onResult: (payload) => handleResult(payload),
    onServiceError: () => {
      testing.value = null
      tested = null
      clock.stop()
    },
  })

  const sections = computed(() => {
    const items = set.value?.items ?? []
    return { single: sectionItems(items, 'single'), multi: sectionItems(items, 'multi') }
  })
  const playingId = computed(() => fetchingId.value ?? playback.playing.value)
  /** The section whose recording is being scored. */
  const scoring = computed<SectionKey | null>(() => (engine.pending.value ? lastTested.value : null))

  function updateDirectory(date: string, total: number, done: number): void {
    const entry = days.value.find((day) => day.date === date)
    if (entry) Object.assign(entry, dayProgress(total, done))
  }

  async function loadDirectory(): Promise<void> {
    loadingDirectory.value = true
    try {
      const data = await replyData(() => learningApi.getTrainingDirectory(), '获取训练目录失败')
      if (!data) return
      days.value = Array.isArray(data.days) ? data.days : []
      if (data.weakness) weakness.value = data.weakness
      if (!chosenDate.value) chosenDate.value = serverText(data.today) || (days.value[0]?.date ?? '')
      await loadDay(chosenDate.value)
    } finally {
      loadingDirectory.value = false
    }
  }

  async function loadDay(date: string): Promise<void> {
    if (!date) return
    loadingSet.value = true
    try {
      const data = await replyData(() => learningApi.getTrainingDay(date), '获取训练内容失败')
      if (!data || date !== chosenDate.value) return
      set.value = toDaySet({ date, ...data })
      if (data.weakness) weakness.value = data.weakness
      updateDirectory(date, set.value.total, set.value.done)
    } finally {
      if (date === chosenDate.value) loadingSet.value = false
    }
  }

  /** Another day; refused during a test, whose scores belong to the day it was made for. */
  function chooseDay(date: string): void {
    if (date === chosenDate.value) return
    if (testing.value) {
      toast.warning(TESTING_REFUSAL)
      return
    }
    playback.stop()
    chosenDate.value = date
    void loadDay(date)
  }

  async function playItem(item: DailyItem): Promise<void> {
    if (testing.value) {
      toast.warning(TESTING_REFUSAL)
      return
    }
    playback.stop()
    fetchingId.value = item.id
    if (!item.standardAudio) {
      try {
        const reply = await learningApi.followReading({
          character: item.text,
          test_type: item.kind === '词' ? 2 : 1,
          segmentation: 0,
        })
        const address = isSuccess(reply) ? normalizeMediaUrl(serverText(reply.data.standard_audio)) : ''
        if (address) item.standardAudio = address
      } catch {
        // Told below as "no model reading".
      }
    }
    if (fetchingId.value !== item.id) return
    fetchingId.value = null
    if (!item.standardAudio) {
      toast.warning('暂无示范发音')
      return
    }
    await playback.toggle(item.id, item.standardAudio, { refused: '播放失败，请重试', failed: '播放失败' })
  }

  function testSection(key: SectionKey): void {
    if (testing.value === key) {
      endTest()
      return
    }
    if (testing.value) return
    const items = sections.value[key]
    if (items.length === 0) {
      toast.warning('当前分组还没有内容')
      return
    }
    playback.stop()
    fetchingId.value = null
    if (!engine.ensureEngine()) return
    if (!engine.start('chapter', engineRefText(key, items))) return
    tested = { key, items, date: set.value?.date ?? chosenDate.value }
    testing.value = key
    lastTested.value = key
    clock.start()
  }

  function endTest(): void {
    if (!testing.value) return
    clock.stop()
    engine.stop()
    testing.value = null
  }

  async function handleResult(payload: EvaluationPayload): Promise<void> {
    const section = tested
    tested = null
    if (closed || !section) return
    const address = recordingAddress(payload)
    if (!address) {
      toast.warning('未获取到录音地址，请重新跟读')
      return
    }
    let words
    try {
      const reply = await learningApi.followReading({
        character: section.items.map((item) => item.text).join(' '),
        mine_audio: address,
        test_type: testTypeOf(section.key),
        segmentation: 0,
        ref_text: serverRefText(section.key, section.items),
      })
      if (!isSuccess(reply)) {
        toast.error(envelopeText(reply, '评测失败，请重试'))
        return
      }
      words = reply.data.words
    } catch (error) {
      toastThrown(error, '评测失败，请重试')
      return
    }
    const { score, scores } = scoreSection(section.items, flattenResults(words))
    await record(section, score, scores)
  }

  async function record(section: TestedSection, score: number, scores: { item_id: string | number; score: number }[]) {
    try {
      const reply = await learningApi.submitTrainingBatch(section.date, scores)
      if (!isSuccess(reply)) {
        toast.error(envelopeText(reply, '记录失败'))
        return
      }
      const current = set.value?.date === section.date ? set.value : null
      const total = typeof reply.data?.total === 'number' ? reply.data.total : (current?.total ?? 0)
      const done = typeof reply.data?.done === 'number' ? reply.data.done : (current?.done ?? 0)
      if (current) Object.assign(current, { total, done })
      updateDirectory(section.date, total, done)
      lastScores[section.key] = score
      toast.success(scoreToast(score))
    } catch (error) {
      toastThrown(error, '记录失败')
    }
  }

  /** A section's button: off without items, while the other is tested or a result is scored, and before 10 seconds. */
  function buttonDisabled(key: SectionKey): boolean {
    if (sections.value[key].length === 0) return true
    if (scoring.value) return true
    if (testing.value && testing.value !== key) return true
    return testing.value === key && clock.seconds.value < MIN_RECORDING_SECONDS
  }

  function open(): void {
    void loadDirectory()
  }

  function close(): void {
    closed = true
    playback.stop()
    endTest()
    engine.dispose()
  }

  return {
    days,
    weakness,
    chosenDate,
    set,
    sections,
    loadingDirectory,
    loadingSet,
    testing,
    seconds: clock.seconds,
    volume: engine.volume,
    lastScores,
    scoring,
    playingId,
    open,
    close,
    chooseDay,
    playItem,
    testSection,
    buttonDisabled,
  }
}
