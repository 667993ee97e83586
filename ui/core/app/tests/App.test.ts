import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createPinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import App from '../App.vue'
import { examApi } from '@core/api/endpoints/examApi'
import { learningApi } from '@core/api/endpoints/learningApi'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import { logger } from '../logger'
import { createAppRouter } from '@core/router'
import { checkForUpdate } from '../updateCheck'

vi.mock('../updateCheck', () => ({ checkForUpdate: vi.fn(() => Promise.resolve(false)) }))

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  vi.spyOn(logger, 'info').mockImplementation(() => {})
  vi.spyOn(logger, 'warn').mockImplementation(() => {})
  vi.spyOn(window, 'scrollTo').mockImplementation(() => {})
  // The screens' own requests have no server here.
  vi.spyOn(learningApi, 'getContactInfo').mockResolvedValue({ code: 1, data: {} })
  vi.mocked(checkForUpdate).mockClear()
})

afterEach(() => {
  clearGlobals()
  vi.useRealTimers()
})

async function mountApp(path: string) {
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  const wrapper = mount(App, { global: { plugins: [ElementPlus, createPinia(), router] } })
  await flushPromises()
  return wrapper
}

describe('root component', () => {
  it('shows the screen of the current route', async () => {
    localStorage.setItem('token', 'tk')
    localStorage.setItem('userInfo', JSON.stringify({ name: '小明' }))
    const wrapper = await mountApp('/')
    // Home inside the main layout.
    expect(wrapper.find('.main-layout .exam-rules').text()).toContain('考试规则')
    wrapper.unmount()
  })

  it('runs the update check once, 1500 ms after mounting', async () => {
    const wrapper = await mountApp('/login')
    vi.advanceTimersByTime(1499)
    expect(checkForUpdate).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(checkForUpdate).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(10_000)
    expect(checkForUpdate).toHaveBeenCalledTimes(1)
    wrapper.unmount()
  })

  it('counts study time while mounted and reports it on unmount', async () => {
    localStorage.setItem('token', 'tk')
    const report = vi.spyOn(examApi, 'reportStudyTime').mockResolvedValue({ code: 1 })
    const wrapper = await mountApp('/index')
    vi.advanceTimersByTime(12_000)
    wrapper.unmount()
    expect(report).toHaveBeenCalledWith(12)
  })

  it.each([
    { name: 'signed in at start-up', token: 'tk', path: '/index', signIn: false },
    { name: 'signed in later', token: null, path: '/login', signIn: true },
  ])('asks the host once for the unsent recordings when $name', async ({ token, path, signIn }) => {
    if (token) localStorage.setItem('token', token)
    const sweeps: unknown[] = []
    const answers: Record<string, unknown> = {
      upload_unsent_recordings_to_qiniu: { uploadedCount: 0 },
      get_app_version: '2.7.0',
    }
    installHost(async (cmd) => {
      if (cmd === 'upload_unsent_recordings_to_qiniu') sweeps.push(cmd)
      return answers[cmd] ?? null
    })
    const router = createAppRouter(createMemoryHistory())
    await router.push(path)
    const wrapper = mount(App, { global: { plugins: [ElementPlus, createPinia(), router] } })
    await flushPromises()
    expect(sweeps).toHaveLength(token ? 1 : 0)
    if (signIn) {
      localStorage.setItem('token', 'tk')
      await router.push('/index')
      await flushPromises()
    }
    await router.push('/index?again=1')
    await flushPromises()
    expect(sweeps).toHaveLength(1)
    wrapper.unmount()
  })
})
