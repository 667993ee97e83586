// CPU of the speech engine's capture-to-send path in Chromium: the engine streaming an answer
// (resampling to 16 kHz, PCM encoding, pieces on the socket to kestrix-server) against the
// recorder library capturing the same microphone with nothing done per block, measured in the
// same run on the same looping speech file. Prints renderer CPU per second of audio and the ratio.
// Needs build/server/kestrix-server, /usr/bin/chromium, espeak-ng and sox.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

import { chromium } from '../ui/node_modules/playwright-core/index.mjs';
import { freePort, KestrixServer } from '../server/tests/kestrix_server.mjs';
import { ratioLines, setting } from './figures.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const speechApp = JSON.parse(readFileSync(path.join(repoRoot, 'server/seed/speech_app.json'), 'utf8'));
const SECONDS = setting('BENCH_AUDIO_SECONDS', 20, 10);
const ROUNDS = setting('BENCH_ROUNDS', 5, 2);

// CPU seconds of all renderer processes, from the browser's own process list.
async function rendererCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((total, p) => total + p.cpuTime, 0);
}

// The recorder library alone: the microphone open and every block handed to a no-op.
function captureOnly(page, seconds) {
  return page.evaluate(
    (seconds) =>
      new Promise((resolve, reject) => {
        const rec = window.Recorder({
          type: 'unknown',
          sampleRate: 16000,
          bitRate: 16,
          audioTrackSet: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
          onProcess: () => {},
        });
        rec.CLog = () => {};
        rec.open(
          () => {
            rec.start();
            setTimeout(() => {
              rec.close();
              resolve();
            }, seconds * 1000);
          },
          (message) => reject(new Error(message)),
        );
      }),
    seconds,
  );
}

// The engine streaming to the service for the same time, until its final result.
function engineStreaming(page, seconds, origin) {
  return page.evaluate(
    ({ seconds, origin, app }) =>
      new Promise((resolve, reject) => {
        let bytes = 0;
        const engine = window.ZyEngine({
          domain: origin,
          appId: app.appId,
          appSecret: app.appSecret,
          deviceId: '',
          groupId: '',
          log: false,
          coreType: { langType: 'zh-cmn-Hans-CN', sampleRate: 16000, format: 'pcm' },
          params: { mode: '', refText: '' },
          micVolumeCallback: () => {},
          getRealtimeResult: () => {},
          recorderBlob: (piece) => (bytes += piece.size),
          engineBackResultDone: () => {
            engine.destroyEngine();
            resolve(bytes);
          },
          engineBackResultError: (status, text) => reject(new Error(`${status} ${text}`)),
        });
        engine.startRecord({ mode: 'freedom', refText: '' });
        setTimeout(() => engine.stopRecord(), seconds * 1000);
      }),
    { seconds, origin, app: speechApp },
  );
}

async function measure(cdp, work) {
  const before = await rendererCpu(cdp);
  const result = await work();
  return { cpu: (await rendererCpu(cdp)) - before, result };
}

const work = await mkdtemp(path.join(tmpdir(), 'kestrix-speech-bench-'));
let server;
let browser;
try {
  const raw = path.join(work, 'raw.wav');
  const speech = path.join(work, 'speech.wav');
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-w', raw, 'ni3 hao3 shi4 jie4, wo3 men5 xue2 xi2 pu3 tong1 hua4.']);
  await run('sox', [raw, speech, 'pad', '0.5', '0.5']);

  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const uiDir = path.join(work, 'ui');
  await run('npx', ['vite', 'build', '--outDir', uiDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: path.join(repoRoot, 'ui'),
    env: { ...process.env, VITE_SPEECH_HOST: origin },
  });
  server = await KestrixServer.start({ port, args: ['--ui', uiDir] });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      // Looping, so that any length of audio can be captured.
      `--use-file-for-fake-audio-capture=${speech}`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
  const cdp = await browser.newBrowserCDPSession();
  const page = await browser.newPage();
  await page.goto(`${origin}/login`);
  await page.waitForFunction(() => typeof window.ZyEngine === 'function' && typeof window.Recorder === 'function');
  await page.waitForTimeout(2000);

  const baseline = [];
  const engine = [];
  let sentSeconds = 0;
  for (let round = 0; round < ROUNDS; round++) {
    baseline.push((await measure(cdp, () => captureOnly(page, SECONDS))).cpu);
    const streamed = await measure(cdp, () => engineStreaming(page, SECONDS, origin));
    engine.push(streamed.cpu);
    sentSeconds = streamed.result / 32000;
  }
  const perSecond = (values) => values.map((cpu) => (cpu / SECONDS) * 1000);
  console.log(`speech engine in Chromium: renderer CPU per second of audio, ${ROUNDS} rounds of ${SECONDS} s, in turn with capture alone`);
  console.log(
    ratioLines('engine: capture, resample, send', perSecond(engine), 'capture only', perSecond(baseline), { unit: 'ms' }),
  );
  console.log(`  (${sentSeconds.toFixed(1)} s of PCM sent in the last round)`);
} finally {
  await browser?.close();
  await server?.stop();
  await rm(work, { recursive: true, force: true });
}
