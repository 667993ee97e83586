// Practice feedback in Chromium against kestrix-server: a learner reads the topic text of the
// practice centre for 20 seconds (espeak-ng speech fed as the microphone), and the time from
// pressing "停止跟读" to the levels on screen is measured — the engine's last audio and stop
// message, the service's evaluation and stored recording, the server's evaluation of that
// recording, and the screen's colouring. Each run is paired with the server's two steps on the
// same answer when asked directly, taken just after it: the engine's frames sent again over the
// service's socket (stop message to result), then the evaluation of the stored recording. The
// ratio is what the engine, the page and the screen add.
// Run with `node --experimental-websocket bench/practice_feedback_bench.mjs` (Node 20 keeps
// WebSocket behind that flag). Needs build/server/kestrix-server, /usr/bin/chromium, espeak-ng
// and sox.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

import { freePort, KestrixServer } from '../server/tests/kestrix_server.mjs';
import { speakingBrowser, spokenText } from '../ui/e2e/speech.mjs';
import { label, ratioLines, setting } from './figures.mjs';
import { streamAnswer } from '../server/tests/speech_client.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const REPEATS = setting('BENCH_REPEATS', 5, 2);
const RECORDING_SECONDS = 20;

async function post(origin, token, pathname, body) {
  const response = await fetch(`${origin}/pcapi${pathname}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'dealer-unique': 'QcKtRz', platform: '1', source: '3', token },
    body: JSON.stringify(body),
  });
  const reply = await response.json();
  if (reply.code !== 1) throw new Error(`${pathname}: ${reply.msg}`);
  return reply.data;
}

// Presses the stop button and resolves with the milliseconds until the result line is painted.
function stopToLevels(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const shown = () => document.querySelector('[data-testid="practice-info"] .line.result');
        const stop = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '停止跟读');
        if (!stop || stop.disabled) return reject(new Error('the stop button is not ready'));
        const started = performance.now();
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - started));
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        stop.click();
      }),
  );
}

const work = await mkdtemp(path.join(tmpdir(), 'kestrix-practice-bench-'));
let server;
let browser;
try {
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const uiDir = path.join(work, 'ui');
  await run('npx', ['vite', 'build', '--outDir', uiDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: path.join(repoRoot, 'ui'),
    env: {
      ...process.env,
      VITE_API_HOST_ROOT: origin,
      VITE_API_BASE: `${origin}/pcapi`,
      VITE_MEDIA_HOST: origin,
      VITE_MEDIA_HOST_2: origin,
      VITE_SPEECH_HOST: origin,
    },
  });
  server = await KestrixServer.start({ port, args: ['--ui', uiDir] });
  const login = await post(origin, '', '/pc_user/login', { mobile: '13800138000', password: server.demoPassword });
  const user = login.userInfo;

  // The topic tab opens on the first topic as a whole text; the learner reads it from the start.
  const [paper] = (await post(origin, user.token, '/test_paper/lists', { fast: 5, test_type: 4, page: 1, limit: 50 })).lists;
  const { content } = await post(origin, user.token, '/test_paper/getReadingPaperDetails', { id: paper.id, test_type: 4, reading_type: 1 });
  const raw = path.join(work, 'topic.raw.wav');
  const speech = path.join(work, 'topic.wav');
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-w', raw, spokenText(content[0].content)]);
  await run('sox', [raw, speech, 'pad', '0.5', '0', 'trim', '0', String(RECORDING_SECONDS + 2)]);

  browser = await speakingBrowser(speech);
  const page = await (await browser.newContext({ viewport: { width: 1200, height: 900 } })).newPage();
  await page.goto(`${origin}/login`);
  await page.evaluate((user) => {
    const userId = String(user.id ?? user.user_id);
    localStorage.setItem('token', user.token);
    localStorage.setItem('userId', userId);
    localStorage.setItem('userInfo', JSON.stringify({ ...user, userId }));
  }, user);
  // What the engine sent over its last evaluation socket, to send again for the baseline.
  let answer;
  page.on('websocket', (socket) => {
    if (!new URL(socket.url()).pathname.startsWith('/soe/')) return;
    const frames = [];
    answer = { url: socket.url(), frames };
    socket.on('framesent', ({ payload }) => frames.push(payload));
  });
  const evaluations = [];
  page.on('request', (request) => {
    const body = request.method() === 'POST' ? request.postDataJSON() : null;
    if (new URL(request.url()).pathname === '/pcapi/test_paper/followReading' && body?.mine_audio) evaluations.push(body);
  });
  await page.goto(`${origin}/practice`);
  await page.getByRole('tab', { name: '命题说话' }).click();
  await page.locator('[data-testid="practice-article"] .reading-char').first().waitFor();

  const onScreen = [];
  const direct = [];
  // One reading, its levels shown and the score dialog closed; resolves with stop → levels.
  const reading = async () => {
    await page.getByRole('button', { name: '开始跟读' }).click();
    await page.waitForTimeout(RECORDING_SECONDS * 1000);
    const ms = await stopToLevels(page);
    await page.getByRole('button', { name: '我知道了' }).click();
    await page.locator('[data-testid="score-dialog"]').waitFor({ state: 'hidden' });
    return ms;
  };
  // The page's first result loads the dialog and draws its first levels: not what is measured.
  await reading();
  for (let i = 0; i < REPEATS; i++) {
    onScreen.push(await reading());

    // The engine's frames: the start message, the audio pieces, then the stop message.
    const [start, ...rest] = answer.frames;
    const pieces = rest.filter((frame) => typeof frame !== 'string');
    const { waited: streamed } = await streamAnswer(answer.url, start, pieces);
    const started = performance.now();
    await post(origin, user.token, '/test_paper/followReading', evaluations.at(-1));
    direct.push(streamed + performance.now() - started);
  }

  console.log(`practice feedback: ${RECORDING_SECONDS} s readings of a topic text (${content[0].content.length} paragraphs), ${REPEATS} runs`);
  console.log(
    ratioLines('stop → levels on screen', onScreen, "the server's two steps alone", direct, { digits: 0, unit: 'ms' }),
  );
  console.log(`${label('  runs under 1 s')} ${onScreen.filter((ms) => ms < 1000).length} of ${onScreen.length} (goal: all)`);
} finally {
  await browser?.close();
  await server?.stop();
  await rm(work, { recursive: true, force: true });
}
