/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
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

export default defineConfig({
  root: uiRoot,
  // The host serves the build from app://localhost with history-mode routes,
  // so asset URLs must be absolute: a relative "./assets/x.js" would break
  // on any nested route such as /exam/3.
  base: '/',
  plugins: [vue()],
  resolve: {
    alias: {
      '@core': folder('core'),
      '@components': folder('components'),
      '@speech': folder('speech'),
      '@exam': folder('exam'),
      '@learning': folder('learning'),
      '@assets': folder('assets'),
    },
  },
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
