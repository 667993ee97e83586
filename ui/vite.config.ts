/// <reference types="vitest/config" />
import { readFileSync, readdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { build, defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

// Pinned to this file's folder so the build is the same whatever directory
// the host's build scripts start it from.
const uiRoot = fileURLToPath(new URL('.', import.meta.url))
const folder = (name: string) => fileURLToPath(new URL(`./${name}`, import.meta.url))

// The product's version has one source, the top-level CMake project() that the host is built
// with too; every UI build, test run and development server reads it from there.
function productVersion(): string {
  const cmake = readFileSync(fileURLToPath(new URL('../CMakeLists.txt', import.meta.url)), 'utf8')
  const found = /^project\(\s*kestrix\s+VERSION\s+(\d+\.\d+\.\d+)\b/m.exec(cmake)
  if (!found) throw new Error('CMakeLists.txt has no "project(kestrix VERSION x.y.z" line')
  return found[1]
}
// Vite hands VITE_* variables of its own environment to the code as import.meta.env.
process.env.VITE_APP_VERSION = productVersion()

// Development credentials of the local kestrix-server, from the files the server seeds itself
// with; a production build sets the VITE_* variables instead (an empty bucket switches uploads off).
function seedDefaults(file: string, variables: Record<string, string>): void {
  const seed = JSON.parse(readFileSync(fileURLToPath(new URL(`../server/seed/${file}`, import.meta.url)), 'utf8'))
  for (const [variable, field] of Object.entries(variables)) {
    if (process.env[variable] === undefined && typeof seed[field] === 'string') process.env[variable] = seed[field]
  }
}
seedDefaults('speech_app.json', { VITE_SPEECH_APP_ID: 'appId', VITE_SPEECH_APP_SECRET: 'appSecret' })
seedDefaults('cloud_account.json', {
  VITE_CLOUD_ACCESS_KEY: 'accessKey',
  VITE_CLOUD_SECRET_KEY: 'secretKey',
  VITE_CLOUD_BUCKET: 'bucket',
})

const aliases = {
  '@core': folder('core'),
  '@components': folder('components'),
  '@speech': folder('speech'),
  '@exam': folder('exam'),
  '@learning': folder('learning'),
  '@assets': folder('assets'),
}

// The speech engine and the recorder library are plain scripts that index.html loads before
// the application, at addresses fixed by the engine's users; each is bundled on its own.
// The minifier drops comments, so a bundled library's licence notice is put back in front.
const pageScripts: Record<string, { entry: string; notice?: string }> = {
  'static/recorder/recorder.min.js': {
    entry: 'speech/recorderScript.ts',
    notice: '/*! recorder-core, https://github.com/xiangyuecn/Recorder, MIT License */\n',
  },
  'sdk/soeEngine.min.js': { entry: 'speech/engine/soeEngine.ts' },
}
const promptFolder = folder('assets/music')

async function bundlePageScript({ entry, notice = '' }: { entry: string; notice?: string }): Promise<string> {
  const output = await build({
    configFile: false,
    root: uiRoot,
    logLevel: 'warn',
    resolve: { alias: aliases },
    build: {
      write: false,
      copyPublicDir: false,
      minify: true,
      lib: { entry: folder(entry), formats: ['iife'], name: 'pageScript', fileName: () => 'page-script.js' },
    },
  })
  const results = Array.isArray(output) ? output : [output]
  for (const result of results) {
    if (!('output' in result)) continue
    const chunk = result.output.find((item) => item.type === 'chunk')
    if (chunk) return notice + chunk.code
  }
  throw new Error(`bundling ${entry} gave no script`)
}

function fixedAddressFiles(): Plugin {
  const prompts = () => readdirSync(promptFolder).filter((name) => name.endsWith('.mp3'))
  return {
    name: 'kestrix-fixed-address-files',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = (request.url ?? '').split('?')[0]!.replace(/^\//, '')
        const script = pageScripts[path]
        if (script) {
          bundlePageScript(script).then(
            (code) => {
              response.setHeader('Content-Type', 'text/javascript; charset=utf-8')
              response.end(code)
            },
            (error: unknown) => next(error),
          )
          return
        }
        const prompt = /^music\/([^/]+\.mp3)$/.exec(path)?.[1]
        if (prompt && prompts().includes(prompt)) {
          response.setHeader('Content-Type', 'audio/mpeg')
          response.end(readFileSync(`${promptFolder}/${prompt}`))
          return
        }
        next()
      })
    },
    async generateBundle() {
      for (const [fileName, script] of Object.entries(pageScripts)) {
        this.emitFile({ type: 'asset', fileName, source: await bundlePageScript(script) })
      }
      for (const name of prompts()) {
        this.emitFile({ type: 'asset', fileName: `music/${name}`, source: readFileSync(`${promptFolder}/${name}`) })
      }
    },
  }
}

export default defineConfig({
  root: uiRoot,
  // The host serves the build from app://localhost with history-mode routes,
  // so asset URLs must be absolute: a relative "./assets/x.js" would break
  // on any nested route such as /exam/3.
  base: '/',
  plugins: [vue(), fixedAddressFiles()],
  resolve: { alias: aliases },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['**/tests/**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    restoreMocks: true,
    unstubGlobals: true,
  },
})
