// kestrix-server under hostile and heavy load, as a learner with the public client configuration
// could make it: each figure is what one abuse costs the server (memory held, other clients'
// latency as a ratio to a quiet server, clients served, rows kept, answers given). Run it against
// two builds (KESTRIX_SERVER_BIN) to compare them.
//
// Run with `node --experimental-websocket bench/hostile_load_bench.mjs` (Node 20 keeps WebSocket
// behind that flag). Needs build/server/kestrix-server, prlimit and python3 (to count rows).
import { execFile, spawn } from 'node:child_process';
import { readFile, rm } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort, KestrixServer, serverBinary } from '../server/tests/kestrix_server.mjs';
import { evaluateAnswer, hum, speechToken } from '../server/tests/speech_client.mjs';
import { label, percentile } from './figures.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));

// Resident memory of a process, in MB.
async function residentMb(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// The most memory the process held above where it started while `work` ran.
async function peakGrowthMb(pid, work) {
  const start = await residentMb(pid);
  let peak = start;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await residentMb(pid).catch(() => peak));
      await sleep(50);
    }
  })();
  try {
    await work();
  } finally {
    sampling = false;
    await sampler;
  }
  return peak - start;
}

async function call(origin, route, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${origin}/pcapi${route}`, { method: 'POST', headers, body: JSON.stringify(body) });
  return { status: response.status, envelope: await response.json().catch(() => null) };
}

async function signIn(server) {
  const { envelope } = await call(server.origin, '/pc_user/login', { mobile: '13800138000', password: server.demoPassword });
  return envelope.data.userInfo.token;
}

// Keeps the evaluation threads busy: `count` answers of `seconds`, streamed at once.
function busyEvaluations(origin, token, count, seconds) {
  const pcm = hum(seconds);
  return Array.from({ length: count }, () => evaluateAnswer(origin, token, { mode: 'freedom', pcm }).catch(() => undefined));
}

// A socket that sends binary frames as fast as it may for `ms`.
function flood(url, ms) {
  return new Promise((resolve) => {
    const socket = new WebSocket(url);
    const piece = new Uint8Array(256 * 1024);
    let sent = 0;
    const stop = Date.now() + ms;
    const pump = () => {
      while (socket.readyState === WebSocket.OPEN && socket.bufferedAmount < 8 * piece.length && Date.now() < stop) {
        socket.send(piece);
        sent += piece.length;
      }
      if (socket.readyState === WebSocket.OPEN && Date.now() < stop) setTimeout(pump, 1);
      else {
        socket.close();
        resolve(sent);
      }
    };
    socket.onopen = pump;
    socket.onerror = () => resolve(sent);
  });
}

async function forgedSocketFlood(server) {
  const token = await speechToken(server.origin);
  let busy;
  const grown = await peakGrowthMb(server.process.pid, async () => {
    busy = busyEvaluations(server.origin, token, 8, 240);
    await sleep(300);
    const url = `${server.origin.replace('http', 'ws')}/soe/zh-cmn-Hans-CN/freedom/v2/ws?Authorization=${'f'.repeat(64)}`;
    await Promise.all(Array.from({ length: 4 }, () => flood(url, 4000)));
  });
  await Promise.all(busy);
  return grown;
}

// A multipart upload with a forged token, its file part `bytes` long.
function forgedUpload(origin, bytes) {
  const boundary = 'hostile';
  const head = `--${boundary}\r\nContent-Disposition: form-data; name="token"\r\n\r\nbad:bad:bad\r\n` +
    `--${boundary}\r\nContent-Disposition: form-data; name="key"\r\n\r\nx.wav\r\n` +
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="x.wav"\r\n\r\n`;
  const body = Buffer.concat([Buffer.from(head), Buffer.alloc(bytes, 1), Buffer.from(`\r\n--${boundary}--\r\n`)]);
  return fetch(`${origin}/cloud/upload`, {
    method: 'POST',
    headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
    body,
  }).then((response) => response.status, () => 0);
}

async function forgedUploads(server) {
  let statuses = [];
  const grown = await peakGrowthMb(server.process.pid, async () => {
    statuses = await Promise.all(Array.from({ length: 12 }, () => forgedUpload(server.origin, 30 << 20)));
  });
  return { grown, statuses };
}

// Another learner's start-up call while `load` runs, against the same call on the quiet server.
async function latencyUnder(origin, load) {
  const time = async () => {
    const started = performance.now();
    await fetch(`${origin}/pcapi/common/init`).then((response) => response.arrayBuffer());
    return performance.now() - started;
  };
  const quiet = [];
  for (let i = 0; i < 40; i++) quiet.push(await time());
  const loaded = [];
  let loading = true;
  const work = load().finally(() => (loading = false));
  while (loading) {
    loaded.push(await time());
    await sleep(20);
  }
  return { quiet, loaded, result: await work };
}

async function concurrentReadings(server) {
  const token = await signIn(server);
  const speech = await speechToken(server.origin);
  // Twelve 240-s answers of the learner's, read again against a text: each is evaluated anew.
  const answers = await Promise.all(busyEvaluations(server.origin, speech, 12, 240));
  const text = '我们每天早上都去公园跑步。'.repeat(30);
  const { quiet, loaded, result } = await latencyUnder(server.origin, () =>
    Promise.all(answers.map(({ result }) =>
      call(server.origin, '/test_paper/followReading', { character: text, ref_text: text, test_type: 3, mine_audio: result.audioUrl }, token),
    )),
  );
  return {
    ratio: percentile(loaded, 95) / percentile(quiet, 95),
    quietP95: percentile(quiet, 95),
    loadedP95: percentile(loaded, 95),
    answered: result.filter(({ envelope }) => envelope?.code === 1).length,
    busy: result.filter(({ envelope }) => envelope?.msg === '评测繁忙，请稍后重试').length,
    failed: result.filter(({ status }) => status >= 500).length,
  };
}

