// Courses, ranking, profile and settings in Debian's Chromium against the
// real kestrix-server: a course plays its lessons in turn, the board shows a
// learner once an exam is recorded, the profile binds an organisation and
// opens a result, a report reaches "我的反馈", and a release note with a
// script in it runs nothing. Each screen is photographed in both themes.
//
// Run from the repository root with `node --test ui/e2e/`.

import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { callApi, freshPage, registerLearner, screenshot, startApp, storeSession, toastShown, waitForTitle, TITLE_SUFFIX } from './harness.mjs'

const THEMES = ['light', 'dark']
const seedDir = fileURLToPath(new URL('../../server/seed', import.meta.url))

// The release history gets one note written to attack the page: a script and
// an event handler beside ordinary text. The server is started on a copy of
// the seed that holds it.
const HOSTILE_NOTE =
  '<p>修复了设备列表的问题</p><script>window.__releaseScriptRan = true</script>' +
  '<img src="x" onerror="window.__releaseScriptRan = true"><a href="javascript:window.__releaseScriptRan = true">详情</a>'

let app
let seedCopy

before(async () => {
  seedCopy = await mkdtemp(join(tmpdir(), 'kestrix-e2e-seed-'))
  await cp(seedDir, seedCopy, { recursive: true })
  const releases = JSON.parse(await readFile(join(seedCopy, 'releases.json'), 'utf8'))
  releases.push({ id: 99, platform: 0, version: '2.7.1', enforce: 0, create_date: '2026-04-01', content: HOSTILE_NOTE })
  await writeFile(join(seedCopy, 'releases.json'), JSON.stringify(releases))
  // The server inherits this test process's environment.
  process.env.KESTRIX_SEED_DIR = seedCopy
  app = await startApp()
})

after(async () => {
  await app?.stop()
  if (seedCopy) await rm(seedCopy, { recursive: true, force: true })
})

/** The text field of a component-kit input, which may carry the test id itself or around it. */
const textField = (scope, id) =>
  scope.locator(`input[data-testid="${id}"], textarea[data-testid="${id}"], [data-testid="${id}"] input, [data-testid="${id}"] textarea`).first()

async function signedInAt(page, session, path, theme = 'light') {
  await storeSession(app, page, session)
  await page.evaluate((t) => localStorage.setItem('app-theme', t), theme)
  await page.goto(`${app.origin}${path}`)
}

/** A finished simulated exam of the learner, as the exam submits its last item. */
async function recordExam(session, itemId) {
  const papers = await callApi(app, 'POST', '/test_paper/lists', { body: { fast: '2', page: 1, limit: 1 }, token: session.token })
  assert.equal(papers.code, 1, papers.msg)
  const submitted = await callApi(app, 'POST', '/test_paper/recordSubmit', {
    token: session.token,
    body: {
      paper_id: String(papers.data.lists[0].id),
      test_type: 1,
      fast: '2',
      usage_time: 60,
      complete: 1,
      test_id: String(itemId),
      payload: { words: [[{ text: '八', pinyin: 'bā', confidence_level: 1 }]] },
    },
  })
  assert.equal(submitted.code, 1, submitted.msg)
}

