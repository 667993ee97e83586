import { defineComponent, h, nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'
import { useExamCountdown } from '../useExamCountdown'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const Screen = defineComponent({
  setup() {
    const { timerText } = useExamCountdown()
    return () => h('p', timerText.value)
  },
})

let router: Router

beforeEach(async () => {
  setActivePinia(createPinia())
  vi.useFakeTimers()
  vi.mocked(toast.warning).mockClear()
  const blank = { render: () => null }
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: blank },
      { path: '/exam', component: blank },
    ],
  })
  await router.push('/exam')
})
afterEach(() => vi.useRealTimers())

/** One exam screen: shown, and left when the returned function is called. */
function show() {
  const wrapper = mount(Screen, { global: { plugins: [router] } })
  return { text: () => wrapper.text(), leave: () => wrapper.unmount() }
}

describe('exam total countdown', () => {
  it('gives the budget on the first screen and does not run before the items', async () => {
    const exam = useExamStore()
    const screen = show()
    expect(exam.examStatus).toBe('in_progress')
    vi.advanceTimersByTime(30_000)
    await nextTick()
    expect(exam.totalRemainingTime).toBe(1200)
    expect(screen.text()).toBe('总时间 20:00')
  })

  it('starts when the sound check moves on to item 1, and shows the remaining time', async () => {
    const exam = useExamStore()
    exam.setCurrentStep(4)
    show()
    exam.setCurrentStep(5)
    await nextTick()
    vi.advanceTimersByTime(90_000)
    await nextTick()
    expect(exam.totalRemainingTime).toBe(1110)
  })

  it('carries the remaining time over between items and pauses while no exam screen is shown', async () => {
    const exam = useExamStore()
    exam.beginExam()
    exam.setCurrentStep(5)
    const item1 = show()
    vi.advanceTimersByTime(100_000)
    item1.leave()
    vi.advanceTimersByTime(50_000)
    exam.setCurrentStep(6)
    const item2 = show()
    await nextTick()
    expect(item2.text()).toBe('总时间剩余 18:20')
    vi.advanceTimersByTime(10_000)
    await nextTick()
    expect(item2.text()).toBe('总时间剩余 18:10')
  })

  it('ends the exam at 0: completed, timer stopped, warning and home', async () => {
    const exam = useExamStore()
    exam.beginExam()
    exam.setTotalRemainingTime(3)
    exam.setCurrentStep(7)
    show()
    vi.advanceTimersByTime(3000)
    await flushPromises()
    expect(exam.examStatus).toBe('completed')
    expect(exam.totalTimeTimer).toBeNull()
    expect(toast.warning).toHaveBeenCalledTimes(1)
    expect(toast.warning).toHaveBeenCalledWith('考试时间已结束，考试自动完成')
    expect(router.currentRoute.value.path).toBe('/')
    vi.advanceTimersByTime(5000)
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledTimes(1)
  })

  it('a reset while an item runs is no time-out', async () => {
    const exam = useExamStore()
    exam.beginExam()
    exam.setCurrentStep(5)
    show()
    exam.resetExam()
    await flushPromises()
    expect(toast.warning).not.toHaveBeenCalled()
    expect(router.currentRoute.value.path).toBe('/exam')
  })
})
