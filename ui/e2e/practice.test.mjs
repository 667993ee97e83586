// The practice centre, special practice and daily practice in Debian's Chromium against the
// real kestrix-server, with Mandarin speech made by espeak-ng fed as the microphone: every
// reading goes through the speech service and the server's evaluation, and what the learner
// sees is checked against what was sent. Results are photographed in both themes.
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
import { callApi, keepToasts, registerLearner, screenshot, startApp, storeSession, toastKept, toastShown } from './harness.mjs'
import { speak, speakingBrowser, spokenText } from './speech.mjs'

let app
let learner
let wavDir
const browsers = new Map()
const speech = {}
const material = {}

// A full tone in place of another: level and falling are the shapes told apart most surely.
const CONTRASTING_TONE = { 1: 4, 2: 4, 3: 1, 4: 1 }

const api = async (path, body) => {
  const reply = await callApi(app, 'POST', path, { body, token: learner.token })
  assert.equal(reply.code, 1, `${path}: ${reply.msg}`)
  return reply.data
}

before(async () => {
  app = await startApp()
  learner = await registerLearner(app)
  wavDir = await mkdtemp(join(tmpdir(), 'kestrix-practice-e2e-'))

  // The tone tab's first group: the first sound of the first type.
  const [type] = await api('/practice/typeList', {})
  const { lists } = await api('/test_paper/pronounceList', { type_id: type.id })
  material.toneItem = lists[0].items[0]
  const { details } = await api('/test_paper/pronounceDetail', { id: material.toneItem.id })
  material.toneGroup = details.monosyllable.words
  speech.right = await speak(spokenText(material.toneGroup), join(wavDir, 'tone-right.wav'))
  material.retoned = [0, 2, 4]
  speech.wrongTones = await speak(
    spokenText(material.toneGroup, (index, tone) => (material.retoned.includes(index) ? CONTRASTING_TONE[tone] : tone)),
    join(wavDir, 'tone-wrong.wav'),
  )

  // The first word paper of special practice, every fifth syllable in another tone.
  const classify = (await api('/special/classifies', { test_type: 2 })).lists[0]
  material.wordPaper = (await api('/special/papers', { test_type: 2, classify: classify.id, page: 1, limit: 20, keyword: '' })).lists[0]
  const paper = await api('/special/detail', { paper_id: material.wordPaper.id, test_type: 2 })
  speech.wordPaper = await speak(
    spokenText(paper.groups, (index, tone) => (index % 5 === 0 ? (CONTRASTING_TONE[tone] ?? tone) : tone)),
    join(wavDir, 'word-paper.wav'),
    40,
  )

  // Twelve seconds in which nothing is read.
  speech.silence = { file: join(wavDir, 'silence.wav') }
  await promisify(execFile)('sox', ['-n', '-r', '16000', '-c', '1', speech.silence.file, 'trim', '0', '12'])

  // Today's single syllables of daily practice.
  const { today } = await api('/pc_train/directory', { days: 30 })
  const day = await api('/pc_train/detail', { date: today })
  material.today = today
  material.singles = day.items.filter((item) => item.kind === '字')
  speech.singles = await speak(spokenText(material.singles.map((item) => item.chars)), join(wavDir, 'singles.wav'), 45)
})

after(async () => {
  for (const browser of browsers.values()) await browser.close()
  await app?.stop()
  if (wavDir) await rm(wavDir, { recursive: true, force: true })
})

/** A signed-in page of a browser that hears `wav` as its microphone. */
async function speakingPage(t, { file }) {
  if (!browsers.has(file)) browsers.set(file, await speakingBrowser(file))
  const context = await browsers.get(file).newContext({ viewport: { width: 1200, height: 900 } })
  t.after(() => context.close())
  const page = await context.newPage()
  await storeSession(app, page, learner)
  return page
}

/** The JSON bodies the page posts to one endpoint, as they are sent. */
function posted(page, path) {
  const bodies = []
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === `/pcapi${path}`) bodies.push(request.postDataJSON())
  })
  return bodies
}

/**
 * Holds the speech service's answers to the page from a recording's result on, until
 * `release()`: the page waits on that recording's evaluation for as long as the test needs.
 * `sessions()` counts the recording sessions the page opened.
 */
