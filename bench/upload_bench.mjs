// A 240-second answer (7,680,044 bytes) kept by the desktop host as the UI keeps it: the page's
// save_recording call and upload_single_file_to_qiniu to kestrix-server's upload endpoint, timed in
// the page from the first call to the second promise resolved. The baseline is a plain
// `curl -F` upload of the same file to the same endpoint, timed as a whole process; the two take
// turns run by run so that a noisy machine's drift touches both alike. Prints each side's spread
// and that of the run-by-run ratios.
// Run under a display: xvfb-run -a node bench/upload_bench.mjs
import { execFile } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { KestrixServer } from '../server/tests/kestrix_server.mjs';
import { Harness } from '../host/tests/e2e/webdriver.mjs';
import { label, ratioLines, setting, spread } from './figures.mjs';
import { holdStill } from './still_page.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = setting('BENCH_UPLOAD_RUNS', 9, 3);
const ANSWER_BYTES = 7_680_044; // 240 s of 16 kHz 16-bit mono plus the WAV header

const cloud = JSON.parse(await readFile(path.join(repoRoot, 'server/seed/cloud_account.json'), 'utf8'));

const urlSafe = (buffer) => buffer.toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
// The storage service's upload token, as the host builds it.
function uploadToken() {
  const policy = urlSafe(
    Buffer.from(JSON.stringify({ deadline: Math.floor(Date.now() / 1000) + 3600, scope: cloud.bucket })),
  );
  const signature = urlSafe(createHmac('sha1', cloud.secretKey).update(policy).digest());
  return `${cloud.accessKey}:${signature}:${policy}`;
}


const server = await KestrixServer.start();
const endpoint = `${server.origin}/cloud/upload`;
const harness = await Harness.start();
try {
  const session = await harness.newSession();
  await session.setScriptTimeout(300_000);
  await holdStill(session);
  // The answer's bytes as the UI hands them over: one array of numbers, made before timing.
  const prepared = await session.executeAsync(
    `const [size, done] = arguments;
     window.benchAnswer = Uint8Array.from({ length: size }, (_, i) => (i * 7919) & 255);
     done(true);`,
    [ANSWER_BYTES],
  );
  if (prepared !== true) throw new Error(`preparing the answer failed: ${prepared}`);

  const hostRun = (index) =>
    session.executeAsync(
      `const [index, endpoint, cloud, done] = arguments;
       const invoke = window.__KESTRIX_INTERNALS__.invoke;
       (async () => {
         const start = performance.now();
         const saved = await invoke('save_recording',
           { fileName: 'bench' + index, data: window.benchAnswer, recordingType: 'topic_speaking' });
         const saveMs = performance.now() - start;
         const uploaded = await invoke('upload_single_file_to_qiniu', {
           filePath: saved.filePath, accessKey: cloud.accessKey, secretKey: cloud.secretKey,
           bucket: cloud.bucket, uploadHost: endpoint, keyPrefix: 'kestrix' });
         const totalMs = performance.now() - start;
         done({ totalMs, saveMs, uploadMs: totalMs - saveMs, filePath: saved.filePath, size: uploaded.size });
       })().catch((error) => done({ error: String(error) }));`,
      [index, endpoint, cloud],
    );

  // curl would otherwise wait a second for a "100 Continue" the server never sends; the host
  // does not ask for one either.
  const curlRun = async (file, index) => {
    const start = performance.now();
    const { stdout } = await run('curl', [
      '-sS', '--fail', '-H', 'Expect:', '-F', `token=${uploadToken()}`, '-F', `key=kestrix/bench/curl-${index}.wav`,
      '-F', `file=@${file}`, endpoint,
    ]);
    const ms = performance.now() - start;
    if (!JSON.parse(stdout).hash) throw new Error(`curl upload answered ${stdout}`);
    return ms;
  };

  const samples = { total: [], save: [], upload: [], curl: [] };
  for (let index = 0; index <= RUNS; index++) {
    const host = await hostRun(index);
    if (host.error) throw new Error(`host run failed: ${host.error}`);
    if (host.size !== ANSWER_BYTES) throw new Error(`uploaded ${host.size} bytes`);
    const curlMs = await curlRun(host.filePath, index);
    if (index === 0) continue; // warm-up
    samples.total.push(host.totalMs);
    samples.save.push(host.saveMs);
    samples.upload.push(host.uploadMs);
    samples.curl.push(curlMs);
  }

  console.log(`upload of a 240 s answer (${ANSWER_BYTES} bytes) to kestrix-server, ${RUNS} runs each after a warm-up, in turn with curl`);
  console.log(ratioLines('host: save_recording + upload', samples.total, 'curl -F of the same file', samples.curl, { digits: 0, unit: 'ms', goal: '<= 1.5x' }));
  console.log(`${label('  of which save_recording')} ${spread(samples.save, { digits: 0, unit: 'ms' })}`);
  console.log(`${label('  of which upload')} ${spread(samples.upload, { digits: 0, unit: 'ms' })}`);
  console.log(ratioLines('upload alone', samples.upload, 'curl -F of the same file', samples.curl, { digits: 0, unit: 'ms' }));
} finally {
  await harness.stop();
  await server.stop();
}
