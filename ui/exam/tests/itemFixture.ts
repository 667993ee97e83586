// What the exam item tests share: a speech engine and a prompt player that
// the test drives by hand, and a mounted item screen with its router.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createPinia, setActivePinia } from 'pinia'
import { vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import type { Component } from 'vue'
import type { EngineOptions, EvaluationParams, SpeechEngine } from '@speech/engine/types'

export interface FakeEngine {
  options: EngineOptions
  started: EvaluationParams[]
  stops: number
  cancelled: number
  destroyed: boolean
  /** The service's final result for the running answer. */
  finish(payload?: Record<string, unknown>): void
  fail(text?: string): void
  /** A piece of audio, as the engine hands out every 300 ms. */
  piece(): void
}

export const engines: FakeEngine[] = []

/** Installs window.ZyEngine; every engine the screen creates lands in `engines`. */
export function installFakeEngine(): void {
  engines.length = 0
  window.ZyEngine = (options: EngineOptions) => {
    const fake: FakeEngine = {
      options,
      started: [],
      stops: 0,
      cancelled: 0,
      destroyed: false,
      finish: (payload = { overall: 90, audioUrl: 'http://svc/soe/a.wav' }) => options.engineBackResultDone?.(payload),
      fail: (text = '服务繁忙') => options.engineBackResultError?.('40001', text),
      piece: () => options.recorderBlob?.(new Blob([new Uint8Array(3200)])),
    }
    engines.push(fake)
    return Object.assign(options, {
      startRecord: (params: EvaluationParams) => void fake.started.push(params),
      stopRecord: () => void fake.stops++,
      cancelRecord: () => void fake.cancelled++,
      destroyEngine: () => void (fake.destroyed = true),
    }) as SpeechEngine
  }
}

export interface FakePlayer {
  url: string
  ended: () => void
  progress: (currentTime: number, duration: number, remaining: number) => void
  destroyed: boolean
}

export const players: FakePlayer[] = []

/** The module factory for `vi.mock('@speech/recording/audioPlayer', ...)`. */
export function fakeAudioPlayerModule() {
  class AudioPlayer {
    private readonly fake: FakePlayer
    constructor(url: string, onEnded?: () => void, onProgress?: FakePlayer['progress']) {
      this.fake = { url, ended: () => onEnded?.(), progress: (c, d, r) => onProgress?.(c, d, r), destroyed: false }
      players.push(this.fake)
    }
    play(): Promise<void> {
      return (globalThis as { refusePlayback?: boolean }).refusePlayback ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve()
    }
    destroy(): void {
      this.fake.destroyed = true
    }
  }
  return { AudioPlayer }
}

export interface MountedScreen {
  wrapper: VueWrapper
  router: Router
  /** The one action button's text, or null when none is offered. */
  action(): string | null
  click(): Promise<void>
}

/** Mounts an exam screen at `path`, among blank screens for the rest of the exam's addresses. */
export async function mountScreen(screen: Component, path: string, props: Record<string, unknown> = {}): Promise<MountedScreen> {
  setActivePinia(createPinia())
  const blank = { render: () => null }
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: blank },
      { path: '/multi-syllable', component: blank },
      { path: '/read-essay', component: blank },
      { path: '/topic-speaking', component: blank },
      { path: '/result', component: blank },
      { path, component: blank },
    ],
  })
  await router.push(path)
  const wrapper = mount(screen, { props, global: { plugins: [ElementPlus, router] }, attachTo: document.body })
  await flushPromises()
  const button = () => wrapper.find('[data-testid="shell-action"]')
  return {
    wrapper,
    router,
    action: () => (button().exists() ? button().text() : null),
    click: async () => {
      await button().trigger('click')
      await flushPromises()
    },
  }
}

/** Makes the page's microphone unavailable, as jsdom has none. */
export function noMicrophone(): void {
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(() => Promise.reject(new Error('NotFoundError'))) },
  })
}
