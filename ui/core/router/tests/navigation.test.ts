import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router, type RouteRecordRaw } from 'vue-router'
import { logger } from '@core/app/logger'
import {
  guardedPush,
  isNavigationLocked,
  lockNavigation,
  releaseNavigation,
  resetNavigationLock,
} from '../navigationLock'
import { createAppRouter } from '..'
import { RouteName } from '../routeNames'
import { routes } from '../routes'

const fullScreen = vi.hoisted(() => ({ set: vi.fn((_value: boolean) => Promise.resolve()) }))
vi.mock('@components/windowFullScreen', () => ({ setWindowFullScreen: fullScreen.set }))

beforeEach(() => {
  localStorage.clear()
  resetNavigationLock()
})

afterEach(() => {
  vi.useRealTimers()
  resetNavigationLock()
})

describe('navigation lock', () => {
  const fakeRouter = () => ({ push: vi.fn(() => Promise.resolve()) }) as unknown as Router & { push: ReturnType<typeof vi.fn> }

  beforeEach(() => vi.useFakeTimers())

  it('refuses a second guarded push within 1500 ms and opens after that', () => {
    const router = fakeRouter()
    expect(guardedPush(router, '/a')).toBe(true)
    vi.advanceTimersByTime(1499)
    expect(guardedPush(router, '/b')).toBe(false)
    expect(router.push).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(1)
    expect(guardedPush(router, '/c')).toBe(true)
    expect(router.push.mock.calls.map((c) => c[0])).toEqual(['/a', '/c'])
  })

  it('the last lock or release call decides when the lock opens', () => {
    lockNavigation(1500)
    releaseNavigation(60)
    vi.advanceTimersByTime(59)
    expect(isNavigationLocked()).toBe(true)
    vi.advanceTimersByTime(1)
    expect(isNavigationLocked()).toBe(false)

    lockNavigation(100)
    lockNavigation(3000)
    vi.advanceTimersByTime(2999)
    expect(isNavigationLocked()).toBe(true)
    vi.advanceTimersByTime(1)
    expect(isNavigationLocked()).toBe(false)
  })

  it('release does not close an open lock', () => {
    releaseNavigation(60)
    expect(isNavigationLocked()).toBe(false)
  })
})

describe('router and guard', () => {
  let router: Router
  let info: ReturnType<typeof vi.spyOn>
  let warn: ReturnType<typeof vi.spyOn>
  let error: ReturnType<typeof vi.spyOn>

  beforeEach(() => {
    info = vi.spyOn(logger, 'info').mockImplementation(() => {})
    warn = vi.spyOn(logger, 'warn').mockImplementation(() => {})
    error = vi.spyOn(logger, 'error').mockImplementation(() => {})
    // jsdom has no scrolling; the router scrolls after each navigation.
    vi.spyOn(window, 'scrollTo').mockImplementation(() => {})
    router = createAppRouter(createMemoryHistory())
    document.title = ''
    fullScreen.set.mockClear()
  })

  async function open(path: string) {
    await router.push(path).catch(() => {})
    return router.currentRoute.value
  }

  it('sends a signed-out visitor to /login and says so in "auth"', async () => {
    const route = await open('/verify')
    expect(route.path).toBe('/login')
    expect(warn).toHaveBeenCalledWith('未登录访问 /verify，跳转登录页', 'auth')
    expect(document.title).toBe('登录/注册 - ruzivir')
  })

  it('also sends a signed-out visitor at an unknown address to /login, not NotFound', async () => {
    expect((await open('/no/such/page')).name).toBe('Login')
  })

  it.each([
    { from: '/', to: '/index', name: 'Home', title: '真实考场 - ruzivir' },
    { from: '/index.html', to: '/index', name: 'Home', title: '真实考场 - ruzivir' },
    { from: '/login', to: '/index', name: 'Home', title: '真实考场 - ruzivir' },
    { from: '/no/such/page', to: '/no/such/page', name: 'NotFound', title: '页面未找到 - ruzivir' },
  ])('signed in, $from ends on $to', async ({ from, to, name, title }) => {
    localStorage.setItem('token', 'tk')
    const route = await open(from)
    expect(route.path).toBe(to)
    expect(route.name).toBe(name)
    expect(document.title).toBe(title)
  })

  it('an invitation link leads to the login screen with its code', async () => {
    expect((await open('/register?code=AB12CD34')).fullPath).toBe('/login?invite=AB12CD34')
    expect((await open('/register')).fullPath).toBe('/login')
  })

  it('/about goes to the settings address with tab=about', async () => {
    localStorage.setItem('token', 'tk')
    const route = await open('/about')
    expect(route.path).toBe('/setting')
    expect(route.query).toEqual({ tab: 'about' })
  })

  it('logs each completed navigation in "route"', async () => {
    localStorage.setItem('token', 'tk')
    await open('/index')
    await open('/missing')
    expect(info).toHaveBeenCalledWith('页面 /index → /missing', 'route')
  })

  it('releases the guarded-push lock 60 ms after the navigation completed', async () => {
    vi.useFakeTimers()
    localStorage.setItem('token', 'tk')
    await open('/index')
    expect(guardedPush(router, '/missing')).toBe(true)
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/missing'))
    expect(guardedPush(router, '/index')).toBe(false)
    vi.advanceTimersByTime(60)
    expect(isNavigationLocked()).toBe(false)
  })

  it.each([
    { path: ['/topic-speaking', '/result', '/index'], leaves: true },
    { path: ['/result', '/test/exam-login'], leaves: false },
    { path: ['/answer-detail', '/test-record'], leaves: true },
    { path: ['/index', '/profile'], leaves: false },
  ])('through $path the window leaves full screen: $leaves', async ({ path, leaves }) => {
    localStorage.setItem('token', 'tk')
    for (const step of path) await open(step)
    if (leaves) expect(fullScreen.set.mock.calls).toEqual([[false]])
    else expect(fullScreen.set).not.toHaveBeenCalled()
  })

  it('a window that cannot leave full screen is logged in "route"', async () => {
    localStorage.setItem('token', 'tk')
    fullScreen.set.mockRejectedValueOnce(new Error('denied'))
    await open('/result')
    await open('/index')
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('退出全屏失败 denied', 'route'))
  })

  it('a screen that fails to load logs in "route" and opens the lock at once', async () => {
    vi.useFakeTimers()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem('token', 'tk')
    router.addRoute({ path: '/broken', name: 'Broken', component: () => Promise.reject(new Error('chunk missing')) })
    lockNavigation(1500)
    await open('/broken')
    expect(error).toHaveBeenCalledWith('路由跳转失败 chunk missing', 'route')
    vi.advanceTimersByTime(0)
    expect(isNavigationLocked()).toBe(false)
  })
})

