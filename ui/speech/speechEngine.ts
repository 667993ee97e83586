// How the screens create a speech engine: the shared configuration, copied for every
// engine, plus the screen's own callbacks.

import { speechAppId, speechAppSecret, speechServiceAddress } from '@core/app/config'
import type { EngineCallbacks, EngineConfig, SpeechEngine } from './engine/types'

export type { EngineCallbacks, EvaluationParams, EvaluationPayload, SpeechEngine } from './engine/types'

export const ENGINE_NOT_LOADED = '智言SDK未加载，请刷新页面重试'

export const engineConfig: Readonly<EngineConfig> = Object.freeze({
  domain: speechServiceAddress,
  appId: speechAppId,
  appSecret: speechAppSecret,
  deviceId: '',
  groupId: '',
  log: true,
  coreType: Object.freeze({
    langType: 'zh-cmn-Hans-CN',
    sampleRate: 16000,
    looseness: 4,
    scale: 100,
    ratio: 1,
    audioUrl: true,
    realtime: true,
    maxPrefixSilence: 0,
    maxSuffixSilence: 0,
    connti: 0,
    mini: 0,
    precision: '0',
    pauseInterval: 400,
    clientData: '',
    userId: '',
    format: 'pcm',
  }),
})

/** Throws `ENGINE_NOT_LOADED` when the page did not load the engine script. */
export function createSpeechEngine(callbacks: Partial<EngineCallbacks>): SpeechEngine {
  const create = window.ZyEngine
  if (typeof create !== 'function') throw new Error(ENGINE_NOT_LOADED)
  return create({
    ...engineConfig,
    coreType: { ...engineConfig.coreType },
    params: { mode: '', refText: '' },
    ...callbacks,
  })
}
