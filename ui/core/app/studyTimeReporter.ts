import { errorMessage } from '@core/api/errors'
import { listen, removingAll, type RemoveListener } from './listeners'

// Counts the seconds a signed-in learner actually spends on study screens
// and reports them in batches, so the server's study time means time spent.

export const TICK_MS = 1000
export const FLUSH_MS = 60 * 1000
export const MIN_REPORT_SECONDS = 10
// A host closing its window asks the page first (beforeunload) and may tear it
// down without pagehide; a browser may skip beforeunload. Both flush: whichever
// comes second finds nothing pending, so no second is sent twice.
const LEAVE_EVENTS = ['beforeunload', 'pagehide'] as const

/** Screens where the learner is not studying. */
export const UNCOUNTED_ROUTES: ReadonlySet<string> = new Set([
  'Login',
  'Setting',
  'AccountSettings',
  'About',
  'NotFound',
  'Profile',
  'Ranking',
])

export interface StudyTimeDeps {
  /** Name of the route on screen, if any. */
  currentRouteName: () => string | symbol | null | undefined
  hasToken: () => boolean
  /** Sends the seconds, also while the page goes away; rejects when the report failed. */
  report: (seconds: number) => Promise<unknown>
}

export interface StudyTimeReporter {
  start(): void
  stop(): void
  /** Seconds counted but not yet reported. */
  readonly pendingSeconds: number
  readonly reportingDisabled: boolean
}

export function createStudyTimeReporter(deps: StudyTimeDeps): StudyTimeReporter {
  let pendingSeconds = 0
  let windowFocused = true
  let started = false
  let reportingDisabled = false
  let tickTimer: ReturnType<typeof setInterval> | null = null
  let flushTimer: ReturnType<typeof setInterval> | null = null
  let stopListening: RemoveListener | null = null

  function counts(): boolean {
    if (!deps.hasToken() || document.hidden || !windowFocused) return false
    const name = deps.currentRouteName()
    return !(typeof name === 'string' && UNCOUNTED_ROUTES.has(name))
  }

  function tick(): void {
    if (counts()) pendingSeconds += 1
  }

  function flush(): void {
    if (reportingDisabled || pendingSeconds < MIN_REPORT_SECONDS) return
    const taken = pendingSeconds
    pendingSeconds = 0
    deps.report(taken).catch((err: unknown) => {
      const status = (err as { status?: unknown } | null)?.status
      if (errorMessage(err).includes('404') || status === 404) {
        // This server has no study-time endpoint; asking again is pointless.
        reportingDisabled = true
        console.warn('[studyTime] 服务器不支持学习时长上报，本次运行不再上报')
      } else {
        pendingSeconds += taken
      }
    })
  }

  const onFocus = () => {
    windowFocused = true
  }
  const onBlur = () => {
    windowFocused = false
    flush()
  }
  const onVisibility = () => {
    if (document.hidden) flush()
  }

  return {
    start() {
      if (started) return
      started = true
      pendingSeconds = 0
      windowFocused = true
      stopListening = removingAll([
        listen(window, 'focus', onFocus),
        listen(window, 'blur', onBlur),
        listen(document, 'visibilitychange', onVisibility),
        ...LEAVE_EVENTS.map((type) => listen(window, type, flush)),
      ])
      tickTimer = setInterval(tick, TICK_MS)
      flushTimer = setInterval(flush, FLUSH_MS)
    },
    stop() {
      if (!started) return
      started = false
      stopListening?.()
      stopListening = null
      if (tickTimer !== null) clearInterval(tickTimer)
      if (flushTimer !== null) clearInterval(flushTimer)
      tickTimer = null
      flushTimer = null
      flush()
    },
    get pendingSeconds() {
      return pendingSeconds
    },
    get reportingDisabled() {
      return reportingDisabled
    },
  }
}
