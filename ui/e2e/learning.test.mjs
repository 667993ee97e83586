// The learning client's frame and account flows in Debian's Chromium against
// the real kestrix-server: registration, sign-in and sign-out, account
// settings, the main layout (menu, theme, notices) and the exam entry.
// Each screen is also photographed in both themes at 1200×900.
//
// Run from the repository root with `node --test ui/e2e/`.

import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import {
  callApi,
  DEMO_MOBILE,
  freshPage,
  lastSmsCode,
  logInThroughForm,
  newMobile,
  registerLearner,
  screenshot,
  startApp,
  storeSession,
  TITLE_SUFFIX,
  toastShown,
  waitForTitle,
} from './harness.mjs'

const THEMES = ['light', 'dark']
const avatarPicture = fileURLToPath(new URL('../public/user.png', import.meta.url))

let app

before(async () => {
  app = await startApp()
})

after(async () => {
  await app?.stop()
})

const dialog = (page, title) => page.locator('.el-dialog').filter({ has: page.locator('.el-dialog__title', { hasText: title }) })
const messageBox = (page) => page.locator('.el-message-box')

/** The header badge's name and picture address. */
async function badge(page) {
  const root = page.locator('[data-testid="user-badge"]')
  return { name: (await root.locator('.name').textContent()).trim(), avatar: await root.locator('img').getAttribute('src') }
}

async function signedIn(page, session) {
  await storeSession(app, page, session)
  await page.goto(`${app.origin}/index`)
  await page.locator('.exam-rules').waitFor()
}