describe('courses', () => {
  test('the list opens a course whose first lesson plays and hands over to the next at its end', async (t) => {
    const page = await freshPage(app, t)
    await signedInAt(page, await registerLearner(app), '/course')
    await waitForTitle(page, `在线课程${TITLE_SUFFIX}`)
    const cards = page.locator('[data-testid="course-card"]')
    await cards.first().waitFor()
    assert.equal(await cards.count(), 3)
    const first = cards.filter({ hasText: '声母发音要领' })
    assert.match(await first.textContent(), /严选/)
    assert.match(await first.textContent(), /3音频/)

    await first.click()
    await page.waitForURL((url) => url.pathname === '/course-detail' && url.searchParams.get('id') === '1')
    await page.getByTestId('course-title').filter({ hasText: '声母发音要领' }).waitFor()
    const rows = page.locator('[data-testid="lesson-row"]')
    await rows.nth(2).waitFor()
    assert.match(await page.locator('.lessons-head').textContent(), /3 个视频/)
    assert.match(await rows.nth(0).getAttribute('class'), /current/)

    const player = page.getByTestId('lesson-player')
    const firstSource = await player.getAttribute('src')
    assert.match(firstSource, /course-1-lesson-1\.mp3$/)
    // Started muted, as a page may without a gesture, then moved to just before the end.
    await page.evaluate(async () => {
      const video = document.querySelector('[data-testid="lesson-player"]')
      video.muted = true
      await video.play()
    })
    await page.waitForFunction(() => document.querySelector('.lesson.current .state-icon')?.innerHTML !== undefined)
    await page.evaluate(() => {
      const video = document.querySelector('[data-testid="lesson-player"]')
      video.currentTime = Math.max(0, video.duration - 0.3)
    })
    await page.waitForFunction(() => /lesson-2\.mp3$/.test(document.querySelector('[data-testid="lesson-player"]')?.getAttribute('src') ?? ''))
    assert.match(await rows.nth(1).getAttribute('class'), /current/)
    // The next lesson waits for the learner.
    assert.equal(await page.evaluate(() => document.querySelector('[data-testid="lesson-player"]').paused), true)
  })

  test('a detail address without an id returns to the list', async (t) => {
    const page = await freshPage(app, t)
    await signedInAt(page, await registerLearner(app), '/course-detail')
    await toastShown(page, '课程ID不能为空')
    await page.waitForURL((url) => url.pathname === '/course')
  })
})

