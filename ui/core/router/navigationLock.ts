import type { RouteLocationRaw, Router } from 'vue-router'

// One lock for the whole UI: exam screens move on when a timer runs out and
// when the learner clicks, and both can fire within the same moment.

export const DEFAULT_LOCK_MS = 1500
export const DEFAULT_RELEASE_MS = 60

let locked = false
let releaseTimer: ReturnType<typeof setTimeout> | null = null

function scheduleRelease(delayMs: number): void {
  if (releaseTimer !== null) clearTimeout(releaseTimer)
  releaseTimer = setTimeout(() => {
    locked = false
    releaseTimer = null
  }, delayMs)
}

export function isNavigationLocked(): boolean {
  return locked
}

export function lockNavigation(durationMs = DEFAULT_LOCK_MS): void {
  locked = true
  scheduleRelease(durationMs)
}

/** Opens the lock after `delayMs`; the last lock or release call wins. */
export function releaseNavigation(delayMs = DEFAULT_RELEASE_MS): void {
  scheduleRelease(delayMs)
}

/** Navigates unless another navigation holds the lock; true when it started one. */
export function guardedPush(router: Router, target: RouteLocationRaw): boolean {
  if (locked) return false
  lockNavigation(DEFAULT_LOCK_MS)
  // Failures are reported by the router's own error hook.
  router.push(target).catch(() => {})
  return true
}

/** Back to the unlocked start state, for tests. */
export function resetNavigationLock(): void {
  if (releaseTimer !== null) clearTimeout(releaseTimer)
  releaseTimer = null
  locked = false
}