describe('account', () => {
  test('register on the login screen, then sign in and land on home', async (t) => {
    const page = await freshPage(app, t)
    const mobile = newMobile(app)
    await page.goto(`${app.origin}/login`)
    await page.getByRole('button', { name: '注册账号' }).click()
    const form = dialog(page, '注册账号')
    await form.getByPlaceholder('请输入手机号').fill(mobile)
    await form.getByRole('button', { name: '发送验证码' }).click()
    await toastShown(page, '验证码已发送')
    await form.getByRole('button', { name: '60秒后重试' }).or(form.getByRole('button', { name: '59秒后重试' })).waitFor()
    await form.getByPlaceholder('请输入验证码').fill(await lastSmsCode(app, mobile))
    await form.getByPlaceholder('请设置密码').fill('Spring2024')
    await form.getByPlaceholder('请再次输入密码').fill('Spring2024')
    await form.getByRole('button', { name: '注册' }).click()
    await toastShown(page, '注册成功，请登录')
    await form.waitFor({ state: 'hidden' })

    await logInThroughForm(app, page, mobile, 'Spring2024')
    await waitForTitle(page, `真实考场${TITLE_SUFFIX}`)
    const stored = await page.evaluate(() => ({ token: localStorage.getItem('token'), user: localStorage.getItem('user') }))
    assert.ok(stored.token)
    assert.equal(JSON.parse(stored.user).mobile, mobile)
  })

  test('an invitation link opens registration with its code, and the friend counts as invited', async (t) => {
    const inviter = await registerLearner(app)
    const share = await callApi(app, 'GET', '/pc_share/info', { token: inviter.token })
    const link = new URL(share.data.share_url)
    const page = await freshPage(app, t)
    const mobile = newMobile(app)
    await page.goto(`${app.origin}${link.pathname}${link.search}`)
    const form = dialog(page, '注册账号')
    assert.equal(await form.getByTestId('register-share-code').inputValue(), share.data.share_code)
    await form.getByPlaceholder('请输入手机号').fill(mobile)
    await form.getByRole('button', { name: '发送验证码' }).click()
    await toastShown(page, '验证码已发送')
    await form.getByPlaceholder('请输入验证码').fill(await lastSmsCode(app, mobile))
    await form.getByPlaceholder('请设置密码').fill('Spring2024')
    await form.getByPlaceholder('请再次输入密码').fill('Spring2024')
    await screenshot(page, 'login-register-invited-light')
    await form.getByRole('button', { name: '注册' }).click()
    await toastShown(page, '注册成功，请登录')
    const invited = await callApi(app, 'GET', '/pc_share/inviteList', { token: inviter.token })
    assert.equal(invited.data.total, 1)
  })

  test('a wrong password shows the server text and stays on the login screen', async (t) => {
    const page = await freshPage(app, t)
    await page.goto(`${app.origin}/login`)
    await page.locator('.login .panel').getByPlaceholder('请输入用户名').fill(DEMO_MOBILE)
    await page.locator('.login .panel').getByPlaceholder('请输入密码').fill('wrong-password')
    const reply = page.waitForResponse((r) => new URL(r.url()).pathname === '/pcapi/pc_user/login')
    await page.locator('button.submit').click()
    const envelope = await (await reply).json()
    assert.notEqual(envelope.code, 1)
    await toastShown(page, envelope.msg)
    assert.equal(new URL(page.url()).pathname, '/login')
  })

  test('the form rules stop a malformed number before any request', async (t) => {
    const page = await freshPage(app, t)
    let asked = false
    page.on('request', (r) => (asked ||= r.url().includes('/pc_user/login')))
    await page.goto(`${app.origin}/login`)
    await page.locator('.login .panel').getByPlaceholder('请输入用户名').fill('12800138000')
    await page.locator('.login .panel').getByPlaceholder('请输入密码').fill('12345')
    await page.locator('button.submit').click()
    await page.getByText('请输入正确的手机号').waitFor()
    await page.getByText('密码长度不能少于6位').waitFor()
    assert.equal(asked, false)
  })

  test('reset a forgotten password, then sign in with the new one', async (t) => {
    // A number is sent one code a minute; the demo learner has had none in this run. Later
    // cases sign it in with the password set here.
    const page = await freshPage(app, t)
    await page.goto(`${app.origin}/login`)
    await page.getByRole('button', { name: '忘记密码' }).click()
    const form = dialog(page, '找回密码')
    await form.getByPlaceholder('请输入手机号').fill(DEMO_MOBILE)
    await form.getByRole('button', { name: '发送验证码' }).click()
    await toastShown(page, '验证码已发送')
    await form.getByPlaceholder('请输入验证码').fill(await lastSmsCode(app, DEMO_MOBILE))
    await form.getByPlaceholder('请输入新密码').fill('Autumn2024')
    await form.getByPlaceholder('请再次输入密码').fill('Autumn2024')
    await form.getByRole('button', { name: '确定' }).click()
    await toastShown(page, '密码重置成功，请重新登录')
    await form.waitFor({ state: 'hidden' })
    app.demoPassword = 'Autumn2024'

    // Closed, the dialog keeps nothing: the code button is free again at once.
    await page.getByRole('button', { name: '忘记密码' }).click()
    assert.equal(await form.getByPlaceholder('请输入手机号').inputValue(), '')
    await form.getByRole('button', { name: '发送验证码' }).waitFor()
    await form.getByRole('button', { name: '取消' }).click()

    await logInThroughForm(app, page, DEMO_MOBILE, 'Autumn2024')
  })

  test('an unregistered number is told to register first', async (t) => {
    const page = await freshPage(app, t)
    await page.goto(`${app.origin}/login`)
    await page.getByRole('button', { name: '忘记密码' }).click()
    const form = dialog(page, '找回密码')
    await form.getByPlaceholder('请输入手机号').fill('13711112222')
    await form.getByRole('button', { name: '发送验证码' }).click()
    await toastShown(page, '该手机号未注册，请先注册账号')
  })

  test('change name and avatar and see them in the header badge after a reload', async (t) => {
    const learner = await registerLearner(app)
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.locator('[data-testid="user-badge"]').click()
    await page.waitForURL((url) => url.pathname === '/account-settings')
    await waitForTitle(page, `账号设置${TITLE_SUFFIX}`)

    await page.locator('[data-row="name"]').click()
    const nameForm = dialog(page, '修改名称')
    await nameForm.getByPlaceholder('请输入新的名称').fill('  春风  ')
    await nameForm.getByRole('button', { name: '确定修改' }).click()
    await toastShown(page, '修改成功')
    await nameForm.waitFor({ state: 'hidden' })

    await page.locator('[data-row="avatar"]').click()
    const avatarForm = dialog(page, '修改头像')
    assert.equal(await avatarForm.getByRole('button', { name: '确定修改' }).isDisabled(), true)
    await page.locator('[data-testid="avatar-file"]').setInputFiles({
      name: 'me.png',
      mimeType: 'image/png',
      buffer: await readFile(avatarPicture),
    })
    const upload = page.waitForResponse((r) => new URL(r.url()).pathname === '/pcapi/common/upload')
    await avatarForm.getByRole('button', { name: '确定修改' }).click()
    const uploaded = await (await upload).json()
    assert.equal(uploaded.code, 1, uploaded.msg)
    await avatarForm.waitFor({ state: 'hidden' })

    await page.reload()
    await page.locator('[data-testid="account-avatar"]').waitFor()
    const shown = await badge(page)
    assert.equal(shown.name, '春风')
    assert.ok(shown.avatar.endsWith(uploaded.data.url), `${shown.avatar} is the uploaded ${uploaded.data.url}`)
    const profile = await callApi(app, 'POST', '/personal/index', { token: learner.token })
    assert.equal(profile.data.userInfo.nickname, '春风')
  })

  test('an admission ticket of five digits is refused on the spot', async (t) => {
    const page = await freshPage(app, t)
    await signedIn(page, await registerLearner(app))
    await page.goto(`${app.origin}/account-settings`)
    await page.locator('[data-row="ticket"]').click()
    const form = dialog(page, '修改准考证号')
    await form.getByPlaceholder('请输入新的准考证号').fill('12345')
    await form.getByRole('button', { name: '确定修改' }).click()
    await form.getByText('准考证号请填 6-20 位数字').waitFor()
  })

  test('change the password, stay signed in, and sign in again with it', async (t) => {
    const learner = await registerLearner(app)
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.goto(`${app.origin}/account-settings`)
    await page.locator('[data-row="password"]').click()
    const form = dialog(page, '修改密码')
    await form.getByPlaceholder('请输入原密码').fill(learner.password)
    await form.getByPlaceholder('请输入新密码(至少6位)').fill('Winter2024')
    await form.getByPlaceholder('请再次输入新密码').fill('Winter2024')
    await form.getByRole('button', { name: '确定修改' }).click()
    await toastShown(page, '密码修改成功')
    await form.waitFor({ state: 'hidden' })
    assert.equal(new URL(page.url()).pathname, '/account-settings')

    const again = await freshPage(app, t)
    await logInThroughForm(app, again, learner.mobile, 'Winter2024')
  })

  test('change the mobile number with a code sent to the new one', async (t) => {
    const learner = await registerLearner(app)
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.goto(`${app.origin}/account-settings`)
    await page.locator('[data-row="mobile"]').getByText(learner.mobile).waitFor()
    await page.locator('[data-row="mobile"]').click()
    const form = dialog(page, '修改手机号')
    const mobile = newMobile(app)
    await form.getByPlaceholder('请输入新手机号').fill(mobile)
    await form.getByRole('button', { name: '发送验证码' }).click()
    await toastShown(page, '验证码已发送')
    await form.getByPlaceholder('请输入验证码').fill(await lastSmsCode(app, mobile))
    await form.getByRole('button', { name: '确定修改' }).click()
    await toastShown(page, '手机号修改成功')
    await page.locator('[data-row="mobile"]').getByText(mobile).waitFor()
  })

  test('log out from the sidebar and land on the login screen', async (t) => {
    const learner = await registerLearner(app)
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.locator('[data-menu="logout"]').click()
    await messageBox(page).getByText('确定要退出登录吗？').waitFor()
    await messageBox(page).getByRole('button', { name: '确定' }).click()
    await page.waitForURL((url) => url.pathname === '/login')
    await toastShown(page, '已退出登录')
    const left = await page.evaluate(() => ['token', 'user', 'userInfo'].map((k) => localStorage.getItem(k)))
    assert.deepEqual(left, [null, null, null])
    // The server ended the session too.
    const after = await callApi(app, 'POST', '/personal/index', { token: learner.token })
    assert.equal(after.code, 401)
  })
})

