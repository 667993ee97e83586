// What the browser end-to-end suites share: the built UI served by a real
// kestrix-server (started with development SMS codes), Debian's Chromium,
// a page per case, and the server's API for arranging accounts.
//
// Screenshots go to build/ui-e2e/screenshots (KESTRIX_E2E_SCREENSHOTS picks
// another folder); they are for looking at, not committed.

import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { freePort, KestrixServer, serverBinary } from '../../server/tests/kestrix_server.mjs'

const uiRoot = fileURLToPath(new URL('..', import.meta.url))
const repoRoot = fileURLToPath(new URL('../..', import.meta.url))
const chromiumPath = '/usr/bin/chromium'

export const DEMO_MOBILE = '13800138000'
export const TITLE_SUFFIX = ' - ruzivir'
export const screenshotDir = process.env.KESTRIX_E2E_SCREENSHOTS ?? join(repoRoot, 'build', 'ui-e2e', 'screenshots')

function run(command, args, options) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] })
    let output = ''
    child.stdout.on('data', (chunk) => (output += chunk))
    child.stderr.on('data', (chunk) => (output += chunk))
    child.once('error', reject)
    child.once('exit', (code) => {
      if (code === 0) resolve(output)
      else reject(new Error(`${command} ${args.join(' ')} exited with ${code}\n${output}`))
    })
  })
}

/**
 * Builds the UI for a fresh server and starts both with a browser; `stop()` ends them.
 * `browserArgs` are added to Chromium's (a WAV fed as the microphone, for example).
 */
export async function startApp({ browserArgs = [] } = {}) {
  assert.ok(existsSync(serverBinary), `${serverBinary} is missing; build the server first`)
  assert.ok(existsSync(chromiumPath), `${chromiumPath} is missing; apt-get install chromium`)

  const app = { nextMobile: 13900000001 }
  app.workDir = await mkdtemp(join(tmpdir(), 'kestrix-e2e-'))
  const uiDir = join(app.workDir, 'ui')
  const port = await freePort()
  app.origin = `http://127.0.0.1:${port}`

  await run('npx', ['vite', 'build', '--outDir', uiDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: uiRoot,
    env: {
      ...process.env,
      VITE_API_HOST_ROOT: app.origin,
      VITE_API_BASE: `${app.origin}/pcapi`,
      VITE_MEDIA_HOST: app.origin,
      VITE_MEDIA_HOST_2: app.origin,
      VITE_SPEECH_HOST: app.origin,
      VITE_CLOUD_UPLOAD_HOST: `${app.origin}/cloud/upload`,
    },
  })

  app.serverArgs = ['--ui', uiDir, '--dev-sms']
  app.server = await KestrixServer.start({ port, args: app.serverArgs })
  app.demoPassword = app.server.demoPassword
  app.browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...browserArgs,
    ],
  })

  // Stops the server and starts it again on the same port and data, for the suites that
  // check what the UI does while the server is away.
  // `crash` ends it at once (kill -9): nothing in flight is answered.
  app.stopServer = async ({ crash = false } = {}) => {
    app.server.ownsData = false
    await (crash ? app.server.crash() : app.server.stop())
  }
  app.startServer = async () => {
    const dataDir = app.server.dataDir
    app.server = await KestrixServer.start({ port, args: app.serverArgs, dataDir })
    app.server.ownsData = true
  }

  app.stop = async () => {
    await app.browser?.close()
    await app.server?.stop()
    await rm(app.workDir, { recursive: true, force: true })
  }
  return app
}

/** Calls the server's API as the UI would, outside the page. */
export async function callApi(app, method, path, { body, token } = {}) {
  const headers = { 'Content-Type': 'application/json', 'dealer-unique': 'QcKtRz', platform: '1', source: '3' }
  if (token) {
    headers.Authorization = `Bearer ${token}`
    headers.token = token
  }
  const reply = await fetch(`${app.origin}/pcapi${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.equal(reply.status, 200, `${method} ${path} answered HTTP ${reply.status}`)
  return reply.json()
}

/** The last SMS code the server "sent" to a number (development endpoint). */
export async function lastSmsCode(app, mobile) {
  const sms = await callApi(app, 'GET', `/dev/lastSms?mobile=${mobile}`)
  assert.equal(sms.code, 1, `lastSms: ${sms.msg}`)
  return sms.data.code
}

export function newMobile(app) {
  return String(app.nextMobile++)
}

/** A new learner registered through the SMS flow; resolves with its session. */
export async function registerLearner(app, password = 'Practice2024x') {
  const mobile = newMobile(app)
  const sent = await callApi(app, 'POST', '/pc_user/sendSms', { body: { mobile, event: 'register' } })
  assert.equal(sent.code, 1, `sendSms: ${sent.msg}`)
  const registered = await callApi(app, 'POST', '/pc_user/register', {
    body: { mobile, captcha: await lastSmsCode(app, mobile), password },
  })
  assert.equal(registered.code, 1, `register: ${registered.msg}`)
  const user = registered.data.userInfo
  assert.ok(user.token, 'register returned no token')
  return { mobile, password, token: user.token, userId: String(user.id ?? user.user_id), user }
}

/** A page in its own context (no shared local storage), at the minimum window size. */
export async function freshPage(app, t) {
  const context = await app.browser.newContext({ viewport: { width: 1200, height: 900 } })
  t.after(() => context.close())
  return context.newPage()
}

/** Stores a session the way the login screen does, on the app's origin. */
export async function storeSession(app, page, session) {
  await page.goto(`${app.origin}/login`)
  await page.waitForURL((url) => url.pathname === '/login')
  await page.evaluate(({ token, userId, user }) => {
    localStorage.setItem('token', token)
    localStorage.setItem('userId', userId)
    localStorage.setItem('userInfo', JSON.stringify({ ...user, userId }))
  }, session)
}

export async function waitForTitle(page, title) {
  await page.waitForFunction((expected) => document.title === expected, title)
  assert.equal(await page.title(), title)
}

/** Waits for a toast with exactly this text. */
export async function toastShown(page, text) {
  await page.locator('.el-message').filter({ hasText: text }).first().waitFor()
}

/**
 * Keeps the text of every toast shown from now on, for `toastKept`: a toast that an event of the
 * page's own raises may come and go before the test looks.
 */
export async function keepToasts(page) {
  await page.evaluate(() => {
    window.__keptToasts = []
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node instanceof HTMLElement && node.matches('.el-message')) window.__keptToasts.push(node.textContent)
        }
      }
    }).observe(document.body, { childList: true })
  })
}

/** Waits until a toast holding this text has been shown since `keepToasts`. */
export async function toastKept(page, text) {
  await page.waitForFunction((wanted) => window.__keptToasts.some((shown) => shown.includes(wanted)), text)
}

/** Signs in on the login screen and waits for home. */
export async function logInThroughForm(app, page, mobile, password) {
  await page.goto(`${app.origin}/login`)
  await page.locator('.login .panel').getByPlaceholder('请输入用户名').fill(mobile)
  await page.locator('.login .panel').getByPlaceholder('请输入密码').fill(password)
  await page.locator('button.submit').click()
  await page.waitForURL((url) => url.pathname === '/index')
  await page.locator('.exam-rules').waitFor()
}

/** A full-window PNG into the screenshot folder, once the page has settled. */
export async function screenshot(page, name) {
  await mkdir(screenshotDir, { recursive: true })
  // Dialogs and toasts fade in; pictures load after the text.
  await page.waitForTimeout(400)
  await page.screenshot({ path: join(screenshotDir, `${name}.png`) })
}
