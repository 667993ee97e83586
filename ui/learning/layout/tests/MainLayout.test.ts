import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { examApi } from '@core/api/endpoints/examApi'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { createAppRouter } from '@core/router'
import { isNavigationLocked, resetNavigationLock } from '@core/router/navigationLock'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import App from '@core/app/App.vue'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))
vi.mock('@core/app/updateCheck', () => ({ checkForUpdate: vi.fn(() => Promise.resolve(false)) }))

beforeEach(() => {
  localStorage.clear()
  document.documentElement.className = ''
  resetNavigationLock()
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  vi.spyOn(logger, 'info').mockImplementation(() => {})
  vi.spyOn(window, 'scrollTo').mockImplementation(() => {})
  localStorage.setItem('token', 'tk')
})

afterEach(() => {
  clearGlobals()
  resetNavigationLock()
})

async function showLayout(path: string, name = '小明') {
  localStorage.setItem('userInfo', JSON.stringify({ name, userId: '7' }))
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  const wrapper = mount(App, { global: { plugins: [ElementPlus, pinia, router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

describe('main layout', () => {
  it('marks the item of the route and shows its header texts', async () => {
    const { wrapper } = await showLayout('/course-detail')
    expect(wrapper.find('.menu-item.active').text()).toBe('在线课程')
    expect(wrapper.find('.app-header').text()).toContain('学习课程')
    expect(wrapper.find('.app-header').text()).toContain('选择适合您的学习课程')
    wrapper.unmount()
  })

  it('a learner without a name is sent home', async () => {
    const { wrapper, router } = await showLayout('/ranking', '')
    // Screens load on first visit, which takes more than a turn of the event loop.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/index'))
    expect(wrapper.find('.menu-item.active').exists()).toBe(false)
    wrapper.unmount()
  })

  it('the real-exam item refreshes the learner first, then navigates under the lock', async () => {
    let answer!: (reply: Awaited<ReturnType<typeof examApi.getPersonalIndex>>) => void
    const refresh = vi.spyOn(examApi, 'getPersonalIndex').mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const { wrapper, router } = await showLayout('/index')
    await wrapper.find('[data-menu="real-exam"]').trigger('click')
    expect(refresh).toHaveBeenCalledTimes(1)
    expect(router.currentRoute.value.path).toBe('/index')
    answer({ code: 1, data: { userInfo: { id: 7, name: '小明', test_num: 4 } } })
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/real-exam'))
    expect(JSON.parse(localStorage.getItem('userInfo') ?? '')).toMatchObject({ test_num: 4 })
    wrapper.unmount()
  })

  it('a failed refresh does not keep the learner from the real exam', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(examApi, 'getPersonalIndex').mockRejectedValue(new Error('HTTP 500'))
    const { wrapper, router } = await showLayout('/index')
    await wrapper.find('[data-menu="real-exam"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/real-exam'))
    wrapper.unmount()
  })

  it('a menu click takes the navigation lock', async () => {
    const { wrapper } = await showLayout('/index')
    const click = wrapper.find('[data-menu="ranking"]').trigger('click')
    expect(isNavigationLocked()).toBe(true)
    await click
    wrapper.unmount()
  })

  it('the theme switch flips, stores and says the theme', async () => {
    const { wrapper } = await showLayout('/index')
    await wrapper.find('[data-testid="theme-switch"]').trigger('click')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    expect(localStorage.getItem('app-theme')).toBe('dark')
    expect(toast.success).toHaveBeenCalledWith('已切换到深色模式')
    await wrapper.find('[data-testid="theme-switch"]').trigger('click')
    expect(localStorage.getItem('app-theme')).toBe('light')
    expect(toast.success).toHaveBeenCalledWith('已切换到浅色模式')
    wrapper.unmount()
  })

  it('a stored theme the page does not show yet is applied when the layout appears', async () => {
    localStorage.setItem('app-theme', 'dark')
    const { wrapper } = await showLayout('/index')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    wrapper.unmount()
  })

  it('the full-screen switch asks the window, sets the opposite and says so; a failure changes nothing', async () => {
    let fullScreen = false
    let refuse = false
    installHost(async (cmd, args) => {
      if (cmd === 'plugin:window|is_fullscreen') return fullScreen
      if (cmd === 'plugin:window|set_fullscreen') {
        if (refuse) throw 'Command plugin:window|set_fullscreen not allowed by ACL'
        fullScreen = args.value as boolean
      }
      return null
    })
    const { wrapper } = await showLayout('/index')
    const toggle = wrapper.find('[data-testid="fullscreen-switch"]')
    await toggle.trigger('click')
    await flushPromises()
    expect(fullScreen).toBe(true)
    expect(toast.success).toHaveBeenLastCalledWith('已恢复全屏')
    await toggle.trigger('click')
    await flushPromises()
    expect(fullScreen).toBe(false)
    expect(toast.success).toHaveBeenLastCalledWith('已退出全屏')

    vi.spyOn(console, 'error').mockImplementation(() => {})
    refuse = true
    await toggle.trigger('click')
    await flushPromises()
    expect(fullScreen).toBe(false)
    expect(toast.error).toHaveBeenCalledWith('切换全屏失败')
    wrapper.unmount()
  })
})
