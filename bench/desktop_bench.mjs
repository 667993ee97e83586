// Desktop figures of the real host against a bare WebKitGTK window showing the same UI, each
// measured in this run: start-up to DOMContentLoaded, memory of the process tree, and the bridge's
// round trip against a bare script message. Also times both bridge transports on a 240-second
// recording. Run under a display: xvfb-run -a node bench/desktop_bench.mjs
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { KestrixServer } from '../server/tests/kestrix_server.mjs';
import { Harness, kestrixBinary, waitFor } from '../host/tests/e2e/webdriver.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const bareWindow = path.join(repoRoot, 'build/bench/bare_window');
const uiDist = path.join(repoRoot, 'ui/dist');
const START_RUNS = Number(process.env.BENCH_START_RUNS ?? 5);
const ROUND_TRIPS = 5000;
// The page clock ticks in whole milliseconds, so calls are timed in batches and each batch gives
// its per-call mean: 100 samples at 0.02 ms resolution.
const BATCH = 50;
const PROXY_BATCH = 20;
// The UI's own start-up work (the update check 1.5 s after mount) is over before timing starts.
const SETTLE_MS = 3000;

const apps = {
  kestrix: { binary: kestrixBinary, args: [] },
  bare: { binary: bareWindow, args: [uiDist] },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

// Resident memory of a process and all its descendants (the web and network processes).
function treeRssKiB(rootPid) {
  const parents = new Map();
  const rss = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      parents.set(Number(entry), Number(/^PPid:\s+(\d+)/m.exec(status)[1]));
      rss.set(Number(entry), Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0));
    } catch {
      // the process ended while we looked
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === rootPid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, kib] of rss) if (inTree(pid)) total += kib;
  return total;
}

async function withApp(app, work) {
  const harness = await Harness.start(app);
  try {
    return await work(harness);
  } finally {
    await harness.stop();
  }
}

function startUp(app) {
  return withApp(app, async (harness) => {
    const requested = Date.now();
    const session = await harness.newSession();
    const loaded = await waitFor('DOMContentLoaded', async () => {
      const at = await session.execute('return performance.timing.domContentLoadedEventStart');
      return at > 0 ? at : undefined;
    });
    // Memory once the page has settled (fonts, first paint, the version call).
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return { ms: loaded - requested, rssKiB: treeRssKiB(await harness.appPid()) };
  });
}

// Both windows run side by side and take turns batch by batch, so that a noisy machine's drift
// touches both alike.
async function roundTrips(scripts) {
  const harnesses = {};
  try {
    const sessions = {};
    for (const name of Object.keys(scripts)) {
      harnesses[name] = await Harness.start(apps[name]);
      sessions[name] = await harnesses[name].newSession();
    }
    const samples = Object.fromEntries(Object.keys(scripts).map((name) => [name, []]));
    const batch = (name, count) =>
      sessions[name].executeAsync(
        `const [count, done] = arguments;
         const call = ${scripts[name]};
         (async () => {
           const start = performance.now();
           for (let i = 0; i < count; i++) await call();
           done((performance.now() - start) / count);
         })().catch((error) => done(String(error)));`,
        [count],
      );
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    for (const name of Object.keys(scripts)) await batch(name, 200);  // warm-up
    for (let done = 0; done < ROUND_TRIPS; done += BATCH) {
      for (const name of Object.keys(scripts)) {
        const perCall = await batch(name, BATCH);
        if (typeof perCall !== 'number') throw new Error(`${name} round trip failed: ${perCall}`);
        samples[name].push(perCall);
      }
    }
    return samples;
  } finally {
    for (const harness of Object.values(harnesses)) await harness.stop();
  }
}

function transports() {
  return withApp(apps.kestrix, async (harness) => {
    const session = await harness.newSession();
    await session.setScriptTimeout(300_000);
    return session.executeAsync(
      `const done = arguments[0];
       (async () => {
         const data = Array.from({ length: 7680044 }, (_, i) => (i * 7919) & 255);
         const args = { fileName: 'bench', data, recordingType: 'topic_speaking' };
         const times = { scheme: [], message: [] };
         for (let run = 0; run < 3; run++) {
           for (const via of ['scheme', 'message']) {
             const start = performance.now();
             await window.__KESTRIX_INTERNALS__.transports[via]('save_recording', args);
             times[via].push(performance.now() - start);
           }
         }
         done(times);
       })().catch((error) => done(String(error)));`,
    );
  });
}