async function simultaneousModelReadings(server) {
  const token = await signIn(server);
  const statuses = await Promise.all(Array.from({ length: 12 }, () =>
    call(server.origin, '/test_paper/followReading', { character: '新鲜的模型朗读材料', test_type: 2 }, token).then(({ status, envelope }) => `${status}/${envelope?.code}`),
  ));
  return statuses;
}

async function longReference(server) {
  const token = await signIn(server);
  const { status, envelope } = await call(server.origin, '/test_paper/followReading', { character: '天'.repeat(33000), test_type: 3 }, token);
  return `HTTP ${status}, code ${envelope?.code}, ${envelope?.msg ?? ''}`;
}

async function replayedTokenRequests(server) {
  const count = async () => {
    const { stdout } = await run('python3', ['-c', `import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM speech_tokens').fetchone()[0])`, path.join(server.dataDir, 'kestrix.db')]);
    return Number(stdout);
  };
  const before = await count();
  const speechApp = JSON.parse(await readFile(new URL('../server/seed/speech_app.json', import.meta.url), 'utf8'));
  const { createHmac } = await import('node:crypto');
  const timestamp = String(Math.floor(Date.now() / 1000));
  const signature = createHmac('sha1', speechApp.appSecret).update(`appID=${speechApp.appId}&timestamp=${timestamp}`).digest('base64');
  const body = JSON.stringify({ signature, timestamp });
  await Promise.all(Array.from({ length: 300 }, () =>
    fetch(`${server.origin}/auth/v2/createToken/${speechApp.appId}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).then((r) => r.arrayBuffer()),
  ));
  return (await count()) - before;
}

// The server with 256 descriptors and 400 idle connections open: how many of 5 new clients are
// answered within 3 s.
async function idleConnectionsAtTheDescriptorLimit() {
  const port = await freePort();
  // A data folder with its seed, made by an ordinary start.
  const seeded = await KestrixServer.start({ port });
  seeded.ownsData = false;
  await seeded.stop();
  const dataDir = seeded.dataDir;
  const server = spawn('prlimit', ['--nofile=256:256', serverBinary, '--port', String(port), '--address', '127.0.0.1', '--data', dataDir], { stdio: 'ignore' });
  try {
    for (let i = 0; i < 100; i++) {
      if (await fetch(`http://127.0.0.1:${port}/pcapi/common/init`).then(() => true, () => false)) break;
      await sleep(100);
    }
    const idle = [];
    for (let i = 0; i < 400; i++) {
      const socket = net.connect(port, '127.0.0.1');
      socket.on('error', () => {});
      idle.push(socket);
    }
    await sleep(1000);
    const answered = await Promise.all(Array.from({ length: 5 }, () =>
      fetch(`http://127.0.0.1:${port}/pcapi/common/init`, { signal: AbortSignal.timeout(3000) }).then((r) => r.ok, () => false),
    ));
    for (const socket of idle) socket.destroy();
    return answered.filter(Boolean).length;
  } finally {
    server.kill('SIGKILL');
    await rm(dataDir, { recursive: true, force: true });
  }
}

const print = (name, value) => console.log(`${label(name, 60)} ${value}`);

// BENCH_ONLY=word runs only the figures whose name holds it.
const only = process.env.BENCH_ONLY ?? '';
console.log(`kestrix-server under hostile load: ${serverBinary}`);
for (const [name, figure] of [
  ['forged-token sockets flooding while evaluations run: memory grown', async (s) => `${(await forgedSocketFlood(s)).toFixed(0)} MB`],
  ['12 forged-token uploads of 30 MB: memory grown', async (s) => {
    const { grown, statuses } = await forgedUploads(s);
    return `${grown.toFixed(0)} MB (answers ${[...new Set(statuses)].join(', ')})`;
  }],
  ['12 readings of 240 s evaluated at once: others\' p95 vs quiet', async (s) => {
    const r = await concurrentReadings(s);
    return `${r.ratio.toFixed(1)}x (${r.quietP95.toFixed(1)} → ${r.loadedP95.toFixed(1)} ms; answered ${r.answered}, busy ${r.busy}, failed ${r.failed})`;
  }],
  ['12 first requests for one new model reading: answers', async (s) => {
    const statuses = await simultaneousModelReadings(s);
    const counts = {};
    for (const status of statuses) counts[status] = (counts[status] ?? 0) + 1;
    return Object.entries(counts).map(([status, n]) => `${n}× ${status}`).join(', ');
  }],
  ['a reading of 33,000 characters: answer', longReference],
  ['one signed token request sent 300 times: token rows added', replayedTokenRequests],
].filter(([name]) => name.includes(only))) {
  const server = await KestrixServer.start({ port: await freePort() });
  try {
    print(name, await figure(server));
  } catch (error) {
    print(name, `failed: ${error.message}`);
  } finally {
    await server.stop();
  }
}
if ('descriptors'.includes(only) || only === '') {
  print('256 descriptors, 400 idle connections: new clients served', `${await idleConnectionsAtTheDescriptorLimit()} of 5`);
}