async function holdEvaluations(page) {
  let holding = false
  let sessions = 0
  const held = []
  await page.routeWebSocket(/\/soe\//, (ws) => {
    sessions++
    const service = ws.connectToServer()
    ws.onMessage((message) => service.send(message))
    const toPage = (deliver) => (holding ? held.push(deliver) : deliver())
    service.onMessage((message) => {
      if (typeof message === 'string' && message.includes('"EvaluationResult"')) holding = true
      toPage(() => ws.send(message))
    })
    service.onClose((code, reason) => toPage(() => ws.close({ code, reason })))
  })
  return {
    sessions: () => sessions,
    release() {
      holding = false
      for (const deliver of held.splice(0)) deliver()
    },
  }
}

/** The page in both themes, as it stands. */
async function photograph(page, name) {
  await screenshot(page, `${name}-light`)
  const dark = (on) =>
    page.evaluate((on) => {
      document.documentElement.classList.toggle('dark', on)
      window.dispatchEvent(new CustomEvent('theme-change', { detail: on ? 'dark' : 'light' }))
    }, on)
  await dark(true)
  await screenshot(page, `${name}-dark`)
  await dark(false)
}

/** Records the group on screen for ten seconds and waits for its score. */
async function readGroup(page) {
  await page.getByRole('button', { name: '开始跟读' }).click()
  await page.getByText(/录音中 \d+s \/ 240s · 音量 \d+/).waitFor()
  // The button stays disabled until ten seconds have passed; the click waits for it.
  await page.getByRole('button', { name: '停止跟读' }).click({ timeout: 20_000 })
  const dialog = page.locator('[data-testid="score-dialog"]')
  await dialog.waitFor({ timeout: 20_000 })
  return dialog
}

/** The dialog's four figures, and how many characters of the group are read. */
async function scoreOf(page) {
  const dialog = page.locator('[data-testid="score-dialog"]')
  const figure = async (label) => Number(await dialog.locator('.figure', { hasText: label }).locator('b').textContent())
  const counts = { right: await figure('读对'), wrong: await figure('读错'), inaccurate: await figure('读不准'), missed: await figure('漏读') }
  const content = page.locator('[data-testid="practice-content"]')
  const readable = (await content.locator('.reading-char').count()) - (await content.locator('.reading-char.unread-mark').count())
  return { ...counts, readable }
}

async function closeScore(page) {
  await page.getByRole('button', { name: '我知道了' }).click()
  await page.locator('[data-testid="score-dialog"]').waitFor({ state: 'hidden' })
}