describe('main layout', () => {
  let learner
  before(async () => {
    learner = await registerLearner(app)
  })

  test('two quick menu clicks end on the second screen', async (t) => {
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.locator('[data-menu="ranking"]').click()
    await page.locator('[data-menu="special-practice"]').click()
    await page.waitForURL((url) => url.pathname === '/special-practice')
    await page.waitForTimeout(300)
    assert.equal(new URL(page.url()).pathname, '/special-practice')
    await page.locator('.menu-item.active', { hasText: '专项练习' }).waitFor()
    await page.locator('.app-header').getByText('按题型选卷练习，录音由服务端评分并保存记录').waitFor()
  })

  test('the dark theme survives a reload', async (t) => {
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.locator('[data-testid="theme-switch"]').click()
    await toastShown(page, '已切换到深色模式')
    await page.reload()
    await page.locator('.exam-rules').waitFor()
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true)
    assert.equal(await page.evaluate(() => localStorage.getItem('app-theme')), 'dark')
  })

  test('a notice with an attachment opens its detail, and the attachment a new window', async (t) => {
    const page = await freshPage(app, t)
    await signedIn(page, learner)
    await page.locator('[data-testid="notice-bell"]').click()
    const notices = dialog(page, '通知')
    await notices.locator('[data-testid="notice-row"]').filter({ hasText: '普通话水平测试机考流程说明' }).click()
    const detail = dialog(page, '通知详情')
    await detail.getByText('详细流程请下载附件查看。').waitFor()
    const popup = page.waitForEvent('popup')
    await detail.getByRole('button', { name: '下载附件' }).click()
    assert.match((await popup).url(), /\/media\/notices\/exam-guide\.txt$/)
    await detail.getByRole('button', { name: '返回列表' }).click()
    await dialog(page, '通知').locator('[data-testid="notice-row"]').nth(2).waitFor()
  })
})