describe('ranking and profile', () => {
  test('the board shows the learner once an exam is recorded', async (t) => {
    const session = await registerLearner(app)
    const page = await freshPage(app, t)
    await signedInAt(page, session, '/ranking')
    await page.getByText('榜单 TOP').waitFor()
    assert.equal(await page.getByTestId('my-place').textContent(), '#0')

    await recordExam(session, 1)
    const board = await callApi(app, 'POST', '/challenge/paperRecords', { body: { page: 1, limit: 50, desktop: true }, token: session.token })
    const place = board.data.items.findIndex((item) => String(item.user_id) === session.userId) + 1
    assert.ok(place > 0, 'the server ranks the learner')
    await page.reload()
    await page.getByTestId('my-place').filter({ hasText: `#${place}` }).waitFor()
    assert.equal(await page.getByTestId('my-place-banner').textContent(), `#${place}`)
    const nickname = session.user.nickname
    const spot = place <= 3 ? page.locator('[data-testid="podium-spot"].me') : page.locator('[data-testid="ranking-row"].me')
    assert.match(await spot.textContent(), new RegExp(nickname))
  })

  test('the profile binds an organisation and opens a recent exam as seen from the profile', async (t) => {
    const session = await registerLearner(app)
    await recordExam(session, 1)
    const page = await freshPage(app, t)
    await signedInAt(page, session, '/profile')
    await waitForTitle(page, `个人中心${TITLE_SUFFIX}`)
    await page.getByTestId('center-name').filter({ hasText: '暂未绑定机构' }).waitFor()

    await page.getByRole('button', { name: '立即绑定' }).click()
    const dialog = page.locator('.el-dialog').filter({ hasText: '绑定培训机构' })
    await dialog.getByRole('button', { name: '确认绑定' }).click()
    await dialog.getByText('请选择培训机构').last().waitFor()
    await dialog.getByTestId('center-select').click()
    const option = page.locator('.el-select-dropdown__item:visible').first()
    const centerName = (await option.textContent()).trim()
    await option.click()
    await dialog.getByRole('button', { name: '确认绑定' }).click()
    await dialog.waitFor({ state: 'hidden' })
    await page.getByTestId('center-name').filter({ hasText: centerName }).waitFor()
    await page.getByText('已绑定', { exact: true }).waitFor()
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('userInfo')).center?.name)
    assert.equal(stored, centerName)

    const row = page.locator('[data-testid="recent-exams"] .el-table__row').first()
    await row.waitFor()
    assert.equal(await page.getByTestId('stat-count').textContent(), '1')
    const records = await callApi(app, 'POST', '/test_paper/recordList', {
      token: session.token,
      body: { page: 1, limit: 30, fast: '', statistical_chart: 1, desktop: true, days: 7 },
    })
    const recordId = String(records.data.lists[0].id ?? records.data.lists[0].record_id)
    await screenshot(page, 'profile-with-exam-light')
    await row.getByText('查看结果').click()
    await page.waitForURL((url) => url.pathname === '/result')
    const url = new URL(page.url())
    assert.equal(url.searchParams.get('record_id'), recordId)
    assert.equal(url.searchParams.get('type'), '2')
    const storage = await page.evaluate(() => ({ source: localStorage.getItem('examSource'), results: JSON.parse(localStorage.getItem('examResults')) }))
    assert.equal(storage.source, 'profile')
    assert.equal(String(storage.results.record_id), recordId)

    // Every record is one click from the profile, and the list leads back home.
    await page.goto(`${app.origin}/profile`)
    await page.getByTestId('all-records').click()
    await page.waitForURL((url) => url.pathname === '/test-record')
    await page.locator('[data-testid="records-table"] .el-table__row').first().waitFor()
    assert.equal(await page.getByTestId('records-count').textContent(), '1')
    await page.getByRole('button', { name: '返回首页' }).click()
    await page.waitForURL((url) => url.pathname === '/index' || url.pathname === '/')
  })

  test('the invitation dialog shows the share code and copies it', async (t) => {
    const page = await freshPage(app, t)
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin })
    await signedInAt(page, await registerLearner(app), '/profile')
    await page.getByRole('button', { name: '立即邀请' }).click()
    const dialog = page.locator('.el-dialog').filter({ hasText: '我邀请的好友' })
    const code = textField(dialog, 'share-code')
    await page.waitForFunction(() => document.querySelector('input[data-testid="share-code"], [data-testid="share-code"] input')?.value)
    const shareCode = await code.inputValue()
    await dialog.locator('.field').filter({ hasText: '邀请码' }).getByRole('button', { name: '复制' }).click()
    await toastShown(page, '邀请码已复制')
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shareCode)
    // The QR code is saved as the PNG its name says.
    const download = page.waitForEvent('download')
    await dialog.getByRole('button', { name: '保存二维码' }).click()
    const saved = await download
    assert.equal(saved.suggestedFilename(), `邀请二维码_${shareCode}.png`)
    const bytes = await readFile(await saved.path())
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
    await screenshot(page, 'profile-invite-light')
  })
})

