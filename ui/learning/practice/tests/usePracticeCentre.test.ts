import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { examApi } from '@core/api/endpoints/examApi'
import { learningApi } from '@core/api/endpoints/learningApi'
import { toast } from '@core/app/toast'
import { FakeEngine, useFakeSpeech } from '@components/reading/tests/fakeEngine'
import { usePracticeCentre } from '../usePracticeCentre'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const ok = <T>(data: T) => Promise.resolve({ code: 1, msg: '操作成功', data })
const details = {
  letter: 'b',
  skill_title: '双唇不送气清塞音',
  monosyllable: { words: [[{ text: '八', pinyin: 'bā' }], [{ text: '杯', pinyin: 'bēi' }]] },
  polysyllabic: { words: [[{ text: '宝', pinyin: 'bǎo' }, { text: '贝', pinyin: 'bèi' }]] },
}

function serveToneTab() {
  vi.spyOn(learningApi, 'listPronounceTypes').mockImplementation(() => ok([{ id: 1, title: '声母' }]))
  vi.spyOn(learningApi, 'listPronounces').mockImplementation(() =>
    ok({ lists: [{ sound: '双唇音', items: [{ id: 7, letter: 'b' }] }] }),
  )
  vi.spyOn(learningApi, 'getPronounceDetail').mockImplementation(() => ok({ details }))
}

const follow = () =>
  vi.spyOn(learningApi, 'followReading').mockImplementation((body) =>
    body.mine_audio
      ? ok({
          words: [[{ text: '八', confidence_level: 1 as const }], [{ text: '杯', confidence_level: 2 as const }]],
          mine_audio: body.mine_audio,
        })
      : ok({ standard_audio: `http://127.0.0.1:18080/media/model/${body.character}.wav` }),
  )

async function openOnTone() {
  serveToneTab()
  const practice = usePracticeCentre()
  practice.open()
  await flushPromises()
  return practice
}

async function recordFor(practice: ReturnType<typeof usePracticeCentre>, seconds: number) {
  practice.startRecording()
  vi.advanceTimersByTime(seconds * 1000)
  practice.stopRecording()
}

useFakeSpeech()