describe('exam entry', () => {
  const cases = [
    { from: 'home', path: '/index', query: { examType: 'false', sourcePage: 'Index' } },
    { from: 'the real-exam screen', path: '/real-exam', query: { examType: '0', sourcePage: 'RealExam' } },
  ]
  for (const { from, path, query } of cases) {
    test(`starting from ${from} asks, then opens the candidate login`, async (t) => {
      const page = await freshPage(app, t)
      await signedIn(page, await registerLearner(app))
      await page.goto(`${app.origin}${path}`)
      await page.getByRole('button', { name: '开始考试' }).click()
      const box = messageBox(page)
      await box.getByText('确认开始考试吗?考试开始后将无法暂停,时间到自动提交。').waitFor()
      await box.getByRole('button', { name: '取消' }).click()
      await box.waitFor({ state: 'hidden' })
      assert.equal(new URL(page.url()).pathname, path)

      await page.getByRole('button', { name: '开始考试' }).click()
      await box.getByRole('button', { name: '确定' }).click()
      await page.waitForURL((url) => url.pathname === '/test/exam-login')
      await toastShown(page, '即将进入考试')
      await waitForTitle(page, `考生登录${TITLE_SUFFIX}`)
      const url = new URL(page.url())
      assert.deepEqual(Object.fromEntries(url.searchParams), { ...query, examName: '普通话水平测试' })
    })
  }
})

describe('screenshots', () => {
  for (const theme of THEMES) {
    test(`every screen of this part in the ${theme} theme`, async (t) => {
      const page = await freshPage(app, t)
      await page.goto(`${app.origin}/login`)
      await page.evaluate((chosen) => localStorage.setItem('app-theme', chosen), theme)
      await page.goto(`${app.origin}/login`)
      await page.locator('.login .panel').waitFor()
      await screenshot(page, `login-${theme}`)
      for (const [action, title, name] of [
        ['注册账号', '注册账号', 'register'],
        ['忘记密码', '找回密码', 'reset-password'],
        ['小程序', '扫码进入小程序', 'mini-program'],
      ]) {
        await page.getByRole('button', { name: action }).click()
        await dialog(page, title).waitFor()
        await screenshot(page, `login-${name}-${theme}`)
        await page.keyboard.press('Escape')
        await dialog(page, title).waitFor({ state: 'hidden' })
      }

      await logInThroughForm(app, page, DEMO_MOBILE, app.demoPassword)
      await page.locator('.el-message').first().waitFor({ state: 'detached' })
      await screenshot(page, `home-${theme}`)
      await page.locator('[data-menu="real-exam"]').click()
      await page.waitForURL((url) => url.pathname === '/real-exam')
      await screenshot(page, `real-exam-${theme}`)
      await page.getByRole('button', { name: '开始考试' }).click()
      await messageBox(page).waitFor()
      await screenshot(page, `real-exam-confirm-${theme}`)
      await messageBox(page).getByRole('button', { name: '取消' }).click()

      await page.locator('[data-testid="notice-bell"]').click()
      await dialog(page, '通知').locator('[data-testid="notice-row"]').first().waitFor()
      await screenshot(page, `notices-${theme}`)
      await page.keyboard.press('Escape')

      await page.locator('[data-testid="user-badge"]').click()
      await page.waitForURL((url) => url.pathname === '/account-settings')
      await page.locator('[data-row="mobile"]').getByText(DEMO_MOBILE).waitFor()
      await screenshot(page, `account-settings-${theme}`)
      for (const [row, title] of [
        ['mobile', '修改手机号'],
        ['avatar', '修改头像'],
        ['name', '修改名称'],
        ['ticket', '修改准考证号'],
        ['password', '修改密码'],
      ]) {
        await page.locator(`[data-row="${row}"]`).click()
        await dialog(page, title).waitFor()
        await screenshot(page, `account-${row}-${theme}`)
        await dialog(page, title).getByRole('button', { name: '取消' }).click()
        await dialog(page, title).waitFor({ state: 'hidden' })
      }

      await page.getByRole('button', { name: '收起侧栏' }).click()
      await screenshot(page, `sidebar-collapsed-${theme}`)
    })
  }
})
