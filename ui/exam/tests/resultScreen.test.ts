import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { examApi } from '@core/api/endpoints/examApi'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'
import { useGradesStore } from '@core/stores/grades'
import ResultView from '../result/ResultView.vue'
import { loadResult, resultRecordId } from '../result/resultLoading'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  vi.mocked(toast.success).mockClear()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const sheet = (fields: Record<string, unknown>) => ({ code: 1, data: fields })

describe('the score sheet behind the result', () => {
  it.each([
    {
      name: 'the total of the sheet, and the grade of the total without a level',
      data: { monosyllable_score: 9.5, polysyllabic_score: 17, reading_score: 26.5, proposition_score: 35, total_score: 88 },
      total: 88,
      level: '二级甲等',
    },
    {
      name: 'scores rounded to one decimal, the sum without a total',
      data: { monosyllable_score: 9.46, polysyllabic_score: '17.04', reading_score: null, proposition_score: 'x' },
      total: 26.5,
      level: '不入级',
    },
    {
      name: 'the level title of the sheet',
      data: { monosyllable_score: 10, total_score: 97.04, testing_level: { title: '一级甲等' } },
      total: 97,
      level: '一级甲等',
    },
    { name: '未达评级 for a level without a title', data: { total_score: 55, testing_level: { title: '' } }, total: 55, level: '未达评级' },
  ])('takes $name', async ({ data, total, level }) => {
    vi.spyOn(examApi, 'getTranscript').mockResolvedValue(sheet(data))
    const grades = useGradesStore()
    await expect(loadResult('9', grades)).resolves.toBe(true)
    expect(grades.totalScore).toBe(total)
    expect(grades.level).toBe(level)
  })

  it.each([
    { name: 'a refusal', reply: () => Promise.resolve({ code: 0, msg: '考试记录不存在' }) },
    { name: 'a reply without data', reply: () => Promise.resolve({ code: 1 }) },
    { name: 'a failed request', reply: () => Promise.reject(new Error('down')) },
  ])('keeps the figures it has after $name', async ({ reply }) => {
    vi.spyOn(examApi, 'getTranscript').mockImplementation(reply as never)
    const grades = useGradesStore()
    grades.setReadEssayScore(20)
    await expect(loadResult('9', grades)).resolves.toBe(false)
    expect(grades.totalScore).toBe(20)
  })

  it('asks for the record of the address, else the exam\'s own, else none', () => {
    expect(resultRecordId('12', 7)).toBe('12')
    expect(resultRecordId(undefined, 7)).toBe(7)
    expect(resultRecordId('', '')).toBeNull()
  })
})

async function showResult(query: string) {
  const blank = { render: () => null }
  const router = createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/profile', '/answer-detail', '/result'].map((path) => ({ path, component: blank })),
  })
  await router.push(`/result${query}`)
  const wrapper = mount(ResultView, { global: { plugins: [ElementPlus, router] } })
  await flushPromises()
  return { wrapper, router }
}

describe('the result screen', () => {
  it('shows the total with one decimal, the grade with its description and the four scores', async () => {
    localStorage.setItem('examResults', JSON.stringify({ record_id: 9, selectedTopic: '我的爱好' }))
    const transcript = vi
      .spyOn(examApi, 'getTranscript')
      .mockResolvedValue(sheet({ monosyllable_score: 9.5, polysyllabic_score: 17, reading_score: 26.5, proposition_score: 35, total_score: 88 }))
    const { wrapper } = await showResult('?type=1')
    expect(transcript).toHaveBeenCalledWith(9)
    expect(wrapper.find('[data-testid="result-total"]').text()).toBe('88.0总分')
    expect(wrapper.find('[data-testid="result-grade"]').text()).toBe('二级甲等')
    expect(wrapper.find('[data-testid="result-description"]').text()).toBe('音色较柔和；音质较纯净，偶有杂音；音高较恰当，语音较清晰')
    expect(wrapper.findAll('[data-testid="result-tile"]').map((tile) => tile.text())).toEqual([
      '读单音节字词9.5满分10分',
      '读多音节字词17满分20分',
      '朗读短文26.5满分30分',
      '命题说话35满分40分',
    ])
    expect(localStorage.getItem('examSource')).toBeNull()
  })

  it('shows no figures until the sheet has arrived', async () => {
    localStorage.setItem('examResults', JSON.stringify({ record_id: 9 }))
    let arrive: (value: unknown) => void = () => {}
    vi.spyOn(examApi, 'getTranscript').mockReturnValue(new Promise((resolve) => (arrive = resolve)) as never)
    const { wrapper } = await showResult('?type=1')
    expect(wrapper.find('[data-testid="result-loading"]').exists()).toBe(true)
    expect(wrapper.find('[data-testid="result-total"]').exists()).toBe(false)
    expect(wrapper.findAll('[data-testid="result-tile"]')).toHaveLength(0)
    arrive(sheet({ total_score: 88 }))
    await flushPromises()
    expect(wrapper.find('[data-testid="result-total"]').text()).toBe('88.0总分')
  })

  it('opened from the profile, goes back there and forgets where it came from', async () => {
    vi.spyOn(examApi, 'getTranscript').mockResolvedValue(sheet({ total_score: 70 }))
    const { wrapper, router } = await showResult('?record_id=5&type=2')
    expect(localStorage.getItem('examSource')).toBe('profile')
    await wrapper.find('[data-testid="result-back"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/profile')
    expect(localStorage.getItem('examSource')).toBeNull()
    expect(useGradesStore().totalScore).toBe(0)
    expect(toast.success).toHaveBeenCalledWith('已返回个人中心')
  })

  it('at the end of an exam, goes home with the exam reset', async () => {
    vi.spyOn(examApi, 'getTranscript').mockResolvedValue(sheet({ total_score: 70 }))
    const exam = useExamStore()
    exam.beginExam()
    exam.setCurrentStep(8)
    const { wrapper, router } = await showResult('?type=1')
    await wrapper.find('[data-testid="result-back"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
    expect(exam.examStatus).toBe('not_started')
    expect(toast.success).toHaveBeenCalledWith('已返回首页')
  })
})