// The proxy command against the page's own HTTP stack, both asking the loopback kestrix-server.
function proxyRoundTrips(origin) {
  const url = `${origin}/pcapi/common/init`;
  return withApp(apps.kestrix, async (harness) => {
    const session = await harness.newSession();
    await session.setScriptTimeout(300_000);
    return session.executeAsync(
      `const [url, count, batch, done] = arguments;
       const calls = {
         proxy: () => window.__KESTRIX_INTERNALS__.invoke('proxy_http_request',
           { url, method: 'GET', headers: { 'Content-Type': 'application/json' }, body: null, timeoutSecs: 30 }),
         direct: () => fetch(url, { headers: { 'Content-Type': 'application/json' } }).then((r) => r.text()),
       };
       (async () => {
         const samples = { proxy: [], direct: [] };
         for (const call of Object.values(calls)) for (let i = 0; i < 50; i++) await call();
         for (let done = 0; done < count; done += batch) {
           for (const [name, call] of Object.entries(calls)) {
             const start = performance.now();
             for (let j = 0; j < batch; j++) await call();
             samples[name].push((performance.now() - start) / batch);
           }
         }
         done(samples);
       })().catch((error) => done(String(error)));`,
      [url, 1000, PROXY_BATCH],
    );
  });
}

const fmt = (value, digits = 1) => value.toFixed(digits);
const ratioLine = (label, a, b, unit, goal, digits = 1) =>
  `${label.padEnd(40)} kestrix ${fmt(a, digits)} ${unit} | bare ${fmt(b, digits)} ${unit} | ratio ${fmt(a / b, 2)}x (goal <= ${goal}x)`;

// The app's UI talks to its built-in server address from start-up on (the update check); with
// nothing answering there it would be busy showing failure toasts while it is measured.
const server = await KestrixServer.start();
process.on('exit', () => server.process.kill('SIGTERM'));

const start = { kestrix: [], bare: [] };
for (let run = 0; run < START_RUNS; run++) {
  // Alternate so that drift of a noisy machine touches both sides alike.
  for (const name of ['kestrix', 'bare']) start[name].push(await startUp(apps[name]));
}
const startMs = (name) => median(start[name].map((s) => s.ms));
const rssMiB = (name) => median(start[name].map((s) => s.rssKiB)) / 1024;

const trips = await roundTrips({
  kestrix: `() => window.__KESTRIX_INTERNALS__.invoke('greet', { name: 'x' })`,
  bare: `() => window.webkit.messageHandlers.echo.postMessage('x')`,
});
const recording = await transports();
if (typeof recording === 'string') throw new Error(`transport run failed: ${recording}`);
const proxied = await proxyRoundTrips(server.origin);
if (typeof proxied === 'string') throw new Error(`proxy run failed: ${proxied}`);
await server.stop();

console.log(
  `desktop, medians of ${START_RUNS} starts each; ${ROUND_TRIPS} round trips each, timed in batches of ${BATCH}`,
);
console.log(ratioLine('start-up to DOMContentLoaded', startMs('kestrix'), startMs('bare'), 'ms', 1.3, 0));
console.log(ratioLine('resident memory of the process tree', rssMiB('kestrix'), rssMiB('bare'), 'MiB', 1.3, 0));
for (const [label, p] of [['median', 50], ['p99', 99]]) {
  console.log(
    ratioLine(`round trip greet vs bare message, ${label}`, percentile(trips.kestrix, p),
      percentile(trips.bare, p), 'ms', 1.5, 3),
  );
}
// Neighbouring batches share the machine's state of the moment, so their ratio cancels most of
// the drift that moves both medians from run to run.
const paired = median(trips.kestrix.map((ms, i) => ms / trips.bare[i]));
console.log(`${'round trip, median of paired batch ratios'.padEnd(40)} ratio ${fmt(paired, 2)}x (goal <= 1.5x)`);
const scheme = median(recording.scheme);
const message = median(recording.message);
console.log(
  `${'save_recording 240 s answer, by transport'.padEnd(40)} scheme ${fmt(scheme, 0)} ms | message ${fmt(message, 0)} ms` +
    ` (calls above 64 KiB use ${scheme <= message ? 'the scheme' : 'messages — revisit the threshold'})`,
);
const proxyMs = median(proxied.proxy);
const directMs = median(proxied.direct);
console.log(
  `${'proxy_http_request vs page fetch, median'.padEnd(40)} proxy ${fmt(proxyMs, 3)} ms | direct ${fmt(directMs, 3)} ms` +
    ` | ratio ${fmt(proxyMs / directMs, 2)}x (goal <= 1.5x + 1 ms: ${proxyMs <= 1.5 * directMs + 1 ? 'met' : 'missed'})`,
);
