import {
  createRouter,
  createWebHistory,
  type RouteLocationNormalized,
  type Router,
  type RouterHistory,
} from 'vue-router'
import { errorMessage } from '@core/api/errors'
import { setWindowFullScreen } from '@components/windowFullScreen'
import { logger } from '@core/app/logger'
import { releaseNavigation } from './navigationLock'
import { hasToken } from '@core/state/session'
import { routes } from './routes'

export const WINDOW_TITLE_SUFFIX = ' - ruzivir'

/** Where a navigation may go: true to proceed, or the path to go instead. */
export function guardNavigation(to: RouteLocationNormalized): true | string {
  if (to.meta.title) document.title = `${to.meta.title}${WINDOW_TITLE_SUFFIX}`
  const signedIn = hasToken()
  if (to.path !== '/login' && !signedIn) {
    logger.warn(`未登录访问 ${to.path}，跳转登录页`, 'auth')
    return '/login'
  }
  if (to.path === '/login' && signedIn) return '/'
  return true
}

/**
 * The exam runs full screen; every way out of its screens (exit, result
 * "返回", a time-out home) gives the window back.
 */
function leavesExamFrame(from: RouteLocationNormalized, to: RouteLocationNormalized): boolean {
  return from.meta.step !== undefined && to.meta.step === undefined
}

/** The router with its guard and hooks; tests pass a memory history. */
export function createAppRouter(history: RouterHistory = createWebHistory('/')): Router {
  const router = createRouter({
    history,
    routes,
    scrollBehavior: (_to, _from, savedPosition) => savedPosition ?? { top: 0 },
  })

  router.beforeEach((to) => guardNavigation(to))

  router.afterEach((to, from, failure) => {
    // Also after aborted or duplicated navigations: a lock held for one that
    // never happens would block the next click for no reason.
    releaseNavigation()
    if (failure) return
    logger.info(`页面 ${from.path} → ${to.path}`, 'route')
    if (leavesExamFrame(from, to)) {
      setWindowFullScreen(false).catch((err) => logger.error(`退出全屏失败 ${errorMessage(err)}`, 'route'))
    }
  })

  router.onError((err) => {
    console.error(err)
    logger.error(`路由跳转失败 ${errorMessage(err)}`, 'route')
    releaseNavigation(0)
  })

  return router
}
