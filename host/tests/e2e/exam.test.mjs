// The simulated exam inside the real host, with its mock capture devices: the sound check's
// recording and every item's answer are saved under the application folder and uploaded to
// kestrix-server, and the server going away during item 2 loses no recording and leaves the
// answer given after its restart stored.
//
// Run from the repository root with the rest of the desktop suite: xvfb-run -a node --test host/tests/e2e/
// Needs build/server/kestrix-server; port 18080 must be free.
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { signIn, useApp } from './app_fixture.mjs';
import {
  answerItem,
  click,
  clickTestId,
  enterExam,
  recordingUnderway,
  shownTestId,
  speak,
  textOfElement,
  toastShown,
  pathIs,
} from './exam_driver.mjs';
import { KestrixServer } from '../../../server/tests/kestrix_server.mjs';
import { repoRoot } from './webdriver.mjs';

// The server keeps its data in a folder of the test's own, so that it can stop and start again.
const server = {};
before(async () => {
  server.dataDir = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-exam-server-'));
  server.instance = await KestrixServer.start({ dataDir: server.dataDir });
  server.cloud = JSON.parse(await readFile(path.join(repoRoot, 'server/seed/cloud_account.json'), 'utf8'));
});
after(async () => {
  await server.instance?.stop();
  if (server.dataDir) await rm(server.dataDir, { recursive: true, force: true });
});

/** The recordings under the application folder, by path below it, with their bytes. */
async function recordingsOnDisk(dataRoot) {
  const files = new Map();
  for (const entry of await readdir(dataRoot, { recursive: true, withFileTypes: true })) {
    if (entry.isFile() && entry.name.endsWith('.wav')) {
      const file = path.join(entry.parentPath ?? entry.path, entry.name);
      files.set(path.relative(dataRoot, file), await readFile(file));
    }
  }
  return files;
}

/** The uploaded copy of a recording as the server serves it, or null. */
async function uploadedCopy(relative) {
  const reply = await fetch(`${server.instance.origin}/media/cloud/${server.cloud.bucket}/kestrix/${relative}`);
  return reply.status === 200 ? Buffer.from(await reply.arrayBuffer()) : null;
}

async function recordDetail(session, token) {
  const recordId = await session.execute(`return JSON.parse(localStorage.getItem('examResults') ?? '{}').record_id`);
  assert.ok(recordId, 'the exam kept no record id');
  const reply = await fetch(`${server.instance.origin}/pcapi/test_paper/recordDetail`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', token },
    body: JSON.stringify({ id: recordId, test_type: '0' }),
  }).then((answer) => answer.json());
  assert.equal(reply.code, 1, reply.msg);
  return reply.data.details;
}

describe('the simulated exam in the desktop host', () => {
  const app = useApp({ args: ['--mock-capture-devices'] });

  test('keeps every recording on disk and uploaded, through a server crash during item 2', async () => {
    const { session, harness } = app;
    const user = await signIn(session, server.instance.origin, server.instance.demoPassword);
    await enterExam(session);
    await answerItem(session, '/multi-syllable', /单音节测试提交成功/);

    // Item 2: the server goes away while it records (a server stopped in good order may still
    // answer the evaluation under way); the learner is told and records again once it is back.
    await recordingUnderway(session);
    await server.instance.crash();
    // The engine may hear of the lost connection before the learner finishes.
    const action = await shownTestId(session, 'shell-action', /下一题|重新录音/);
    if ((await textOfElement(session, action)).includes('下一题')) await click(session, action);
    await toastShown(session, /评测错误: /);
    const retry = await shownTestId(session, 'shell-action', /重新录音/);
    server.instance = await KestrixServer.start({ dataDir: server.dataDir });
    await click(session, retry);
    await recordingUnderway(session);
    await speak();
    await clickTestId(session, 'shell-action', /下一题/);
    await pathIs(session, '/read-essay');
    await toastShown(session, /多音节测试提交成功/);

    // Every recording is on disk; each made while the server ran was uploaded byte for byte.
    const recordings = await recordingsOnDisk(harness.dataRoot);
    const listed = [...recordings.keys()].join(', ');
    // Names carry the time to the second: sorted, they are in the order recorded.
    const named = (type) => [...recordings.keys()].filter((name) => path.basename(name).startsWith(`${type}_`)).sort();
    assert.equal(named('test_voice').length, 1, listed);
    assert.equal(named('single_syllable').length, 1, listed);
    assert.equal(named('multi_syllable').length, 2, `the answer cut off by the stop is kept too: ${listed}`);
    const [soundCheck] = named('test_voice');
    const [item1] = named('single_syllable');
    const item2 = named('multi_syllable')[1];
    for (const name of [soundCheck, item1, item2]) {
      assert.match(name, /^\d{8}\/\d{2}-\d{2}\/[a-z_]+_\d{14}_[0-9a-z]{6}\.wav$/);
      assert.ok(recordings.get(name).length > 44, `${name} holds audio`);
      assert.deepEqual(await uploadedCopy(name), recordings.get(name), `${name} uploaded`);
    }

    // The server stored items 1 and 2, each with the address of its uploaded recording.
    const { monosyllable, polysyllabic } = await recordDetail(session, user.token);
    assert.ok(monosyllable.record_details_id, 'item 1 was not stored');
    assert.ok(polysyllabic.record_details_id, 'item 2, answered after the restart, was not stored');
    assert.ok(monosyllable.mine_audio.endsWith(`/kestrix/${item1}`), monosyllable.mine_audio);
    assert.ok(polysyllabic.mine_audio.endsWith(`/kestrix/${item2}`), polysyllabic.mine_audio);
  });
});
