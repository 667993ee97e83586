// The simulated exam in Debian's Chromium against the real kestrix-server, with Mandarin
// speech made by espeak-ng fed as the microphone: a whole exam on the seeded quick paper, the
// exit confirmation, a refused answer, the server going away during an item and the total time
// running out.
// Every exam screen is photographed in both themes at 1200×900.
//
// Run from the repository root with `node --test ui/e2e/`. Needs build/server/kestrix-server,
// /usr/bin/chromium, espeak-ng and sox.

import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import {
  callApi,
  freshPage,
  keepToasts,
  registerLearner,
  screenshot,
  startApp,
  storeSession,
  TITLE_SUFFIX,
  toastKept,
  toastShown,
  waitForTitle,
} from './harness.mjs'

const run = promisify(execFile)

// The quick paper: ten single syllables, nine syllables of words, a short essay, two topics,
// answers of 3 to 15 seconds.
const QUICK_PAPER_ID = '4'
const QUICK_PAPER_TITLE = '快速体验卷（精简版）'
// Item 1's syllables read in turn, over and over (the fake microphone loops its file), with
// 民 (mín), 口 (kǒu) and 春 (chūn) in a wrong tone, for the answer detail to show. Where in
// the loop an answer starts is not in the test's hands, so it looks for any wrong tone.
const SPOKEN = 'bo1, min4, fei1, tian1, nv3, ge1, kou1, jia1, shui3, chun4'
const TONE_NAMES = { 1: '阴平', 2: '阳平', 3: '上声', 4: '去声' }
const MARKED_VOWELS = { āēīōūǖ: 1, áéíóúǘ: 2, ǎěǐǒǔǚ: 3, àèìòùǜ: 4 }
/** The tone of tone-marked pinyin; 0 for none. */
const toneOf = (pinyin) => {
  for (const [vowels, tone] of Object.entries(MARKED_VOWELS)) if ([...pinyin].some((c) => vowels.includes(c))) return tone
  return 0
}
// An answer of this length holds a few seconds of speech, wherever in the loop it starts.
const SPEAKING_MS = 7000

let app
let workDir

