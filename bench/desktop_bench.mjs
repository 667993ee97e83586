// Desktop figures of the real host, each against a baseline measured in this run: start-up to
// DOMContentLoaded and memory of the process tree against a bare WebKitGTK window showing the same
// UI, and the bridge's round trip against a bare script message in the same window. Also times
// both bridge transports on a 240-second recording. Run under a display:
// xvfb-run -a node bench/desktop_bench.mjs
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { KestrixServer } from '../server/tests/kestrix_server.mjs';
import { Harness, kestrixBinary, waitFor } from '../host/tests/e2e/webdriver.mjs';
import { label, median, pairedRatios, ratioLines, setting, spread } from './figures.mjs';
import { treeRssKiB } from './process_tree.mjs';
import { holdStill } from './still_page.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const bareWindow = path.join(repoRoot, 'build/bench/bare_window');
const uiDist = path.join(repoRoot, 'ui/dist');
const START_RUNS = setting('BENCH_START_RUNS', 7, 2);
const ROUND_TRIPS = setting('BENCH_ROUND_TRIPS', 25000, 5000);
// The round trips are reported as this many repeats, each the median of its share of batches.
const REPEATS = setting('BENCH_REPEATS', 5, 2);
// The page clock ticks in whole milliseconds, so calls are timed in batches of about 50 ms and each
// batch gives its per-call mean to within a few per cent.
const BATCH = 500;
const PROXY_BATCH = 20;
// The UI's own start-up work (the update check 1.5 s after mount) is over before timing starts.
const SETTLE_MS = 3000;

const apps = {
  kestrix: { binary: kestrixBinary, args: [] },
  bare: { binary: bareWindow, args: [uiDist] },
};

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

// Both calls take turns batch by batch in the one window (the host answers a bare "echo" message
// when driven), so that they share its processes and the machine's state of the moment.
async function roundTrips(scripts) {
  return withApp(apps.kestrix, async (harness) => {
    const session = await harness.newSession();
    const samples = Object.fromEntries(Object.keys(scripts).map((name) => [name, []]));
    const batch = (name, count) =>
      session.executeAsync(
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
    await holdStill(session);
    for (const name of Object.keys(scripts)) await batch(name, 200); // warm-up
    for (let done = 0; done < ROUND_TRIPS; done += BATCH) {
      for (const name of Object.keys(scripts)) {
        const perCall = await batch(name, BATCH);
        if (typeof perCall !== 'number') throw new Error(`${name} round trip failed: ${perCall}`);
        samples[name].push(perCall);
      }
    }
    return samples;
  });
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
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    await holdStill(session);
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
      [url, setting('BENCH_PROXY_CALLS', 4000, 400), PROXY_BATCH],
    );
  });
}

// Batch figures of one side cut into REPEATS consecutive groups, each group's median.
const repeats = (batches) => {
  const size = Math.ceil(batches.length / REPEATS);
  return Array.from({ length: REPEATS }, (_, r) => batches.slice(r * size, (r + 1) * size)).filter((g) => g.length);
};

// Neighbouring batches share the machine's state of the moment: each repeat's figure is the
// median of its batches, and its ratio the median of its batch-by-batch ratios.
function batchRatioLines(name, measured, baselineName, baseline, goal) {
  return [
    `${label(name)} ${spread(repeats(measured).map(median), { digits: 3, unit: 'ms' })}`,
    `${label(`  baseline: ${baselineName}`)} ${spread(repeats(baseline).map(median), { digits: 3, unit: 'ms' })}`,
    `${label('  ratio, batch by batch')} ${spread(repeats(pairedRatios(measured, baseline)).map(median), { digits: 2, unit: 'x' })}${goal ? ` (goal ${goal})` : ''}`,
  ].join('\n');
}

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
  greet: `() => window.__KESTRIX_INTERNALS__.invoke('greet', { name: 'x' })`,
  echo: `() => window.webkit.messageHandlers.echo.postMessage('x')`,
});
const recording = await transports();
if (typeof recording === 'string') throw new Error(`transport run failed: ${recording}`);
const proxied = await proxyRoundTrips(server.origin);
if (typeof proxied === 'string') throw new Error(`proxy run failed: ${proxied}`);
await server.stop();

console.log(`desktop: ${START_RUNS} starts of each window, in turn; ${ROUND_TRIPS} round trips of each call in one window in batches of ${BATCH}, in turn, as ${REPEATS} repeats`);
console.log(ratioLines('start-up to DOMContentLoaded, kestrix', start.kestrix.map((s) => s.ms), 'bare WebKitGTK window', start.bare.map((s) => s.ms), { digits: 0, unit: 'ms', goal: '<= 1.3x' }));
console.log(ratioLines('resident memory of the process tree', start.kestrix.map((s) => s.rssKiB / 1024), 'bare WebKitGTK window', start.bare.map((s) => s.rssKiB / 1024), { digits: 0, unit: 'MiB', goal: '<= 1.3x' }));
console.log(batchRatioLines('round trip: greet through the bridge', trips.greet, 'bare script message, same window', trips.echo, '<= 1.5x'));
console.log(`${label('save_recording 240 s answer, scheme')} ${spread(recording.scheme, { digits: 0, unit: 'ms' })}`);
console.log(`${label('  by script messages')} ${spread(recording.message, { digits: 0, unit: 'ms' })}` +
  ` (calls above 64 KiB use ${median(recording.scheme) <= median(recording.message) ? 'the scheme' : 'messages — revisit the threshold'})`);
const proxyMs = median(proxied.proxy);
const directMs = median(proxied.direct);
console.log(batchRatioLines('proxy_http_request, per call', proxied.proxy, 'page fetch', proxied.direct));
console.log(`${label('  goal <= 1.5x + 1 ms')} ${proxyMs <= 1.5 * directMs + 1 ? 'met' : 'missed'}`);
