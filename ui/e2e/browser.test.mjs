// The built UI in Debian's Chromium against the real kestrix-server: routing
// guards, window titles, and what a login-expired answer does to the session.
//
// Run from the repository root with `node --test ui/e2e/` (or `npm run e2e`
// in ui/). Needs build/server/kestrix-server and /usr/bin/chromium.

import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  callApi as callAppApi,
  DEMO_MOBILE,
  freshPage as freshAppPage,
  registerLearner as registerAppLearner,
  startApp,
  storeSession as storeAppSession,
  TITLE_SUFFIX,
  waitForTitle,
} from './harness.mjs'

const LOGIN_TITLE = `登录/注册${TITLE_SUFFIX}`
const HOME_TITLE = `真实考场${TITLE_SUFFIX}`
const NOT_FOUND_TITLE = `页面未找到${TITLE_SUFFIX}`
const SETTING_TITLE = `系统设置${TITLE_SUFFIX}`
const SESSION_KEYS = ['token', 'userInfo', 'userId']
// Long enough for the study-time reporter to count and send one batch.
const STUDY_REPORT_AFTER_MS = 61_000

let app
let origin
let demoPassword

const callApi = (method, path, options) => callAppApi(app, method, path, options)
const registerLearner = () => registerAppLearner(app)
const freshPage = (t) => freshAppPage(app, t)
const storeSession = (page, session) => storeAppSession(app, page, session)

function storedSession(page) {
  return page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])), SESSION_KEYS)
}

before(async () => {
  app = await startApp()
  origin = app.origin
  demoPassword = app.demoPassword
})

after(async () => {
  await app?.stop()
})

describe('signed out', () => {
  for (const path of ['/no/such/page', '/', '/index', '/about', '/index.html']) {
    test(`${path} lands on the login screen`, async (t) => {
      const page = await freshPage(t)
      await page.goto(`${origin}${path}`)
      await page.waitForURL((url) => url.pathname === '/login')
      await page.getByPlaceholder('请输入用户名').waitFor()
      await waitForTitle(page, LOGIN_TITLE)
    })
  }
})

describe('login form', () => {
  const cases = [
    { name: 'the demo learner with the printed password', password: () => demoPassword, signsIn: true },
    { name: 'the demo learner with a wrong password', password: () => `${demoPassword}x`, signsIn: false },
  ]
  for (const { name, password, signsIn } of cases) {
    test(name, async (t) => {
      const page = await freshPage(t)
      await page.goto(`${origin}/login`)
      await page.locator('.login .panel').getByPlaceholder('请输入用户名').fill(DEMO_MOBILE)
      await page.locator('.login .panel').getByPlaceholder('请输入密码').fill(password())
      const reply = page.waitForResponse((r) => new URL(r.url()).pathname === '/pcapi/pc_user/login')
      await page.locator('button.submit').click()
      const envelope = await (await reply).json()

      if (signsIn) {
        assert.equal(envelope.code, 1, envelope.msg)
        await page.waitForURL((url) => url.pathname === '/index')
        await page.locator('.exam-rules').waitFor()
        await waitForTitle(page, HOME_TITLE)
        const stored = await storedSession(page)
        assert.equal(stored.token, envelope.data.userInfo.token)
        assert.equal(stored.userId, String(envelope.data.userInfo.id ?? envelope.data.userInfo.user_id))
        assert.equal(JSON.parse(stored.userInfo).mobile, DEMO_MOBILE)
      } else {
        assert.notEqual(envelope.code, 1)
        await page.locator('.el-message').filter({ hasText: envelope.msg }).waitFor()
        assert.equal(new URL(page.url()).pathname, '/login')
        assert.deepEqual(await storedSession(page), { token: null, userInfo: null, userId: null })
      }
    })
  }
})

