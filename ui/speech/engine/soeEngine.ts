// Entry of /sdk/soeEngine.min.js: defines the global ZyEngine that the screens create
// engines with. Built on its own (see vite.config.ts) and loaded by the page after the
// recorder library and before the application.

import { createEngine } from './engine'
import type { EngineOptions, SpeechEngine } from './types'

/** Callable with or without `new`; answers the options object with the operations added. */
function ZyEngine(options: EngineOptions): SpeechEngine {
  return createEngine(options)
}

window.ZyEngine = ZyEngine
