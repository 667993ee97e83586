// Stands in for the engine global that the page script defines: records what a screen
// asks of it and lets a test deliver the service's answers.
import { afterEach, beforeEach, vi } from 'vitest'
import { toast } from '@core/app/toast'
import type { EngineOptions, EvaluationParams } from '@speech/engine/types'

export class FakeEngine {
  static made: FakeEngine[] = []
  started: EvaluationParams[] = []
  stopped = 0
  cancelled = 0
  destroyed = 0

  constructor(public options: EngineOptions) {
    FakeEngine.made.push(this)
    Object.assign(options, {
      startRecord: (params: EvaluationParams) => this.started.push(params),
      stopRecord: () => this.stopped++,
      cancelRecord: () => this.cancelled++,
      destroyEngine: () => this.destroyed++,
    })
  }

  /** The final evaluation, with the address of the recorded audio. */
  result(audioUrl = 'http://127.0.0.1:18080/media/soe/a.wav'): void {
    this.options.engineBackResultDone?.({ audioUrl, overall: 99 })
  }

  /** The global as the page defines it. */
  static factory = (options: EngineOptions) => new FakeEngine(options).options
}

/** The web view's audio element, started at once; `ended()` finishes the last one. */
export class FakeAudio extends EventTarget {
  static made: FakeAudio[] = []
  currentTime = 0
  duration = 1
  constructor(public src: string) {
    super()
    FakeAudio.made.push(this)
  }
  play() {
    return Promise.resolve()
  }
  pause() {}
  load() {}
  removeAttribute() {}
  static ended() {
    FakeAudio.made.at(-1)?.dispatchEvent(new Event('ended'))
  }
}

/**
 * Every test of the calling file gets fake timers, a fresh engine global and audio element,
 * and cleared toasts (the file mocks '@core/app/toast').
 */
export function useFakeSpeech(): void {
  beforeEach(() => {
    vi.useFakeTimers()
    FakeEngine.made = []
    FakeAudio.made = []
    vi.stubGlobal('ZyEngine', FakeEngine.factory)
    vi.stubGlobal('Audio', FakeAudio)
    for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  })
  afterEach(() => {
    vi.useRealTimers()
  })
}