before(async () => {
  workDir = await mkdtemp(join(tmpdir(), 'kestrix-exam-e2e-'))
  const raw = join(workDir, 'raw.wav')
  const speech = join(workDir, 'speech.wav')
  // About 4 s of speech and 0.8 s of pause: an answer of the quick paper's 15 s holds at least
  // one whole pass, wherever in the loop it starts.
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-s', '190', '-w', raw, SPOKEN])
  await run('sox', [raw, speech, 'pad', '0.3', '0.5'])
  // Every capture of the page shares one fake device, opened by the exam frame's meter when a
  // screen is shown: a looping file keeps the speech coming whenever an answer starts.
  app = await startApp({
    browserArgs: [
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${speech}`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  })
})

after(async () => {
  await app?.stop()
  if (workDir) await rm(workDir, { recursive: true, force: true })
})

const messageBox = (page) => page.locator('.el-message-box')
const testId = (page, id) => page.locator(`[data-testid="${id}"]`)
const path = (page) => new URL(page.url()).pathname

/** A learner on a page of their own, in a theme, whose random paper pick can only find the quick paper (which the server lists for no one). */
async function examPage(t, theme = 'light') {
  const page = await freshPage(app, t)
  const session = await registerLearner(app)
  await storeSession(app, page, session)
  await page.evaluate((chosen) => localStorage.setItem('app-theme', chosen), theme)
  await page.route('**/pcapi/test_paper/lists', async (route) => {
    const response = await route.fetch()
    const body = await response.json()
    body.data.lists = [{ id: Number(QUICK_PAPER_ID), title: QUICK_PAPER_TITLE, fast: 2 }]
    await route.fulfill({ response, json: body })
  })
  return { page, session, theme }
}

async function shot(exam, name) {
  await screenshot(exam.page, `exam-${name}-${exam.theme}`)
}

/** "开始考试" on the exam entry, confirmed. */
async function startExam(exam) {
  const { page } = exam
  await page.goto(`${app.origin}/real-exam`)
  await page.getByRole('button', { name: '开始考试' }).click()
  await messageBox(page).getByRole('button', { name: '确定' }).click()
  await page.waitForURL((url) => url.pathname === '/test/exam-login')
  await toastShown(page, '即将进入考试')
  await waitForTitle(page, `考生登录${TITLE_SUFFIX}`)
}

/** From the candidate login through the sound check to item 1. */
async function throughEntry(exam) {
  const { page, session } = exam
  const ticket = String(session.user.admission_ticket)
  await testId(page, 'login-ticket').filter({ hasText: ticket }).waitFor()
  assert.equal(await testId(page, 'exam-timer').textContent(), '总时间 20:00')
  await shot(exam, '01-candidate-login')
  await testId(page, 'enter-exam').click()
  await page.waitForURL((url) => url.pathname === '/verify')
  await toastShown(page, '即将进入验证环节')
  await shot(exam, '02-verify')
  await testId(page, 'verify-next').click()
  await page.waitForURL((url) => url.pathname === '/check-info')
  await testId(page, 'check-ticket').filter({ hasText: ticket }).waitFor()
  await shot(exam, '03-check-info')
  await testId(page, 'check-confirm').click()
  await page.waitForURL((url) => url.pathname === '/test-voice')
  await shot(exam, '04-test-voice')
  await testId(page, 'start-sound-check').click()
  await page.waitForURL((url) => url.pathname === '/test-audition')
  await testId(page, 'sound-check-status').filter({ hasText: '正在播放提示音，请留意耳机音量' }).waitFor()
  await testId(page, 'sound-check-sentence').filter({ hasText: `我叫${session.user.nickname || session.user.username}，我的准考证号是${ticket}` }).waitFor()
  await shot(exam, '05-sound-check-prompt')
  await testId(page, 'sound-check-status').filter({ hasText: /正在录音 00:0[3-9] \/ 00:10/ }).waitFor({ timeout: 30_000 })
  await shot(exam, '06-sound-check-recording')
  await page.waitForURL((url) => url.pathname === '/single-syllable', { timeout: 30_000 })
  assert.ok(await page.evaluate(() => JSON.parse(localStorage.getItem('examData')).paper_id === '4'))
}

/** Waits until the item records by itself after its prompt, and the learner may finish. */
async function recordingUnderway(page, timeout = 30_000) {
  await testId(page, 'shell-mode').filter({ hasText: '录音' }).waitFor({ timeout })
  await testId(page, 'shell-action').filter({ hasText: /下一题|提交/ }).waitFor({ timeout: 15_000 })
}

/** Records an answer long enough to hear all of SPOKEN and asks for the next item. */
async function answer(page, next) {
  await recordingUnderway(page)
  await page.waitForTimeout(SPEAKING_MS - 3000)
  await testId(page, 'shell-action').click()
  if (next) await page.waitForURL((url) => url.pathname === next, { timeout: 40_000 })
}

/** The server's view of the record the exam wrote. */
async function serverRecord(page, token) {
  const recordId = await page.evaluate(() => JSON.parse(localStorage.getItem('examResults') ?? '{}').record_id)
  assert.ok(recordId, 'the exam kept no record id')
  const detail = await callApi(app, 'POST', '/test_paper/recordDetail', { token, body: { id: recordId, test_type: '0' } })
  assert.equal(detail.code, 1, detail.msg)
  return { recordId, sections: detail.data.details }
}

/**
 * Makes the speech service's first evaluation fail once the learner stops: the service is
 * told nothing of the stop, and the page hears an evaluation error instead.
 */
async function failFirstEvaluation(page) {
  let connections = 0
  await page.routeWebSocket(/\/soe\//, (socket) => {
    const service = socket.connectToServer()
    const failing = ++connections === 1
    socket.onMessage((message) => {
      if (failing && typeof message === 'string' && message.includes('"StopEvaluation"')) {
        socket.send(JSON.stringify({ header: { namespace: 'SpeechEvaluator', name: 'EvaluationError', status: '40001', statusText: '评测连接中断' } }))
        return
      }
      service.send(message)
    })
    service.onMessage((message) => socket.send(message))
  })
}

let finished

describe('the simulated exam', () => {
  test('a whole exam on the quick paper, from the start to the record list', async (t) => {
    const exam = await examPage(t)
    const { page, session } = exam
    await failFirstEvaluation(page)
    await startExam(exam)
    await throughEntry(exam)

    // Item 1, answered twice: the first evaluation fails and the learner records again.
    await testId(page, 'exam-timer').filter({ hasText: /总时间剩余 (19:[45]\d|20:00)/ }).waitFor()
    await shot(exam, '07-item1-prompt')
    await recordingUnderway(page)
    await page.waitForTimeout(SPEAKING_MS - 3000)
    await shot(exam, '08-item1-recording')
    await testId(page, 'shell-action').click()
    await toastShown(page, '评测错误: 评测连接中断')
    await testId(page, 'shell-action').filter({ hasText: '重新录音' }).click()
    // The second answer runs to the paper's 15 seconds and is handed in by itself.
    await recordingUnderway(page)
    await page.waitForURL((url) => url.pathname === '/multi-syllable', { timeout: 40_000 })
    await toastShown(page, '单音节测试提交成功')

    await recordingUnderway(page)
    await shot(exam, '09-item2-recording')
    await answer(page, '/read-essay')
    await toastShown(page, '多音节测试提交成功')

    await recordingUnderway(page)
    await shot(exam, '10-item3-recording')
    await answer(page, '/topic-speaking')
    await toastShown(page, '短文测试提交成功')

    // Item 4: the topics may be chosen from 12 s of the prompt; recording starts at its end.
    // A click while the prompt is still short of that chooses nothing. (Forced: the test driver
    // itself waits for an aria-disabled button to be enabled, which a learner's mouse does not.)
    await testId(page, 'topic-option').first().click({ force: true })
    await toastShown(page, '请等待音频播放到可选择题目阶段')
    assert.equal(await page.getByText('请点击选择：').count(), 0)
    await page.getByText('请点击选择：').waitFor({ timeout: 20_000 })
    await toastShown(page, '现在可以选择题目了')
    await shot(exam, '11-item4-topics')
    await testId(page, 'topic-option').nth(1).click()
    await toastShown(page, '已选择题目：2. 今天的天气')
    await testId(page, 'topic-preparation').filter({ hasText: '准备倒计时' }).waitFor()
    await shot(exam, '12-item4-preparation')
    // The prompt lasts 61 s: recording starts at its end.
    await recordingUnderway(page, 70_000)
    await testId(page, 'topic-chosen').filter({ hasText: '今天的天气' }).waitFor()
    await page.waitForTimeout(SPEAKING_MS - 3000)
    await shot(exam, '13-item4-recording')
    await testId(page, 'shell-action').click()
    await messageBox(page).getByText('确定要提交考试吗？提交后将无法修改。').waitFor({ timeout: 30_000 })
    await messageBox(page).getByRole('button', { name: '确定' }).click()
    await testId(page, 'submission-overlay').filter({ hasText: '系统评分中' }).waitFor()
    await shot(exam, '14-item4-analysis')
    await page.waitForURL((url) => url.pathname === '/result' && url.searchParams.get('type') === '1', { timeout: 150_000 })
    await toastShown(page, '考试提交成功')

    // The result shows the server's figures for the record.
    const { recordId, sections } = await serverRecord(page, session.token)
    const transcript = await callApi(app, 'POST', '/challenge/transcript', { token: session.token, body: { record_id: recordId } })
    assert.equal(transcript.data.complete, 1)
    const total = Number(transcript.data.total_score).toFixed(1)
    const level = transcript.data.testing_level.title
    assert.ok(level, 'the server gave the record no level')
    await testId(page, 'result-total').filter({ hasText: `${total}总分` }).waitFor()
    assert.equal((await testId(page, 'result-grade').textContent()).trim(), level)
    const tiles = await testId(page, 'result-tile').allTextContents()
    assert.equal(tiles.length, 4)
    // Item scores are kept to 0.05 by the server and shown with one decimal.
    const shown = (score) => String(Math.round(Number(score) * 10 + 1e-6) / 10)
    assert.equal(tiles[0], `读单音节字词${shown(transcript.data.monosyllable_score)}满分10分`)
    assert.equal(tiles[3], `命题说话${shown(transcript.data.proposition_score)}满分40分`)
    await shot(exam, '15-result')

    // The answer detail colours the characters as the server marked them.
    await testId(page, 'result-details').click()
    await page.waitForURL((url) => url.pathname === '/answer-detail')
    await testId(page, 'detail-total').filter({ hasText: total }).waitFor()
    const characters = sections.monosyllable.words.flat()
    const wrong = characters.filter((c) => c.confidence_level === 3).map((c) => c.text)
    const misread = characters.filter((c) => c.confidence_level === 2).map((c) => c.text)
    assert.deepEqual(await page.locator('.syllables .char-cell.wrong .hz').allTextContents(), wrong)
    assert.deepEqual(await page.locator('.syllables .char-cell.misread .hz').allTextContents(), misread)
    const toneMistake = characters.find(
      (c) => (c.confidence_level === 2 || c.confidence_level === 3) && c.particulars?.tone && c.particulars.tone !== toneOf(c.pinyin),
    )
    assert.ok(toneMistake, `no wrong tone was heard in item 1: ${JSON.stringify(characters)}`)
    await page.locator('.syllables .char-cell').filter({ hasText: toneMistake.text }).click()
    const mark = toneMistake.confidence_level === 3 ? '读错' : '误读'
    await testId(page, 'char-detail').filter({ hasText: mark }).waitFor()
    // The legend names the colour as the character's panel does.
    await page.locator('.legend-item').filter({ hasText: mark }).waitFor()
    // The stored answer keeps the learner's pitch, so the contour drawn is their own.
    assert.ok(Array.isArray(toneMistake.pitch) && toneMistake.pitch.length >= 2, `no pitch kept: ${JSON.stringify(toneMistake)}`)
    await testId(page, 'tone-contour')
      .filter({ hasText: `标准：${TONE_NAMES[toneMistake.expected_tone ?? toneOf(toneMistake.pinyin)]}` })
      .filter({ hasText: `你的音高：${TONE_NAMES[toneMistake.particulars.tone]}` })
      .waitFor()
    await shot(exam, '16-answer-detail')
    await testId(page, 'detail-tab').nth(2).click()
    await page.locator('.essay [data-testid="detail-char"]').first().waitFor()
    await testId(page, 'detail-tab').nth(3).click()
    await testId(page, 'detail-talk').waitFor()
    // The server's analysis of the talk shows though a free talk leaves no transcript.
    await testId(page, 'ai-panel').locator('.ai-done .dimension').first().waitFor()
    await shot(exam, '17-answer-detail-topic')

    // The record list shows the same record.
    await page.goto(`${app.origin}/test-record`)
    const row = testId(page, 'records-table').locator('.el-table__row')
    await row.first().waitFor()
    assert.equal(await row.count(), 1)
    const rowText = await row.first().textContent()
    assert.ok(rowText.includes(QUICK_PAPER_TITLE) && rowText.includes(level), rowText)
    assert.equal(await testId(page, 'records-count').textContent(), '1')
    assert.equal(await testId(page, 'records-highest').textContent(), total)
    await shot(exam, '18-record-list')
    await row.first().getByText('查看详情').click()
    await page.waitForURL((url) => url.pathname === '/result')
    await testId(page, 'result-total').filter({ hasText: `${total}总分` }).waitFor()

    finished = {
      session,
      examData: await page.evaluate(() => localStorage.getItem('examData')),
      examResults: await page.evaluate(() => localStorage.getItem('examResults')),
    }
  })

  test('leaving mid-exam asks first, then resets the exam and goes home', async (t) => {
    const exam = await examPage(t, 'dark')
    const { page, session } = exam
    await startExam(exam)
    await throughEntry(exam)
    await shot(exam, '07-item1-prompt')
    await testId(page, 'exam-exit').click()
    const box = messageBox(page)
    await box.getByText('确定要退出测试吗？退出后将无法继续当前考试。').waitFor()
    await shot(exam, '19-exit-confirmation')
    await box.getByRole('button', { name: '取消' }).click()
    await box.waitFor({ state: 'hidden' })
    assert.equal(path(page), '/single-syllable')
    await testId(page, 'exam-exit').click()
    await box.getByRole('button', { name: '确定' }).click()
    await page.waitForURL((url) => url.pathname === '/index')
    await toastShown(page, '已退出测试')
    const state = await page.evaluate(() => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      const { currentStep, totalRemainingTime, examStatus } = pinia._s.get('exam')
      return { currentStep, totalRemainingTime, examStatus }
    })
    assert.deepEqual(state, { currentStep: 1, totalRemainingTime: 0, examStatus: 'not_started' })
    const records = await callApi(app, 'POST', '/test_paper/recordList', { token: session.token, body: { page: 1, limit: 15, fast: '', statistical_chart: 0 } })
    assert.equal(records.data.test_total, 0)
  })

  test('item 1 refused, the server going away during item 2, and the total time running out during item 3', async (t) => {
    const exam = await examPage(t, 'dark')
    const { page, session } = exam
    const retry = testId(page, 'shell-action').filter({ hasText: '重新录音' })
    // The server refuses item 1's answer: the exam moves on, and the answer goes again with item 2's.
    let submissions = 0
    await page.route('**/pcapi/test_paper/recordSubmit', (route) =>
      ++submissions === 1 ? route.fulfill({ status: 503, json: { code: 0, msg: '服务器繁忙，请稍后重试' } }) : route.continue(),
    )
    await startExam(exam)
    await throughEntry(exam)
    await recordingUnderway(page)
    await shot(exam, '08-item1-recording')
    await keepToasts(page)
    await answer(page, '/multi-syllable')
    await toastKept(page, '提交异常，继续下一题')

    // The server goes away while item 2 records: the evaluation ends with an error, nothing hangs.
    // (A server stopped in good order may still answer the evaluation under way.)
    await recordingUnderway(page)
    await keepToasts(page)
    try {
      await app.stopServer({ crash: true })
      await shot(exam, '09-item2-recording')
      // The engine may hear of the lost connection before the learner finishes.
      await testId(page, 'shell-action')
        .filter({ hasText: '下一题' })
        .click({ timeout: 2000 })
        .catch(() => {})
      await toastKept(page, '评测错误: ')
      await retry.waitFor({ timeout: 30_000 })
    } finally {
      // The groups after this one need the server, whatever happened here.
      await app.startServer()
    }
    await retry.click()
    await answer(page, '/read-essay')
    await toastShown(page, '多音节测试提交成功')

    // Item 3 with a few seconds of the total left: home, warned, and item 3 not handed in.
    await recordingUnderway(page)
    await shot(exam, '10-item3-recording')
    await page.evaluate(() => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      pinia._s.get('exam').setTotalRemainingTime(3)
    })
    await page.waitForURL((url) => url.pathname === '/index', { timeout: 15_000 })
    await toastShown(page, '考试时间已结束，考试自动完成')
    await page.waitForTimeout(3000)
    const { sections } = await serverRecord(page, session.token)
    assert.ok(sections.monosyllable.record_details_id, 'item 1, refused at first, was not stored with item 2')
    assert.ok(sections.polysyllabic.record_details_id, 'item 2, answered after the restart, was not stored')
    assert.equal(submissions, 3, 'item 1 twice, then item 2')
    assert.equal(sections.reading.record_details_id, null)
    assert.equal(sections.proposition.record_details_id, null)
  })

  test('the screens after the exam, and the topic choice, in the dark theme', async (t) => {
    assert.ok(finished, 'the whole exam did not finish')
    const page = await freshPage(app, t)
    const exam = { page, theme: 'dark' }
    await storeSession(app, page, finished.session)
    await page.evaluate((kept) => {
      localStorage.setItem('app-theme', 'dark')
      localStorage.setItem('examData', kept.examData)
      localStorage.setItem('examResults', kept.examResults)
    }, finished)
    await page.goto(`${app.origin}/result?type=1`)
    await testId(page, 'result-grade').waitFor()
    await page.waitForTimeout(500)
    await shot(exam, '15-result')
    await testId(page, 'result-details').click()
    await testId(page, 'detail-total').waitFor()
    await page.locator('.syllables .char-cell.wrong').first().click()
    await shot(exam, '16-answer-detail')
    await page.goto(`${app.origin}/test-record`)
    await testId(page, 'records-table').waitFor()
    await shot(exam, '18-record-list')

    // Item 4 opened on its own shows its topics once the prompt allows a choice.
    await page.goto(`${app.origin}/topic-speaking`)
    await page.getByText('请点击选择：').waitFor({ timeout: 20_000 })
    await shot(exam, '11-item4-topics')
    await testId(page, 'topic-option').first().click()
    await testId(page, 'topic-option').waitFor({ state: 'detached' })
    await shot(exam, '12-item4-preparation')
  })
})
