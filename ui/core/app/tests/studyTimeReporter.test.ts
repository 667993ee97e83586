import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '@core/api/errors'
import { createStudyTimeReporter, type StudyTimeReporter } from '../studyTimeReporter'

let routeName: string | undefined
let signedIn: boolean
let hidden: boolean
let report: ReturnType<typeof vi.fn<(seconds: number) => Promise<unknown>>>
let reporter: StudyTimeReporter

beforeEach(() => {
  vi.useFakeTimers()
  routeName = 'Home'
  signedIn = true
  hidden = false
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden)
  report = vi.fn<(seconds: number) => Promise<unknown>>(() => Promise.resolve({ code: 1 }))
  reporter = createStudyTimeReporter({
    currentRouteName: () => routeName,
    hasToken: () => signedIn,
    report,
  })
})

afterEach(() => {
  reporter.stop()
  vi.useRealTimers()
})

const seconds = (n: number) => vi.advanceTimersByTime(n * 1000)

describe('counting', () => {
  it('counts one second per tick on a study screen', () => {
    reporter.start()
    seconds(7)
    expect(reporter.pendingSeconds).toBe(7)
  })

  it.each([
    { name: 'signed out', arrange: () => (signedIn = false) },
    { name: 'document hidden', arrange: () => (hidden = true) },
    { name: 'window blurred', arrange: () => window.dispatchEvent(new Event('blur')) },
    ...['Login', 'Setting', 'AccountSettings', 'About', 'NotFound', 'Profile', 'Ranking'].map((name) => ({
      name: `on ${name}`,
      arrange: () => (routeName = name),
    })),
  ])('counts nothing when $name', ({ arrange }) => {
    reporter.start()
    arrange()
    seconds(30)
    expect(reporter.pendingSeconds).toBe(0)
  })

  it('counts again after the window regains focus', () => {
    reporter.start()
    window.dispatchEvent(new Event('blur'))
    seconds(5)
    window.dispatchEvent(new Event('focus'))
    seconds(3)
    expect(reporter.pendingSeconds).toBe(3)
  })

  it('starting twice does not count twice', () => {
    reporter.start()
    reporter.start()
    seconds(4)
    expect(reporter.pendingSeconds).toBe(4)
  })
})

describe('flushing', () => {
  it('sends nothing for 9 seconds but sends 10 on stop', () => {
    reporter.start()
    seconds(9)
    window.dispatchEvent(new Event('blur'))
    expect(report).not.toHaveBeenCalled()
    window.dispatchEvent(new Event('focus'))
    seconds(1)
    reporter.stop()
    expect(report).toHaveBeenCalledWith(10)
    expect(reporter.pendingSeconds).toBe(0)
  })

  it('sends every 60 seconds', () => {
    reporter.start()
    seconds(60)
    // The flush and the 60th tick fall due at the same moment; the tick was first.
    expect(report).toHaveBeenCalledWith(60)
    seconds(60)
    expect(report.mock.calls).toEqual([[60], [60]])
  })

  it.each([
    { name: 'blur', act: () => window.dispatchEvent(new Event('blur')) },
    {
      name: 'hiding the document',
      act: () => {
        hidden = true
        document.dispatchEvent(new Event('visibilitychange'))
      },
    },
  ])('flushes on $name', ({ act }) => {
    reporter.start()
    seconds(12)
    act()
    expect(report).toHaveBeenCalledWith(12)
  })

  it('becoming visible does not flush', () => {
    reporter.start()
    seconds(12)
    document.dispatchEvent(new Event('visibilitychange'))
    expect(report).not.toHaveBeenCalled()
  })

  it('keeps the seconds of a failed report for the next one', async () => {
    report.mockRejectedValueOnce(new ApiError('HTTP 500', { status: 500 }))
    reporter.start()
    seconds(15)
    window.dispatchEvent(new Event('blur'))
    await vi.advanceTimersByTimeAsync(0)
    expect(reporter.pendingSeconds).toBe(15)
    window.dispatchEvent(new Event('focus'))
    seconds(5)
    reporter.stop()
    expect(report.mock.calls).toEqual([[15], [20]])
  })

  it('stops reporting for good after a 404', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    report.mockRejectedValueOnce(new ApiError('HTTP 404', { status: 404 }))
    reporter.start()
    seconds(60)
    await vi.advanceTimersByTimeAsync(0)
    expect(reporter.reportingDisabled).toBe(true)
    seconds(600)
    reporter.stop()
    expect(report).toHaveBeenCalledTimes(1)
  })

  it('stop removes the listeners and timers', () => {
    reporter.start()
    reporter.stop()
    seconds(30)
    window.dispatchEvent(new Event('blur'))
    expect(reporter.pendingSeconds).toBe(0)
    expect(report).not.toHaveBeenCalled()
  })
})

describe('leaving the page', () => {
  const leave = (...types: string[]) => types.forEach((type) => window.dispatchEvent(new Event(type)))

  it.each([
    { name: 'the host asks to close (beforeunload)', events: ['beforeunload'] },
    { name: 'the browser hides the page (pagehide)', events: ['pagehide'] },
    { name: 'both, one after the other', events: ['beforeunload', 'pagehide'] },
  ])('sends the seconds since the last report once when $name', ({ events }) => {
    reporter.start()
    seconds(60)
    seconds(25)
    leave(...events)
    expect(report.mock.calls).toEqual([[60], [25]])
    expect(reporter.pendingSeconds).toBe(0)
  })

  it('sends nothing when the last report took every second', () => {
    reporter.start()
    seconds(60)
    leave('beforeunload', 'pagehide')
    expect(report.mock.calls).toEqual([[60]])
  })
})
