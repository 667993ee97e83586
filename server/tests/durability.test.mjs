// Answers and evaluations the server acknowledged survive the server being killed outright
// mid-flood: each writer has an answer evaluated by the speech service, then submits it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KestrixServer, freePort } from './kestrix_server.mjs';
import { evaluateAnswer, hum, speechToken } from './speech_client.mjs';

async function call(origin, route, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${origin}/pcapi${route}`, { method: 'POST', headers, body: JSON.stringify(body) });
  return response.json();
}

test('answers and evaluations acknowledged before a kill -9 are all there after a restart', async () => {
  const port = await freePort();
  const first = await KestrixServer.start({ port, args: ['--dev-sms'] });
  const login = await call(first.origin, '/pc_user/login', { mobile: '13800138000', password: first.demoPassword });
  const token = login.data.userInfo.token;
  const speech = await speechToken(first.origin);
  const papers = await call(first.origin, '/test_paper/lists', { fast: '2', page: 1, limit: 1 }, token);
  // Each answer is a talk that closes its attempt, so each acknowledgement names a row of its own.
  const answer = { paper_id: String(papers.data.lists[0].id), test_type: 4, fast: '2', usage_time: 1, complete: 1 };
  const pcm = hum();

  const evaluated = []; // the service's addresses of the results it sent
  const acknowledged = new Map(); // answer id → the address it was graded from
  const unanswered = new Set(); // addresses submitted when the crash cut the reply: graded or not
  let flooding = true;
  let sent = 0;
  const writer = async () => {
    while (flooding) {
      const result = await evaluateAnswer(first.origin, speech, { mode: 'freedom', pcm }).then(
        ({ result }) => result,
        () => undefined,
      );
      if (!result) continue;
      evaluated.push(result.audioUrl);
      // A different item id each time, or the server takes it for a repeated submission.
      const unique = { ...answer, test_id: String(++sent), payload: result };
      const reply = await call(first.origin, '/test_paper/recordSubmit', unique, token).catch(() => undefined);
      if (reply?.code === 1) acknowledged.set(reply.data.record_details_id, result.audioUrl);
      else if (!reply) unanswered.add(result.audioUrl);
    }
  };
  const writers = Array.from({ length: 16 }, writer);
  while (acknowledged.size < 150) await new Promise((resolve) => setTimeout(resolve, 20));
  await first.crash();
  flooding = false;
  await Promise.all(writers);

  const again = await KestrixServer.start({ port, args: ['--dev-sms'], dataDir: first.dataDir });
  try {
    const lostAnswers = [];
    for (const [id, graded] of acknowledged) {
      // Naming the graded recording again changes nothing; it is refused for a lost answer.
      const reply = await call(again.origin, '/test_paper/renewRecordDetail', { record_details_id: id, mine_audio: '', zy_audio_url: graded }, token);
      if (reply.code !== 1) lostAnswers.push(id);
    }
    assert.deepEqual(lostAnswers, [], `${lostAnswers.length} of ${acknowledged.size} acknowledged answers were lost`);

    // An evaluation that no answer took yet can still be submitted: the service kept it.
    const graded = new Set(acknowledged.values());
    const lostEvaluations = [];
    for (const address of evaluated.filter((address) => !graded.has(address))) {
      const reply = await call(again.origin, '/test_paper/recordSubmit', { ...answer, test_id: String(++sent), payload: { audioUrl: address } }, token);
      // A submission the crash left unanswered may have been graded; then the evaluation is kept but taken.
      const taken = unanswered.has(address) && reply.msg === '该录音的评测已提交过，不能用于其他作答';
      if (reply.code !== 1 && !taken) lostEvaluations.push(`${address}: ${reply.msg}`);
      const wav = await fetch(new URL(new URL(address).pathname, again.origin));
      if (wav.status !== 200) lostEvaluations.push(`${address}: recording ${wav.status}`);
    }
    assert.deepEqual(lostEvaluations, [], `${lostEvaluations.length} of ${evaluated.length} acknowledged evaluations were lost`);
  } finally {
    again.ownsData = true;
    await again.stop();
  }
});