describe('route names', () => {
  const namesIn = (records: readonly RouteRecordRaw[]): unknown[] =>
    records.flatMap((r) => [...(r.name === undefined ? [] : [r.name]), ...namesIn(r.children ?? [])])

  it('every route has one of the listed names, and every listed name a route', () => {
    const used = namesIn(routes)
    expect(new Set(used).size).toBe(used.length)
    expect([...used].sort()).toEqual(Object.values(RouteName).sort())
  })

  it('a name no route has fails the type check', () => {
    const router = createAppRouter(createMemoryHistory())
    // @ts-expect-error there is no route of that name
    const misspelt = () => router.push({ name: 'Hoem' })
    expect(typeof misspelt).toBe('function')
  })
})

describe('route table', () => {
  const cases = [
    { path: '/login', name: 'Login', title: '登录/注册', step: undefined, framed: false },
    { path: '/index', name: 'Home', title: '真实考场', step: undefined, framed: true },
    { path: '/course', name: 'Course', title: '在线课程', step: undefined, framed: true },
    { path: '/course-detail', name: 'CourseDetail', title: '课程详情', step: undefined, framed: true },
    { path: '/daily', name: 'Daily', title: '每日训练', step: undefined, framed: true },
    { path: '/real-exam', name: 'RealExam', title: '真实考场', step: undefined, framed: true },
    { path: '/practice', name: 'Practice', title: '练习中心', step: undefined, framed: true },
    { path: '/special-practice', name: 'SpecialPractice', title: '专项练习', step: undefined, framed: true },
    { path: '/ranking', name: 'Ranking', title: '排行榜', step: undefined, framed: true },
    { path: '/setting', name: 'Setting', title: '系统设置', step: undefined, framed: true },
    { path: '/profile', name: 'Profile', title: '个人中心', step: undefined, framed: true },
    { path: '/account-settings', name: 'AccountSettings', title: '账号设置', step: undefined, framed: true },
    { path: '/test/exam-login', name: 'ExamLogin', title: '考生登录', step: 1, framed: false },
    { path: '/verify', name: 'Verify', title: '身份验证', step: 2, framed: false },
    { path: '/check-info', name: 'CheckInfo', title: '信息校对', step: 3, framed: false },
    { path: '/test-voice', name: 'TestVoice', title: '准备试音', step: 4, framed: false },
    { path: '/test-audition', name: 'TestAudition', title: '试音', step: 4, framed: false },
    { path: '/single-syllable', name: 'SingleSyllable', title: '读单音节字词', step: 5, framed: false },
    { path: '/multi-syllable', name: 'MultiSyllable', title: '读多音节字词', step: 6, framed: false },
    { path: '/read-essay', name: 'ReadEssay', title: '朗读短文', step: 7, framed: false },
    { path: '/topic-speaking', name: 'TopicSpeaking', title: '命题说话', step: 8, framed: false },
    { path: '/result', name: 'Result', title: '测试结果', step: 9, framed: false },
    { path: '/answer-detail', name: 'AnswerDetail', title: '答题详情', step: 10, framed: false },
    { path: '/test-record', name: 'TestRecord', title: '测试记录', step: undefined, framed: false },
  ]
  const router = createAppRouter(createMemoryHistory())

  it.each(cases)('$path is $name "$title"', ({ path, name, title, step, framed }) => {
    const route = router.resolve(path)
    expect(route.name).toBe(name)
    expect(route.meta.title).toBe(title)
    expect(route.meta.step).toBe(step)
    // Screens of the main layout are its children; the exam's own are shown full-window.
    expect(route.matched[0]?.name === 'LayoutRoot').toBe(framed)
  })
})