describe('a reading on the tone tab', () => {
  it('is recorded against the group, evaluated by the server and scored here', async () => {
    const followReading = follow()
    const practice = await openOnTone()
    expect(practice.words.value.map((w) => w[0]!.text)).toEqual(['八', '杯'])
    expect(practice.modelAudio.value).toBe('http://127.0.0.1:18080/media/model/八杯.wav')

    await recordFor(practice, 12)
    const engine = FakeEngine.made[0]!
    expect(engine.started).toEqual([{ mode: 'chapter', refText: '八(ba1) 杯(bei1) ', phonemes: true }])
    expect(engine.options.coreType.langType).toBe('zh-cmn-Hans-CN')
    expect(engine.stopped).toBe(1)

    engine.result()
    await flushPromises()
    expect(followReading).toHaveBeenLastCalledWith({
      character: '八杯',
      mine_audio: 'http://127.0.0.1:18080/media/soe/a.wav',
      test_type: 1,
      segmentation: 0,
      // Single characters are judged one syllable at a time, each with its own reading.
      ref_text: '八(ba1) 杯(bei1)',
      group: 3,
      group_id: 7,
    })
    expect(practice.words.value.map((w) => w[0]!.confidence_level)).toEqual([1, 2])
    expect(practice.counts.value).toMatchObject({ right: 1, inaccurate: 1, total: 2 })
    expect(practice.scoreDialog.value).toBe(true)
    expect(practice.mineAudio.value).toBe('http://127.0.0.1:18080/media/soe/a.wav')
    expect(toast.success).not.toHaveBeenCalled()
  })

  it('refuses to stop before 10 seconds and cancels the recording instead', async () => {
    const followReading = follow()
    const practice = await openOnTone()
    await recordFor(practice, 9)
    const engine = FakeEngine.made[0]!
    expect(toast.warning).toHaveBeenCalledWith('录音不足 10 秒，本次已取消')
    expect([engine.cancelled, engine.stopped, practice.recording.value, practice.seconds.value]).toEqual([1, 0, false, 0])
    engine.result()
    await flushPromises()
    expect(followReading).not.toHaveBeenCalledWith(expect.objectContaining({ mine_audio: expect.any(String) }))
  })

  it('stops by itself at 240 seconds and submits', async () => {
    follow()
    const practice = await openOnTone()
    practice.startRecording()
    vi.advanceTimersByTime(240_000)
    expect(toast.info).toHaveBeenCalledWith('录音已达 240 秒上限，自动提交评测')
    expect(FakeEngine.made[0]!.stopped).toBe(1)
    expect(practice.seconds.value).toBe(240)
  })

  it('drops a result that arrives after a tab switch', async () => {
    const followReading = follow()
    vi.spyOn(examApi, 'listPapers').mockImplementation(() => ok({ lists: [] }))
    const practice = await openOnTone()
    await recordFor(practice, 11)
    practice.switchTab('contrast')
    FakeEngine.made[0]!.result()
    await flushPromises()
    expect(FakeEngine.made[0]!.cancelled).toBe(1)
    expect(followReading).not.toHaveBeenCalledWith(expect.objectContaining({ mine_audio: expect.any(String) }))
    expect(practice.scoreDialog.value).toBe(false)
  })

  it('rebuilds the group and fetches its own model reading when the syllable kind changes', async () => {
    const followReading = follow()
    const practice = await openOnTone()
    practice.chooseSyllableKind(2)
    await flushPromises()
    expect(practice.words.value.map((w) => w.map((c) => c.text).join(''))).toEqual(['宝贝'])
    expect(followReading).toHaveBeenLastCalledWith({ character: '宝贝', test_type: 2, segmentation: 0 })
    expect(practice.modelAudio.value).toBe('http://127.0.0.1:18080/media/model/宝贝.wav')
  })

  it('starts a new recording at once from "再读一遍"', async () => {
    follow()
    const practice = await openOnTone()
    await recordFor(practice, 10)
    FakeEngine.made[0]!.result()
    await flushPromises()
    practice.readAgain()
    expect(practice.scoreDialog.value).toBe(false)
    expect(practice.recording.value).toBe(true)
    expect(FakeEngine.made[0]!.started).toHaveLength(2)
    // The new reading starts without the old levels.
    expect(practice.words.value.every((w) => w.every((c) => c.confidence_level === undefined))).toBe(true)
  })

  it.each(['the speech service', 'the server'])(
    'lands on the reading it belongs to: no new reading starts while %s scores the last one',
    async (stage) => {
      const followReading = follow()
      const practice = await openOnTone()
      await recordFor(practice, 12)
      const engine = FakeEngine.made[0]!
      let answer = () => {}
      if (stage === 'the server') {
        const reply = learningApi.followReading
        followReading.mockImplementationOnce((body) => new Promise((resolve) => (answer = () => resolve(reply(body)))) as never)
        engine.result()
        await flushPromises()
        expect(practice.evaluating.value).toBe(true)
      }

      practice.startRecording()
      expect([practice.recording.value, engine.started.length, engine.cancelled]).toEqual([false, 1, 0])
      expect(toast.warning).toHaveBeenCalledWith('上一次录音正在评分，请稍候')
      expect(practice.scoring.value).toBe(true)

      if (stage === 'the server') answer()
      else engine.result()
      await flushPromises()
      expect(practice.words.value.map((w) => w[0]!.confidence_level)).toEqual([1, 2])
      expect([practice.scoreDialog.value, practice.scoring.value]).toEqual([true, false])
      practice.readAgain()
      expect([practice.recording.value, engine.started.length]).toEqual([true, 2])
    },
  )

  it('reports a missing engine and records nothing', async () => {
    vi.stubGlobal('ZyEngine', undefined)
    follow()
    const practice = await openOnTone()
    practice.startRecording()
    expect(toast.error).toHaveBeenCalledWith('语音评测组件未加载，请重启客户端后重试')
    expect(practice.recording.value).toBe(false)
  })
})

