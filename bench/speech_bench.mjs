// The speech-evaluation service of kestrix-server through its real WebSocket: answers of Mandarin
// made by espeak-ng are streamed, and the time from the stop message to the final result is
// measured for answers of 10, 60 and 240 s. Each run's baseline is the evaluator's own time on that
// answer, which the server (started with --report-evaluation-time) puts in the result: both sides
// come from one evaluation in one process, so the ratio is what the socket, the stored recording
// and the messages add. The real-time factor follows. Then 8 learners stream at once, in real time,
// while one more learner's API calls are timed, against the same calls on the quiet server.
//
// Run with `node --experimental-websocket bench/speech_bench.mjs` (Node 20 keeps WebSocket behind
// that flag). Needs build/server/kestrix-server, espeak-ng and sox.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort, KestrixServer } from '../server/tests/kestrix_server.mjs';
import { label, median, percentile, ratioLines, setting, spread } from './figures.mjs';
import { evaluateAnswer, SAMPLE_RATE, speechToken } from '../server/tests/speech_client.mjs';

const run = promisify(execFile);

// Runs per answer length: a short answer is cheap and its few milliseconds move with the machine,
// so it gets more pairs.
const LENGTHS = [
  { seconds: 10, runs: setting('BENCH_REPEATS', 25, 2), goal: 0 },
  { seconds: 60, runs: setting('BENCH_REPEATS', 11, 2), goal: 300 },
  { seconds: 240, runs: setting('BENCH_REPEATS', 7, 2), goal: 0 },
];
const STREAMS = 8;
const STREAM_SECONDS = setting('BENCH_STREAM_SECONDS', 20, 6);

// One sentence and its reference text; longer answers repeat it.
const SENTENCE_PINYIN = 'wo3 men5 mei3 tian1 zao3 shang5 dou1 qu4 gong1 yuan2 pao3 bu4, ';
const SENTENCE_TEXT = '我(wo3)们(men0) 每(mei3)天(tian1) 早(zao3)上(shang0) 都(dou1) 去(qu4) 公(gong1)园(yuan2) 跑(pao3)步(bu4) ';

// PCM of one sentence, and an answer of `seconds` made by repeating it (with its pause).
async function sentencePcm(work) {
  const wav = path.join(work, 'sentence.wav');
  const raw = path.join(work, 'sentence.raw');
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-w', wav, SENTENCE_PINYIN]);
  await run('sox', [wav, '-r', String(SAMPLE_RATE), '-c', '1', '-b', '16', '-e', 'signed-integer', raw, 'pad', '0', '0.4']);
  return readFile(raw);
}

function answerOf(sentence, seconds) {
  const bytes = Math.round(seconds * SAMPLE_RATE) * 2;
  const times = Math.max(1, Math.floor(bytes / sentence.length));
  const pcm = Buffer.alloc(bytes);
  for (let i = 0; i < times; i++) sentence.copy(pcm, i * sentence.length);
  return { pcm, refText: SENTENCE_TEXT.repeat(times) };
}

// Streams one answer through the service; `paceMs` 0 sends as fast as the socket takes it. Answers
// the milliseconds from the stop message to the final result (`waited`) and the result's payload.
function evaluate(origin, token, { pcm, refText }, paceMs = 0) {
  return evaluateAnswer(origin, token, { mode: 'chapter', refText, pcm }, paceMs);
}

async function signIn(server) {
  const response = await fetch(`${server.origin}/pcapi/pc_user/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ mobile: '13800138000', password: server.demoPassword }),
  });
  return (await response.json()).data.userInfo.token;
}

// Latencies of one learner's profile calls, one after another, until `until` resolves.
async function callLatencies(origin, token, until) {
  let running = true;
  until.then(() => (running = false));
  const times = [];
  while (running) {
    const started = performance.now();
    await fetch(`${origin}/pcapi/personal/index`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: '{}',
    }).then((response) => response.arrayBuffer());
    times.push(performance.now() - started);
    await new Promise((wake) => setTimeout(wake, 20));
  }
  return times;
}

const work = await mkdtemp(path.join(tmpdir(), 'kestrix-speech-bench-'));
const server = await KestrixServer.start({ port: await freePort(), args: ['--report-evaluation-time'] });
try {
  const sentence = await sentencePcm(work);
  const token = await speechToken(server.origin);
  console.log(`speech evaluation through the socket, ${LENGTHS.map(({ seconds, runs }) => `${runs} runs of ${seconds} s`).join(', ')} (stop message → final result)`);
  console.log('each run is paired with the evaluator\'s own time in it, as the server reports it');
  for (const { seconds, runs, goal } of LENGTHS) {
    const answer = answerOf(sentence, seconds);
    await evaluate(server.origin, token, answer); // its model reading is made once, before timing
    const times = [];
    const baseline = [];
    for (let i = 0; i < runs; i++) {
      const { waited, result } = await evaluate(server.origin, token, answer);
      times.push(waited);
      baseline.push(result.evaluationMs);
    }
    const rtf = times.map((ms) => ms / 1000 / seconds);
    console.log(ratioLines(`${seconds} s answer`, times, 'evaluator\'s own time in it', baseline, { digits: 1, unit: 'ms' }));
    if (goal) console.log(`${label(`  runs within ${goal} ms`)} ${times.filter((ms) => ms <= goal).length} of ${times.length} (goal: all)`);
    console.log(`${label('  real-time factor')} ${spread(rtf, { digits: 4 })} (goal ≤ 0.05)`);
  }

  const learner = await signIn(server);
  const quiet = await callLatencies(server.origin, learner, new Promise((done) => setTimeout(done, 3000)));
  const streams = Promise.all(
    Array.from({ length: STREAMS }, () => evaluate(server.origin, token, answerOf(sentence, STREAM_SECONDS), 300)),
  );
  const busy = await callLatencies(server.origin, learner, streams);
  const finals = (await streams).map(({ waited }) => waited);
  console.log(`${label(`${STREAMS} learners streaming ${STREAM_SECONDS} s answers`)} final results ${spread(finals, { digits: 0, unit: 'ms' })}`);
  console.log(`${label('API call latency, quiet (baseline)')} median ${median(quiet).toFixed(1)} ms, p99 ${percentile(quiet, 99).toFixed(1)} ms (${quiet.length} calls)`);
  console.log(
    `${label(`API call latency, ${STREAMS} streams`)} median ${median(busy).toFixed(1)} ms, p99 ${percentile(busy, 99).toFixed(1)} ms ` +
      `(${busy.length} calls; p99 ${(percentile(busy, 99) / percentile(quiet, 99)).toFixed(2)}x of quiet; goal p99 < 50 ms)`,
  );
} finally {
  await server.stop();
  await rm(work, { recursive: true, force: true });
}
