import { beforeEach, describe, expect, it, vi } from 'vitest'
import { examApi } from '@core/api/endpoints/examApi'
import { ApiError } from '@core/api/errors'
import { toast } from '@core/app/toast'
import { readExamResults } from '../examRecords'
import { keepUnsent, submitAnswer, submittedRecordId, type SubmitRequest } from '../result/submitAnswer'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const READING: SubmitRequest = {
  testType: 3,
  paperId: '4',
  testId: '403',
  fast: '2',
  usageTime: 42,
  payload: { overall: 80 },
  mineAudio: 'http://media/a.wav',
  zyAudioUrl: 'http://svc/a.wav',
}

let log: ReturnType<typeof vi.spyOn>
let renew: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  localStorage.clear()
  vi.mocked(toast.error).mockClear()
  log = vi.spyOn(examApi, 'logPaperEvaluation').mockResolvedValue({ code: 1 })
  renew = vi.spyOn(examApi, 'renewRecordDetail').mockResolvedValue({ code: 1 })
})

describe('submitting an exam answer', () => {
  it('stores the answer, logs the evaluation and attaches the audio addresses', async () => {
    const store = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 9, record_details_id: 31 } })
    const outcome = await submitAnswer(READING)
    expect(store).toHaveBeenCalledWith({
      paper_id: '4',
      test_type: 3,
      test_id: '403',
      fast: '2',
      usage_time: 42,
      payload: { overall: 80 },
      mine_audio: 'http://media/a.wav',
      paper_result: '',
      challenge: '',
      complete: 0,
    })
    expect(log).toHaveBeenCalledWith({ text_type: 3, fast: '2', test_paper_id: '4', content: { overall: 80 } })
    expect(renew).toHaveBeenCalledWith({ record_details_id: 31, mine_audio: 'http://media/a.wav', zy_audio_url: 'http://svc/a.wav' })
    expect(outcome.recordDetailsId).toBe(31)
    expect(submittedRecordId(outcome)).toBe(9)
  })

  it('completes the exam with topic speaking, and fills what is absent with empty text', async () => {
    const store = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    const outcome = await submitAnswer({ testType: 4, paperId: '4', fast: '2', usageTime: 0, payload: null, recordDetailsId: 12 })
    expect(store.mock.calls[0]![0]).toMatchObject({ test_id: '', mine_audio: '', paper_result: '', complete: 1, payload: null })
    // No audio to attach, though an answer id is known from the request.
    expect(outcome.recordDetailsId).toBe(12)
    expect(renew).not.toHaveBeenCalled()
    expect(submittedRecordId(outcome)).toBeNull()
  })

  it('does not attach audio to an answer whose id nobody knows', async () => {
    vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 3 } })
    await expect(submitAnswer(READING)).resolves.toMatchObject({ recordDetailsId: null })
    expect(renew).not.toHaveBeenCalled()
  })

  it('ignores failures of the log and of the audio addresses', async () => {
    vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_details_id: 5 } })
    log.mockRejectedValue(new Error('down'))
    renew.mockResolvedValue({ code: 0, msg: '答题记录不存在' })
    await expect(submitAnswer(READING)).resolves.toMatchObject({ recordDetailsId: 5 })
    expect(toast.error).not.toHaveBeenCalled()
  })

  it.each([
    { name: 'a refusal', answer: () => Promise.resolve({ code: 0, msg: '试卷不存在' }), text: '考试结果提交失败: 试卷不存在' },
    { name: 'a refusal without text', answer: () => Promise.resolve({ code: 0 }), text: '考试结果提交失败: 提交失败' },
    {
      name: 'an HTTP failure with a reply',
      answer: () => Promise.reject(new ApiError('HTTP 503', { status: 503, body: { msg: '服务器繁忙，请稍后重试' } })),
      text: '考试结果提交失败: 服务器繁忙，请稍后重试',
    },
    { name: 'a network failure', answer: () => Promise.reject(new Error('Failed to fetch')), text: '考试结果提交失败: Failed to fetch' },
  ])('raises $name to the item after its toast, and sends nothing more', async ({ answer, text }) => {
    vi.spyOn(examApi, 'submitRecord').mockImplementation(answer as never)
    await expect(submitAnswer(READING)).rejects.toBeTruthy()
    expect(toast.error).toHaveBeenCalledWith(text)
    expect(log).not.toHaveBeenCalled()
    expect(renew).not.toHaveBeenCalled()
  })
})

describe('answers whose submission failed', () => {
  const SINGLE: SubmitRequest = { ...READING, testType: 1, testId: '401', usageTime: 90 }
  const MULTI: SubmitRequest = { ...READING, testType: 2, testId: '402', usageTime: 70 }
  const TOPIC: SubmitRequest = { testType: 4, paperId: '4', fast: '2', usageTime: 180, payload: null }
  const sentTypes = () => vi.mocked(examApi.submitRecord).mock.calls.map(([body]) => body.test_type)

  it('are sent, in the order kept, before the next answer of the paper, and then kept no more', async () => {
    keepUnsent(SINGLE)
    keepUnsent(MULTI)
    const store = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: { record_id: 9 } })
    await submitAnswer(TOPIC)
    expect(sentTypes()).toEqual([1, 2, 4])
    expect(store.mock.calls[0]![0]).toMatchObject({ test_id: '401', usage_time: 90, payload: { overall: 80 }, complete: 0 })
    expect(readExamResults().unsentAnswers).toBeUndefined()
    store.mockClear()
    await submitAnswer(READING)
    expect(sentTypes()).toEqual([3])
  })

  it('stay kept when they fail again, without holding up or failing the answer being submitted', async () => {
    keepUnsent(SINGLE)
    keepUnsent(MULTI)
    vi
      .spyOn(examApi, 'submitRecord')
      .mockImplementation(async (body) => (body.test_type === 1 ? Promise.reject(new Error('Failed to fetch')) : { code: 1, data: {} }))
    await expect(submitAnswer(READING)).resolves.toBeTruthy()
    expect(sentTypes()).toEqual([1, 2, 3])
    expect(toast.error).not.toHaveBeenCalled()
    expect(readExamResults().unsentAnswers).toEqual([SINGLE])
  })

  it('that still fail are dropped once the exam is handed in, and go into no later exam', async () => {
    keepUnsent(SINGLE)
    const store = vi
      .spyOn(examApi, 'submitRecord')
      .mockImplementation(async (body) =>
        body.test_type === 1 ? Promise.reject(new Error('Failed to fetch')) : { code: 1, data: { complete: body.complete } },
      )
    await submitAnswer(MULTI)
    expect(readExamResults().unsentAnswers).toEqual([SINGLE])
    await submitAnswer(TOPIC)
    expect(readExamResults().unsentAnswers).toBeUndefined()
    store.mockClear()
    await submitAnswer(MULTI)
    expect(sentTypes()).toEqual([2])
  })

  it("of another paper belong to an exam that was left: they go unsent", async () => {
    keepUnsent({ ...SINGLE, paperId: '7' })
    const store = vi.spyOn(examApi, 'submitRecord').mockResolvedValue({ code: 1, data: {} })
    await submitAnswer(READING)
    expect(store.mock.calls.map(([body]) => body.paper_id)).toEqual(['4'])
    expect(readExamResults().unsentAnswers).toBeUndefined()
  })
})
