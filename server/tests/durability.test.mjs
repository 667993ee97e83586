// An answer the server acknowledged survives the server being killed outright mid-flood.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KestrixServer, freePort } from './kestrix_server.mjs';

async function call(origin, route, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${origin}/pcapi${route}`, { method: 'POST', headers, body: JSON.stringify(body) });
  return response.json();
}

test('answers acknowledged before a kill -9 are all there after a restart', async () => {
  const port = await freePort();
  const first = await KestrixServer.start({ port, args: ['--dev-sms'] });
  const login = await call(first.origin, '/pc_user/login', { mobile: '13800138000', password: first.demoPassword });
  const token = login.data.userInfo.token;
  const papers = await call(first.origin, '/test_paper/lists', { fast: '2', page: 1, limit: 1 }, token);
  const answer = {
    paper_id: String(papers.data.lists[0].id), test_type: 1, fast: '2', usage_time: 60,
    // Each answer closes its attempt, so each acknowledgement names a row of its own.
    complete: 1,
    payload: { words: [[{ text: '八', pinyin: 'bā', confidence_level: 1 }]] },
  };

  const acknowledged = [];
  let flooding = true;
  let sent = 0;
  const writer = async () => {
    while (flooding) {
      // A different item id each time, or the server takes it for a repeated submission.
      const unique = { ...answer, test_id: String(++sent) };
      const reply = await call(first.origin, '/test_paper/recordSubmit', unique, token).catch(() => undefined);
      if (reply?.code === 1) acknowledged.push(reply.data.record_details_id);
    }
  };
  const writers = Array.from({ length: 16 }, writer);
  while (acknowledged.length < 300) await new Promise((resolve) => setTimeout(resolve, 20));
  await first.crash();
  flooding = false;
  await Promise.all(writers);

  const again = await KestrixServer.start({ port, args: ['--dev-sms'], dataDir: first.dataDir });
  try {
    const missing = [];
    for (const id of acknowledged) {
      // Touching an answer without new addresses changes nothing; it is refused for a lost one.
      const reply = await call(again.origin, '/test_paper/renewRecordDetail', { record_details_id: id, mine_audio: '', zy_audio_url: '' }, token);
      if (reply.code !== 1) missing.push(id);
    }
    assert.equal(new Set(acknowledged).size, acknowledged.length, 'every acknowledgement names its own answer');
    assert.deepEqual(missing, [], `${missing.length} of ${acknowledged.length} acknowledged answers were lost`);
  } finally {
    again.ownsData = true;
    await again.stop();
  }
});