describe('signed in', () => {
  let session
  before(async () => {
    session = await registerLearner()
  })

  const cases = [
    { from: '/', path: '/index', search: '', title: HOME_TITLE },
    { from: '/login', path: '/index', search: '', title: HOME_TITLE },
    { from: '/index.html', path: '/index', search: '', title: HOME_TITLE },
    { from: '/about', path: '/setting', search: '?tab=about', title: SETTING_TITLE },
    { from: '/no/such/page', path: '/no/such/page', search: '', title: NOT_FOUND_TITLE },
  ]
  for (const { from, path, search, title } of cases) {
    test(`${from} goes to ${path}${search}`, async (t) => {
      const page = await freshPage(t)
      await storeSession(page, session)
      await page.goto(`${origin}${from}`)
      await page.waitForURL((url) => url.pathname === path && url.search === search)
      await waitForTitle(page, title)
      assert.equal((await storedSession(page)).token, session.token)
    })
  }
})

describe('login-expired answer', () => {
  const cases = [
    { name: 'a valid token keeps the session', token: async () => (await registerLearner()), expired: false },
    {
      name: 'a garbage token clears the session',
      token: async () => ({ token: 'not-a-token-the-server-issued', userId: '999999', user: { mobile: '13900009999' } }),
      expired: true,
    },
    {
      name: 'a revoked token clears the session',
      token: async () => {
        const learner = await registerLearner()
        const out = await callApi('POST', '/pc_user/logout', { token: learner.token })
        assert.equal(out.code, 1, `logout: ${out.msg}`)
        return learner
      },
      expired: true,
    },
  ]
  for (const { name, token, expired } of cases) {
    test(name, async (t) => {
      const session = await token()
      const page = await freshPage(t)
      // The home screen's only call in a browser is the study-time report,
      // sent once a minute; the page's clock is run forward to send it.
      await page.clock.install()
      await storeSession(page, session)
      await page.goto(`${origin}/`)
      await page.waitForURL((url) => url.pathname === '/index')
      await page.locator('.exam-rules').waitFor()

      // The server's answer is passed through unchanged; it is read here
      // because the page may already have left when a response body is asked for.
      let reported
      const envelopeSeen = new Promise((resolve) => (reported = resolve))
      await page.route('**/pcapi/pc_study/report', async (route) => {
        const response = await route.fetch()
        reported(await response.json())
        await route.fulfill({ response })
      })
      await page.clock.runFor(STUDY_REPORT_AFTER_MS)
      const envelope = await envelopeSeen

      if (expired) {
        assert.equal(envelope.code, 401, JSON.stringify(envelope))
        await page.waitForURL((url) => url.pathname === '/login')
        await page.getByPlaceholder('请输入用户名').waitFor()
        await waitForTitle(page, LOGIN_TITLE)
        assert.deepEqual(await storedSession(page), { token: null, userInfo: null, userId: null })
      } else {
        assert.equal(envelope.code, 1, JSON.stringify(envelope))
        assert.equal(new URL(page.url()).pathname, '/index')
        assert.equal((await storedSession(page)).token, session.token)
      }
    })
  }
})

describe('leaving the page', () => {
  test('reports the study time counted since the last report', async (t) => {
    const session = await registerLearner()
    // 50 seconds already on the server, 15 more counted by the page: only the
    // report sent while the page goes away turns today's total into a minute.
    const earlier = await callApi('POST', '/pc_study/report', { body: { seconds: 50 }, token: session.token })
    assert.equal(earlier.data.today_seconds, 50, JSON.stringify(earlier))

    const page = await freshPage(t)
    await page.clock.install()
    await storeSession(page, session)
    await page.goto(`${origin}/index`)
    await page.locator('.exam-rules').waitFor()
    await page.clock.runFor(15_000)
    await page.close({ runBeforeUnload: true })

    let summary
    for (let attempt = 0; attempt < 50; attempt++) {
      summary = await callApi('GET', '/pc_study/summary', { token: session.token })
      if (summary.data.today_text !== '0分钟') break
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
    assert.equal(summary.data.today_text, '1分钟', JSON.stringify(summary))
  })
})