describe('the error book', () => {
  const entries = [
    { word_id: 11, word: [{ text: '资', pinyin: 'zī', confidence_level: 3 }], testing_title: '模拟一', mine_audio: 'http://h/old.wav' },
    { word_id: 12, word: [{ text: '四', pinyin: 'sì', confidence_level: 2 }], testing_title: '模拟一', mine_audio: '' },
  ]

  it('evaluates a reading of its entries, then removes them once mastered', async () => {
    follow()
    vi.spyOn(examApi, 'listPapers').mockImplementation(() => ok({ lists: [] }))
    const list = vi.spyOn(learningApi, 'listFallible').mockImplementation(() => ok({ lists: entries }) as never)
    const read = vi.spyOn(learningApi, 'readFallible').mockImplementation(() =>
      ok({ words: [[{ id: 12, text: '四', confidence_level: 1 as const }], [{ id: 11, text: '资', confidence_level: 1 as const }]] }),
    )
    const remove = vi.spyOn(learningApi, 'removeFallible').mockImplementation(() => ok(null))
    const practice = await openOnTone()
    practice.switchTab('error')
    await flushPromises()
    expect(list).toHaveBeenCalledWith(1)
    expect(practice.words.value.map((w) => w[0]!.confidence_level)).toEqual([3, 2])
    expect(practice.mineAudio.value).toBe('http://h/old.wav')
    expect(practice.currentGroup.value?.source).toBe('模拟一')

    await recordFor(practice, 10)
    FakeEngine.made[0]!.result('http://h/new.wav')
    await flushPromises()
    expect(read).toHaveBeenCalledWith(['11', '12'], 'http://h/new.wav', 1, '资(zi1) 四(si4)')
    expect(practice.words.value.map((w) => w[0]!.confidence_level)).toEqual([1, 1])
    expect(toast.success).toHaveBeenCalledWith('读得很标准！可点「已掌握」移出易错')

    await practice.markMastered()
    expect(remove).toHaveBeenCalledWith(['11', '12'])
    expect(toast.success).toHaveBeenCalledWith('已移出易错')
    expect(list).toHaveBeenCalledTimes(2)
  })

  const REFUSED = { code: 0, msg: '易错记录不存在或已移出' }
  const MASTERED = ['success', '已移出易错'] as const
  const STILL_OPEN = ['error', REFUSED.msg] as const
  it.each([
    { case: 'mastered by the reading', listedAfter: [], told: MASTERED, notTold: STILL_OPEN },
    { case: 'still open', listedAfter: entries, told: STILL_OPEN, notTold: MASTERED },
    { case: 'unknown, the list failing', listedAfter: null, told: STILL_OPEN, notTold: MASTERED },
  ])('"已掌握" refused for entries $case tells what the reloaded list shows', async ({ listedAfter, told, notTold }) => {
    follow()
    let listed: unknown = { code: 1, msg: '', data: { lists: entries } }
    const list = vi.spyOn(learningApi, 'listFallible').mockImplementation(() => Promise.resolve(listed) as never)
    vi.spyOn(learningApi, 'readFallible').mockImplementation(() =>
      ok({ words: [[{ id: 11, text: '资', confidence_level: 1 as const }], [{ id: 12, text: '四', confidence_level: 1 as const }]] }),
    )
    vi.spyOn(learningApi, 'removeFallible').mockImplementation(() => Promise.resolve(REFUSED))
    const practice = await openOnTone()
    practice.switchTab('error')
    await flushPromises()
    await recordFor(practice, 10)
    FakeEngine.made[0]!.result('http://h/new.wav')
    await flushPromises()
    expect(practice.counts.value).toMatchObject({ right: 2, wrong: 0, inaccurate: 0, missed: 0 })

    listed = listedAfter ? { code: 1, msg: '', data: { lists: listedAfter } } : { code: 0, msg: '' }
    await practice.markMastered()
    expect(list).toHaveBeenCalledTimes(2)
    expect(toast[told[0]]).toHaveBeenCalledWith(told[1])
    expect(toast[notTold[0]]).not.toHaveBeenCalledWith(notTold[1])
    expect(practice.groups.value.flatMap((group) => group.wordIds)).toEqual((listedAfter ?? []).map((entry) => String(entry.word_id)))
  })

  it('tells an empty category', async () => {
    vi.spyOn(learningApi, 'listFallible').mockImplementation(() => ok({ lists: [] }))
    follow()
    const practice = await openOnTone()
    practice.switchTab('error')
    await flushPromises()
    expect(toast.info).toHaveBeenCalledWith('当前分类下还没有易错记录')
    expect(practice.groups.value).toEqual([])
  })
})
