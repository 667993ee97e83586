// Load on kestrix-server from a loopback load generator (wrk): a static file as the baseline, a
// read endpoint and answer submissions, taken in turn window by window so that each read window
// has a static window beside it; then one learner's call latency while others flood the login
// with wrong passwords, against the same calls on a quiet server, also in turns.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, rm, writeFile, mkdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

import { evaluateAnswer, hum, speechToken } from '../server/tests/speech_client.mjs';
import { label, median, ratioLines, setting, spread } from './figures.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const serverBinary = process.env.KESTRIX_SERVER_BIN ?? path.join(repoRoot, 'build/server/kestrix-server');
const WINDOW_SECONDS = setting('BENCH_LOAD_SECONDS', 3, 1);
const REPEATS = setting('BENCH_REPEATS', 7, 2);
// A profile call takes about a millisecond: its pairs are cheap, and many of them steady the ratio.
const PROFILE_REPEATS = setting('BENCH_PROFILE_REPEATS', 15, 2);
const CONNECTIONS = '32';

const freePort = () =>
  new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });

const run = (command, args) =>
  new Promise((resolve, reject) =>
    execFile(command, args, { maxBuffer: 1 << 20 }, (error, stdout) => (error ? reject(error) : resolve(stdout))),
  );

async function api(base, method, route, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${base}/pcapi${route}`, {
    method,
    headers,
    body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
  });
  const envelope = await response.json();
  if (envelope.code !== 1) throw new Error(`${route}: ${JSON.stringify(envelope)}`);
  return envelope.data;
}

// A learner of our own, registered through the SMS flow the server offers in development mode.
async function signUp(base) {
  const mobile = '13900000001';
  await api(base, 'POST', '/pc_user/sendSms', { mobile, event: 'register' });
  const sms = await api(base, 'GET', `/dev/lastSms?mobile=${mobile}`);
  const captcha = sms.code ?? sms.captcha ?? sms;
  const registered = await api(base, 'POST', '/pc_user/register', { mobile, captcha, password: 'bench-pass-1' });
  return registered.userInfo.token;
}

function parseWrk(output) {
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(output)?.[1]);
  const p99 = /\s99%\s+([\d.]+)(us|ms|s)/.exec(output);
  const scale = { us: 0.001, ms: 1, s: 1000 };
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(output)?.[1] ?? '0';
  return { rps, p99: p99 ? Number(p99[1]) * scale[p99[2]] : NaN, errors: Number(errors) };
}

async function load(work, name, url, luaScript) {
  const args = ['-t2', `-c${CONNECTIONS}`, `-d${WINDOW_SECONDS}s`, '--latency'];
  if (luaScript) {
    const file = path.join(work, `${name}.lua`);
    await writeFile(file, luaScript);
    args.push('-s', file);
  }
  return parseWrk(await run('wrk', [...args, url]));
}

// Loops of wrong passwords for `mobile` on a thread of their own, so that they do not hold up the
// event loop that times the learner's calls: the figure is the server's, not this process's.
function guessers(base, mobile, count) {
  const worker = new Worker(
    `const { parentPort, workerData: { base, mobile, count } } = require('node:worker_threads');
     let flooding = true;
     parentPort.once('message', () => (flooding = false));
     const guess = async () => {
       while (flooding) {
         await fetch(base + '/pcapi/pc_user/login', {
           method: 'POST',
           headers: { 'Content-Type': 'application/json' },
           body: JSON.stringify({ mobile, password: 'wrong-guess' }),
         }).then((response) => response.arrayBuffer(), () => undefined);
       }
     };
     Promise.all(Array.from({ length: count }, guess)).then(() => parentPort.postMessage('stopped'));`,
    { eval: true, workerData: { base, mobile, count } },
  );
  return {
    stop: async () => {
      const stopped = once(worker, 'message');
      worker.postMessage('stop');
      await stopped;
      await worker.terminate();
    },
  };
}

// Median of one learner's sequential profile calls, alone or while `count` guessers loop on wrong
// passwords for the same number.
async function profileLatency(base, token, mobile, count) {
  const flood = count > 0 ? guessers(base, mobile, count) : undefined;
  await new Promise((resolve) => setTimeout(resolve, 200));
  const times = [];
  for (let i = 0; i < 200; i++) {
    const started = performance.now();
    await api(base, 'POST', '/personal/index', {}, token);
    times.push(performance.now() - started);
  }
  await flood?.stop();
  return median(times);
}

const post = (token, body) => `wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer ${token}"
wrk.body = ${JSON.stringify(JSON.stringify(body))}
`;

const work = await mkdtemp(path.join(tmpdir(), 'kestrix-load-'));
const port = await freePort();
const base = `http://127.0.0.1:${port}`;
// BENCH_SERVER_ARGS adds server flags ("--workers 4"); KESTRIX_SERVER_BIN measures another build.
const extraArgs = (process.env.BENCH_SERVER_ARGS ?? '').split(' ').filter(Boolean);
const server = spawn(serverBinary, ['--port', String(port), '--data', path.join(work, 'data'), '--dev-sms', ...extraArgs], {
  stdio: 'ignore',
});
try {
  for (let i = 0; i < 100; i++) {
    if (await fetch(`${base}/pcapi/common/init`).then(() => true, () => false)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const token = await signUp(base);
  const papers = await api(base, 'POST', '/test_paper/lists', { fast: '2', page: 1, limit: 50, classify: '' }, token);
  const paperId = String(papers.lists[0].id);
  // The baseline is the same answer served as a static file: the ratio is the cost of the API
  // (login check, routing, envelope) over the server's own file path for the same bytes.
  const details = await fetch(`${base}/pcapi/test_paper/details`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ id: paperId, test_type: '0', fast: '0' }),
  }).then((response) => response.text());
  await mkdir(path.join(work, 'data/media'), { recursive: true });
  await writeFile(path.join(work, 'data/media/baseline.json'), details);
  // A talk the speech service evaluated, submitted again and again as the retry of one item: the
  // server grades it from its kept evaluation each time.
  const { result } = await evaluateAnswer(base, await speechToken(base), { mode: 'freedom', pcm: hum(3) });
  const answer = {
    paper_id: paperId, test_type: 4, test_id: '', fast: '2', usage_time: 3, mine_audio: '', paper_result: '',
    challenge: '', complete: 0, payload: result,
  };
  // Refusals answer HTTP 200 too: the load below counts only what the server accepts here.
  await api(base, 'POST', '/test_paper/recordSubmit', answer, token);

  const windows = { baseline: [], read: [], submit: [] };
  for (let repeat = 0; repeat < REPEATS; repeat++) {
    windows.baseline.push(await load(work, 'baseline', `${base}/media/baseline.json`));
    windows.read.push(await load(work, 'read', `${base}/pcapi/test_paper/details`, post(token, { id: paperId, test_type: '0', fast: '0' })));
    windows.submit.push(await load(work, 'submit', `${base}/pcapi/test_paper/recordSubmit`, post(token, answer)));
  }
  const of = (name, key) => windows[name].map((figures) => figures[key]);
  const failed = (name) => of(name, 'errors').reduce((sum, n) => sum + n, 0);

  console.log(`kestrix-server under wrk, ${CONNECTIONS} connections, 2 threads; ${REPEATS} rounds of ${WINDOW_SECONDS} s windows, static, read and write in turn`);
  console.log(`${label(`baseline: the same answer as a static file (${details.length} bytes), p99`)} ${spread(of('baseline', 'p99'), { unit: 'ms' })}`);
  console.log(ratioLines('read: /test_paper/details, req/s', of('read', 'rps'), 'static file', of('baseline', 'rps'), { digits: 0, goal: '>= 0.8x' }));
  console.log(`${label('  p99')} ${spread(of('read', 'p99'), { unit: 'ms' })} (goal < 50 ms) | non-2xx ${failed('read')}`);
  // Requests per second move with the machine; beside the static file of the same round they hold.
  console.log(ratioLines('write: recordSubmit, req/s', of('submit', 'rps'), 'static file', of('baseline', 'rps'), { digits: 0 }));
  console.log(`${label('  runs at 5000 req/s or more')} ${of('submit', 'rps').filter((rps) => rps >= 5000).length} of ${REPEATS} (goal: all)`);
  console.log(`${label('  p99')} ${spread(of('submit', 'p99'), { unit: 'ms' })} (goal < 50 ms) | non-2xx ${failed('submit')}`);

  const quiet = [];
  const flooded = [];
  for (let repeat = 0; repeat < PROFILE_REPEATS; repeat++) {
    quiet.push(await profileLatency(base, token, '13900000001', 0));
    flooded.push(await profileLatency(base, token, '13900000001', 8));
  }
  console.log(ratioLines('profile call median, 8 login guessers', flooded, 'quiet server', quiet, { digits: 2, unit: 'ms' }));
} finally {
  server.kill('SIGTERM');
  await new Promise((resolve) => server.once('exit', resolve));
  await rm(work, { recursive: true, force: true });
}