describe('practice centre', () => {
  test('a right reading of a tone group is scored character by character, and both readings play', async (t) => {
    const page = await speakingPage(t, speech.right)
    const evaluations = posted(page, '/test_paper/followReading')
    await page.goto(`${app.origin}/practice`)
    await page.locator('[data-testid="practice-grid"] .cell').first().waitFor()
    await page.getByRole('button', { name: '标准发音' }).and(page.locator(':enabled')).waitFor()

    await readGroup(page)
    const score = await scoreOf(page)
    assert.equal(score.right + score.wrong + score.inaccurate + score.missed, score.readable)
    assert.equal(score.readable, material.toneGroup.length)
    assert.ok(score.right >= 7, `a right reading had only ${score.right} of ${score.readable} characters right`)
    const reading = evaluations.find((body) => body.mine_audio)
    assert.deepEqual(
      { ...reading, mine_audio: undefined, ref_text: undefined },
      {
        character: material.toneGroup.map((word) => word.map((c) => c.text).join('')).join(''),
        mine_audio: undefined,
        test_type: 1,
        segmentation: 0,
        ref_text: undefined,
        group: 3,
        group_id: material.toneItem.id,
      },
    )
    // Single characters are judged one syllable at a time, each with its own numbered reading.
    const syllables = material.toneGroup.flat().map((c) => `${c.text}\\([a-z]+[0-5]\\)`)
    assert.match(reading.ref_text, new RegExp(`^${syllables.join(' ')}$`))
    assert.match(reading.mine_audio, /\/media\/soe\//)
    await photograph(page, 'practice-score')
    await closeScore(page)
    await page.getByText(`本次读对 ${score.right} / ${score.readable} 字`).waitFor()

    for (const label of ['标准发音', '我的发音']) {
      await page.getByRole('button', { name: label }).click()
      await page.getByRole('button', { name: '播放中' }).waitFor()
      await page.getByRole('button', { name: label }).waitFor({ timeout: 20_000 })
    }
    await photograph(page, 'practice-levels')
  })

  test('the paper tabs each evaluate a reading with their own item type', async (t) => {
    const page = await speakingPage(t, speech.right)
    const evaluations = posted(page, '/test_paper/followReading')
    await page.goto(`${app.origin}/practice`)
    await page.locator('[data-testid="practice-grid"]').waitFor()
    const tabs = [
      { label: '对比练习', test_type: 5, segmentation: 0 },
      { label: '跟读练习', test_type: 1, segmentation: 0 },
      { label: '朗读练习', test_type: 3, segmentation: 1, reading_type: 3 },
      { label: '命题说话', test_type: 4, segmentation: 1, reading_type: 1 },
    ]
    for (const tab of tabs) {
      await page.getByRole('tab', { name: tab.label }).click()
      await page.locator('[data-testid="practice-content"] .reading-char').first().waitFor()
      await readGroup(page)
      const score = await scoreOf(page)
      assert.equal(score.right + score.wrong + score.inaccurate + score.missed, score.readable, tab.label)
      const reading = evaluations.filter((body) => body.mine_audio).at(-1)
      assert.equal(reading.test_type, tab.test_type, tab.label)
      assert.equal(reading.segmentation, tab.segmentation, tab.label)
      assert.equal(reading.reading_type, tab.reading_type, tab.label)
      assert.equal(reading.group, 1, tab.label)
      if (tab.label === '朗读练习') await photograph(page, 'practice-article-score')
      await closeScore(page)
    }
  })

  test('a reading in wrong tones marks those characters, whose pitch can be opened', async (t) => {
    const page = await speakingPage(t, speech.wrongTones)
    await page.goto(`${app.origin}/practice`)
    await page.locator('[data-testid="practice-grid"] .cell').first().waitFor()
    await readGroup(page)
    const cells = page.locator('[data-testid="practice-grid"] .cell')
    const retoned = material.retoned.map((index) => material.toneGroup[index][0].text)
    const marked = []
    for (const index of material.retoned) {
      if ((await cells.nth(index).getAttribute('class')).includes('tone-wrong')) marked.push(material.toneGroup[index][0].text)
    }
    assert.ok(marked.length >= 2, `only ${marked.join('') || 'none'} of ${retoned.join('')} were marked wrong`)

    const chips = page.locator('[data-testid="score-dialog"] [data-testid="tone-mistakes"] button')
    const opened = (await chips.allTextContents()).map((text) => text.trim()).find((text) => marked.includes(text))
    assert.ok(opened, 'no character read in the wrong tone could be opened')
    await chips.filter({ hasText: opened }).click()
    const detail = page.locator('[data-testid="tone-detail"]')
    await detail.waitFor()
    await detail.locator('.pitch-chart canvas').waitFor()
    await detail.getByText(/应读第[一二三四]声/).waitFor()
    await detail.getByRole('button', { name: '标准发音' }).and(page.locator(':enabled')).waitFor()
    await photograph(page, 'practice-tone-detail')
  })
})

describe('special practice', () => {
  test('a word paper read with wrong tones is scored by the server and its row turns "刚刚" in place', async (t) => {
    const page = await speakingPage(t, speech.wordPaper)
    const submissions = posted(page, '/special/submit')
    const listings = posted(page, '/special/papers')
    await page.goto(`${app.origin}/special-practice`)
    await page.locator('.type-card', { hasText: '读多音节词语' }).click()
    const row = page.locator(`[data-paper-id="${material.wordPaper.id}"]`)
    await row.click()
    await page.locator('[data-testid="special-question"] .reading-char').first().waitFor()
    const evaluations = await holdEvaluations(page)

    await page.getByRole('button', { name: '开始录音' }).click()
    await page.getByText(/录音至少 10 秒，还需 \d+ 秒/).waitFor()
    await page.waitForTimeout(speech.wordPaper.speakingMs + 500)
    await page.getByRole('button', { name: '结束并提交' }).click()
    // While the attempt is scored, no new one can start and take its place.
    const scoring = page.locator('[data-testid="special-record-bar"] button', { hasText: '评分中…' })
    await scoring.waitFor()
    assert.ok(await scoring.isDisabled())
    await scoring.click({ force: true })
    await photograph(page, 'special-scoring')
    evaluations.release()
    const result = page.locator('[data-testid="special-result"]')
    await result.waitFor({ timeout: 30_000 })
    await toastShown(page, '练习已保存')

    const [submission] = submissions
    assert.equal(evaluations.sessions(), 1)
    assert.equal(submissions.length, 1)
    material.wordPaperAttempt = submission
    assert.equal(submission.test_type, 2)
    assert.equal(submission.paper_id, material.wordPaper.id)
    assert.equal(submission.test_id, material.wordPaper.id)
    assert.ok(submission.usage_time >= Math.floor(speech.wordPaper.speakingMs / 1000), `usage_time ${submission.usage_time}`)
    assert.match(submission.ref_text, /^\S+\(\w+[0-5]\)/)
    const total = (await result.locator('.total b').textContent()).trim()
    await page.locator('.paper-title').getByText(new RegExp(`上次 ${total} 分（错 \\d+ 处，刚刚）`)).waitFor()
    const chips = result.locator('.chip')
    assert.ok((await chips.count()) > 0, 'no character was read wrong')
    await chips.and(page.locator('.openable')).first().click()
    await page.locator('[data-testid="tone-detail"] .pitch-chart canvas').waitFor()
    await page.keyboard.press('Escape')
    await page.locator('[data-testid="tone-detail"]').waitFor({ state: 'hidden' })
    await result.scrollIntoViewIfNeeded()
    await photograph(page, 'special-result')

    const listed = listings.length
    await page.getByRole('button', { name: '试卷列表' }).click()
    await row.locator('.score', { hasText: `${total} 分` }).waitFor()
    await row.locator('.errors', { hasText: /^错 \d+$/ }).waitFor()
    assert.equal(listings.length, listed, 'the list was loaded again')
  })

  test('a word paper shows an erhua word as it is scored, its 儿 with the syllable before', async (t) => {
    const page = await speakingPage(t, speech.silence)
    await page.goto(`${app.origin}/special-practice`)
    await page.locator('.type-card', { hasText: '读多音节词语' }).click()
    await page.locator('[data-testid="special-papers"] .row').nth(1).click()
    await page.locator('[data-testid="special-question"] .reading-char').first().waitFor()
    const pinyinOf = (text) =>
      page.locator('[data-testid="special-question"] .line').evaluateAll(
        (lines, text) =>
          lines
            .filter((line) => [...line.querySelectorAll('.text')].map((c) => c.textContent).join('') === text)
            .map((line) => [...line.querySelectorAll('.pinyin')].map((p) => p.textContent.trim())),
        text,
      )
    assert.deepEqual(await pinyinOf('一块儿'), [['yí', 'kuàir', '']])
    assert.deepEqual(await pinyinOf('鸟儿'), [['niǎor', '']])
  })

  test('a recording in which nothing is read is not praised, but asked to be read again', async (t) => {
    const page = await speakingPage(t, speech.silence)
    await page.goto(`${app.origin}/special-practice`)
    await page.locator('.type-card', { hasText: '读多音节词语' }).click()
    await page.locator('[data-testid="special-papers"] .row').nth(1).click()
    await page.locator('[data-testid="special-question"] .reading-char').first().waitFor()
    await page.getByRole('button', { name: '开始录音' }).click()
    await page.getByText(/录音满 240 秒自动提交，还剩 \d+ 秒/).waitFor({ timeout: 15_000 })
    await page.getByRole('button', { name: '结束并提交' }).click()
    const result = page.locator('[data-testid="special-result"]')
    await result.waitFor({ timeout: 30_000 })
    await result.getByText('没有听到朗读，请靠近麦克风再读一遍').waitFor()
    assert.equal(await result.getByText('本次没有读错的字，继续保持！').count(), 0)
    await result.scrollIntoViewIfNeeded()
    await photograph(page, 'special-silent')
  })

  test('a topic is spoken freely, without a reference text', async (t) => {
    const page = await speakingPage(t, speech.right)
    const submissions = posted(page, '/special/submit')
    const starts = []
    page.on('websocket', (socket) =>
      socket.on('framesent', ({ payload }) => {
        if (typeof payload === 'string' && payload.includes('StartEvaluation')) starts.push(JSON.parse(payload).payload.params)
      }),
    )
    await page.goto(`${app.origin}/special-practice`)
    await page.locator('.type-card', { hasText: '命题说话' }).click()
    const row = page.locator('[data-testid="special-papers"] .row').first()
    await row.click()
    await page.getByRole('button', { name: '开始录音' }).click()
    await page.getByText(/录音满 240 秒自动提交，还剩 \d+ 秒/).waitFor({ timeout: 15_000 })
    await page.getByRole('button', { name: '结束并提交' }).click()
    await page.locator('[data-testid="special-result"]').waitFor({ timeout: 30_000 })
    assert.deepEqual(starts, [{ mode: 'freedom', refText: '', phonemes: true }])
    assert.equal(submissions[0].test_type, 4)
    assert.equal(submissions[0].ref_text, '')
    await page.locator('.paper-title').getByText(/刚刚/).waitFor()
    await page.getByRole('button', { name: '试卷列表' }).click()
    await row.locator('.score:not(.none)').waitFor()
  })
})

describe('error book', () => {
  test('words read wrong are filed, read again, and leave once mastered', async (t) => {
    const before = (await api('/test_paper/fallibleList', { test_type: 2, page: 1, limit: 60 })).lists
    assert.ok(before.length > 0, 'the wrong reading of the word paper filed nothing')

    const page = await speakingPage(t, speech.right)
    const readings = posted(page, '/test_paper/fallibleReading')
    await page.goto(`${app.origin}/practice`)
    await page.getByRole('tab', { name: '我的易错' }).click()
    await page.locator('[data-testid="material-bar"] .el-select').first().click()
    await page.locator('.el-select-dropdown__item', { hasText: '多音节（易错词）' }).click()
    const grid = page.locator('[data-testid="practice-grid"]')
    await grid.locator('.cell').first().waitFor()
    // Earlier mistakes show coloured before any reading.
    assert.ok((await grid.locator('.cell.tone-wrong, .cell.tone-inaccurate').count()) > 0)
    await page.locator('[data-testid="material-bar"]').getByText(`出自：${material.wordPaper.title}`).waitFor()
    const shown = await grid.locator('.cell').count()

    await readGroup(page)
    assert.equal(readings.length, 1)
    assert.equal(readings[0].test_type, 2)
    assert.equal(readings[0].word_id.split(',').length, shown)
    await closeScore(page)

    await page.getByRole('button', { name: '已掌握' }).click()
    await toastShown(page, '已移出易错')
    const mastered = new Set(readings[0].word_id.split(','))
    const left = (await api('/test_paper/fallibleList', { test_type: 2, page: 1, limit: 60 })).lists
    assert.deepEqual(left.filter((entry) => mastered.has(String(entry.word_id))), [])
    if (left.length === 0) await toastShown(page, '当前分类下还没有易错记录')
    else await grid.locator('.cell').first().waitFor()
  })

  test('entries the server has already mastered, as a reading all right does, leave on "已掌握" without a refusal', async (t) => {
    // The word paper's attempt handed in again files its mistakes once more.
    const attempt = material.wordPaperAttempt
    assert.ok(attempt, 'the word paper was not attempted')
    await api('/special/submit', attempt)
    const page = await speakingPage(t, speech.right)
    await page.goto(`${app.origin}/practice`)
    await page.getByRole('tab', { name: '我的易错' }).click()
    await page.locator('[data-testid="material-bar"] .el-select').first().click()
    await page.locator('.el-select-dropdown__item', { hasText: '多音节（易错词）' }).click()
    const grid = page.locator('[data-testid="practice-grid"]')
    await grid.locator('.cell').first().waitFor()
    const shown = await grid.locator('.cell').count()
    const open = (await api('/test_paper/fallibleList', { test_type: 2, page: 1, limit: 60 })).lists
    const group = open.slice(0, shown).map((entry) => String(entry.word_id))
    await api('/test_paper/fallibleRemove', { word_id: group.join(',') })

    await keepToasts(page)
    await page.getByRole('button', { name: '已掌握' }).click()
    await toastKept(page, '已移出易错')
    const left = (await api('/test_paper/fallibleList', { test_type: 2, page: 1, limit: 60 })).lists
    if (left.length === 0) await toastKept(page, '当前分类下还没有易错记录')
    else await grid.locator('.cell').first().waitFor()
    const toasts = await page.evaluate(() => window.__keptToasts)
    assert.ok(!toasts.some((text) => text.includes('易错记录不存在或已移出')), toasts.join(' | '))
  })
})

describe('daily practice', () => {
  test('at 1250×900 the training starts in the window below a compact weakness card, in both themes', async (t) => {
    // Yesterday's set scored low and high in turns gives every weak-point group its entries.
    const { days } = await api('/pc_train/directory', { days: 2 })
    const yesterday = days.map((day) => day.date).find((date) => date !== material.today)
    const set = await api('/pc_train/detail', { date: yesterday })
    await api('/pc_train/submitBatch', { date: yesterday, items: set.items.map((item, i) => ({ item_id: String(item.id), score: i % 3 === 0 ? 20 : 90 })) })

    const page = await speakingPage(t, speech.silence)
    await page.setViewportSize({ width: 1250, height: 900 })
    await page.goto(`${app.origin}/daily`)
    const items = page.locator('[data-testid="daily-section-single"] .item')
    await items.first().waitFor()
    await page.locator('[data-testid="daily-weakness"] .weak-group').first().waitFor()
    await photograph(page, 'daily-1250')
    const head = await page.locator('[data-testid="daily-training"] .training-head').boundingBox()
    const firstRow = await items.first().boundingBox()
    assert.ok(firstRow.y + firstRow.height <= 900, `the first items end at ${firstRow.y + firstRow.height}px, below the window`)
    assert.ok(head.y >= 0)
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0)
  })

  test('a section tested in one recording scores every item and moves the directory’s progress', async (t) => {
    const page = await speakingPage(t, speech.singles)
    const batches = posted(page, '/pc_train/submitBatch')
    await page.goto(`${app.origin}/daily`)
    const section = page.locator('[data-testid="daily-section-single"]')
    await section.locator('.item').first().waitFor()
    const today = page.locator(`[data-date="${material.today}"]`)
    await today.getByText('0/100').waitFor()

    const evaluations = await holdEvaluations(page)
    await section.getByRole('button', { name: '开始测试' }).click()
    await section.getByText(/正在测试单音节：录音中 \d+s \/ 240s · 音量 \d+/).waitFor()
    await page.waitForTimeout(Math.max(10_500, speech.singles.speakingMs + 500))
    await section.getByRole('button', { name: '结束并评分' }).click()
    // The other section waits until this result has landed on its own section.
    await section.getByText('单音节评分中…').waitFor()
    const other = page.locator('[data-testid="daily-section-multi"]').getByRole('button', { name: '开始测试' })
    assert.ok(await other.isDisabled())
    await other.click({ force: true })
    await page.locator('[data-testid="daily-training"]').evaluate((card) => card.scrollIntoView({ block: 'end' }))
    await photograph(page, 'daily-scoring')
    evaluations.release()
    await page.locator('.el-message', { hasText: /^本次得分 \d+ 分，/ }).waitFor({ timeout: 30_000 })
    assert.equal(evaluations.sessions(), 1)
    assert.equal(batches.length, 1)

    const [batch] = batches
    assert.equal(batch.date, material.today)
    assert.deepEqual(
      batch.items.map((item) => item.item_id),
      material.singles.map((item) => String(item.id)),
    )
    const scores = batch.items.map((item) => item.score)
    assert.ok(scores.filter((score) => score === 100).length >= 30, `scores ${scores.join(' ')}`)
    await section.getByText(`${material.singles.length} / ${material.singles.length}`).waitFor()
    await section.getByText(/^本次 \d+ 分$/).waitFor()
    await today.getByText(`${material.singles.length}/100`).waitFor()
    await page.locator('[data-testid="daily-training"]').getByText(`已完成 ${material.singles.length} / 100`).waitFor()
    await page.locator('[data-testid="daily-training"]').evaluate((card) => card.scrollIntoView())
    await photograph(page, 'daily-result')
  })
})