describe('settings', () => {
  test('in a browser, the checks only the desktop client has are skipped and said once, calmly', async (t) => {
    for (const theme of ['light', 'dark']) {
      const page = await freshPage(app, t)
      await signedInAt(page, await registerLearner(app), '/setting?tab=env', theme)
      await page.getByText('系统环境检测仅在桌面客户端中提供').waitFor()
      await toastShown(page, '当前在浏览器中使用：本地保存录音、系统环境与设备检测仅在桌面客户端中提供')
      assert.equal(await page.locator('.el-message').count(), 1)
      assert.equal(await page.locator('.el-message--error').count(), 0)
      await screenshot(page, `settings-browser-env-${theme}`)
    }
  })

  test('a report is sent and appears under "我的反馈"', async (t) => {
    const page = await freshPage(app, t)
    await signedInAt(page, await registerLearner(app), '/setting?tab=feedback')
    await page.getByText('常见问题').waitFor()
    const content = textField(page, 'feedback-content')
    await content.fill(' 四个字 ')
    await page.getByRole('button', { name: '提交反馈' }).click()
    await toastShown(page, '请至少填写 5 个字的描述')

    await page.getByRole('radio', { name: '使用疑问' }).or(page.locator('.el-radio-button').filter({ hasText: '使用疑问' })).first().click()
    await content.fill('刷新设备列表后麦克风仍然为空')
    await textField(page, 'feedback-contact').fill('QQ 10001')
    const sent = page.waitForRequest((r) => r.url().endsWith('/pcapi/feedback/submit'))
    await page.getByRole('button', { name: '提交反馈' }).click()
    const body = JSON.parse((await sent).postData())
    assert.deepEqual(
      { type: body.type, content: body.content, contact: body.contact, log: body.log },
      // A plain browser has no host, so no log to attach.
      { type: 'question', content: '刷新设备列表后麦克风仍然为空', contact: 'QQ 10001', log: '' },
    )
    await toastShown(page, '感谢您的反馈')
    const report = page.getByTestId('feedback-report').filter({ hasText: '刷新设备列表后麦克风仍然为空' })
    await report.waitFor()
    assert.match(await report.textContent(), /使用疑问/)
    assert.equal(await content.inputValue(), '')
  })

  test('a release note holding a script shows its text and runs nothing', async (t) => {
    const page = await freshPage(app, t)
    await signedInAt(page, await registerLearner(app), '/setting?tab=version')
    const history = page.getByTestId('release-history')
    await history.getByText('v2.7.1').waitFor()
    // The newest release is open: its text is there, its script and handlers are not.
    await history.getByText('修复了设备列表的问题').waitFor()
    await history.getByText('详情').click()
    await page.waitForTimeout(300)
    assert.equal(await page.evaluate(() => window.__releaseScriptRan === true), false)
    assert.equal(await history.locator('script, [onerror]').count(), 0)
    assert.equal(await history.locator('a[href^="javascript"]').count(), 0)
    // Outside the host the build's own version is the current one.
    assert.equal(await page.getByTestId('current-version').textContent(), '2.7.0')
    assert.equal(await page.getByTestId('update-status').textContent(), '发现新版本')
  })

  test('"/about" lands on the about tab with the support contact', async (t) => {
    const page = await freshPage(app, t)
    await signedInAt(page, await registerLearner(app), '/about')
    await page.waitForURL((url) => url.pathname === '/setting' && url.searchParams.get('tab') === 'about')
    await page.getByTestId('contact').getByText('微信号').waitFor()
    assert.match(await page.locator('.el-tabs__item.is-active').textContent(), /关于我们/)
  })
})

describe('screens in both themes', () => {
  for (const theme of THEMES) {
    test(`courses, ranking, profile and settings (${theme})`, async (t) => {
      const session = await registerLearner(app)
      await recordExam(session, 1)
      const page = await freshPage(app, t)
      await signedInAt(page, session, '/course', theme)
      const shots = [
        ['/course', '[data-testid="course-card"]', 'course'],
        ['/course-detail?id=2', '[data-testid="lesson-row"]', 'course-detail'],
        ['/ranking', '[data-testid="my-place"]', 'ranking'],
        ['/profile', '[data-testid="recent-exams"] .el-table__row', 'profile'],
        // A plain browser has no host to tell the environment: the tab says so.
        ['/setting?tab=env', '[data-testid="env-unavailable"]', 'setting-env'],
        ['/setting?tab=device', '[data-testid="microphone-group"]', 'setting-device'],
        ['/setting?tab=version', '[data-testid="release-history"]', 'setting-version'],
        ['/setting?tab=feedback', '.faq', 'setting-feedback'],
        ['/setting?tab=about', '[data-testid="contact"] img', 'setting-about'],
      ]
      for (const [path, ready, name] of shots) {
        await page.goto(`${app.origin}${path}`)
        await page.locator(ready).first().waitFor()
        // The toast saying what only the desktop client offers fades first.
        await page.waitForTimeout(path.startsWith('/setting') ? 3400 : 1200)
        await screenshot(page, `${name}-${theme}`)
        if (name === 'profile') {
          // The trend and the recent exams lie below the first screen.
          await page.locator('main.content').evaluate((main) => main.scrollTo(0, main.scrollHeight))
          await screenshot(page, `${name}-lower-${theme}`)
        }
      }
    })
  }
})
