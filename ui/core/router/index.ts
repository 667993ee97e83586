import {
  createRouter,
  createWebHistory,
  type RouteLocationNormalized,
  type Router,
  type RouterHistory,
} from 'vue-router'
import { errorMessage } from '@core/api/errors'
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
    if (!failure) logger.info(`页面 ${from.path} → ${to.path}`, 'route')
  })

  router.onError((err) => {
    console.error(err)
    logger.error(`路由跳转失败 ${errorMessage(err)}`, 'route')
    releaseNavigation(0)
  })

  return router
}
