/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// Pinned to this file's folder so the build is the same whatever directory
// the host's build scripts start it from.
const uiRoot = fileURLToPath(new URL('.', import.meta.url))
const folder = (name: string) => fileURLToPath(new URL(`./${name}`, import.meta.url))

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
