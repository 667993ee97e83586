import { useRouter, type RouteLocationRaw } from 'vue-router'
import { guardedPush, lockNavigation, releaseNavigation } from '@core/router/navigationLock'

/** The lock bound to the current router, for use inside screens. */
export function useNavigationLock() {
  const router = useRouter()
  return {
    guardedPush: (target: RouteLocationRaw) => guardedPush(router, target),
    lockNavigation,
    releaseNavigation,
  }
}
