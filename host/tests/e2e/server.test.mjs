// End-to-end checks of the desktop host against a real kestrix-server on the app's built-in
// address (127.0.0.1:18080): requests through the host's proxy, a recorded answer saved and
// uploaded to the cloud storage, and the self-updater.
//
// Run from the repository root with the rest of the desktop suite: xvfb-run -a node --test host/tests/e2e/
// Needs build/server/kestrix-server and Debian's minisign; port 18080 must be free.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { escapeRegex, signIn, useApp, VERSION } from './app_fixture.mjs';
import { KestrixServer } from '../../../server/tests/kestrix_server.mjs';
import { kestrixBinary, repoRoot, waitFor } from './webdriver.mjs';

const run = promisify(execFile);
const LINE_START = String.raw`^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}`;

// The package name the host asks for on this machine.
const updatePlatform = `linux-${process.arch === 'x64' ? 'x86_64' : 'aarch64'}`;

// One server for the whole file: every group reaches it through the app's built-in addresses.
// The update groups share one signing key and one release: the same program plus a RELEASE file
// the installed folders do not have.
const server = {};
const release = {};
const seed = async (name) => JSON.parse(await readFile(path.join(repoRoot, 'server/seed', name), 'utf8'));
before(async () => {
  server.instance = await KestrixServer.start();
  server.speechApp = await seed('speech_app.json');
  server.cloud = await seed('cloud_account.json');
  release.root = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-update-'));
  release.publicKey = path.join(release.root, 'update.pub');
  release.secretKey = path.join(release.root, 'update.key');
  await run('minisign', ['-G', '-W', '-p', release.publicKey, '-s', release.secretKey]);
  release.keyLine = (await readFile(release.publicKey, 'utf8')).split('\n')[1];
  release.folder = path.join(release.root, 'release');
  await mkdir(release.folder);
  await run('cp', ['-p', kestrixBinary, path.join(release.folder, 'kestrix')]);
  await writeFile(path.join(release.folder, 'RELEASE'), '2.8.0\n');
  const versionDir = path.join(server.instance.dataDir, 'updates', '2.8.0');
  await mkdir(versionDir, { recursive: true });
  await writeFile(path.join(versionDir, 'notes.txt'), '修复了录音问题');
  release.package = path.join(versionDir, `${updatePlatform}.tar.gz`);
});
after(async () => {
  await server.instance?.stop();
  if (release.root) await rm(release.root, { recursive: true, force: true });
});

// Signs and publishes the release; kestrix-server reads its updates folder on every request.
const publish = () =>
  run(path.join(repoRoot, 'scripts/make-update-package'), [release.folder, release.package, release.secretKey]);

// An installed copy of the app in its own folder (an update replaces the running app's folder),
// trusting the test key; `ctx.installDir` names the folder once the group has started.
async function installedApp(ctx) {
  ctx.installDir = await mkdtemp(path.join(release.root, 'installed-'));
  await run('cp', ['-p', kestrixBinary, path.join(ctx.installDir, 'kestrix')]);
  return { binary: path.join(ctx.installDir, 'kestrix'), env: { KESTRIX_UPDATER_PUBLIC_KEY: release.keyLine } };
}

const countIn = (text, pattern) => text.match(pattern)?.length ?? 0;
const HOST_STARTS = /\[native\] 应用启动 version=/g;
const UI_STARTS = new RegExp(`\\[app\\] 启动 v${escapeRegex(VERSION)} `, 'g');

// The app replaced itself with a second start of the host and of its UI, under the same pid.
async function restartedInPlace(harness, pid) {
  try {
    await waitFor('the app to start again', async () => {
      const log = await harness.newestLog();
      return countIn(log, HOST_STARTS) === 2 && countIn(log, UI_STARTS) === 2 ? true : undefined;
    }, { timeoutMs: 60_000 });
  } catch (error) {
    // What the app got to, for a failure that does not repeat on demand.
    const log = await harness.newestLog();
    error.message +=
      `\nhost starts ${countIn(log, HOST_STARTS)}, UI starts ${countIn(log, UI_STARTS)}` +
      `\n${await harness.diagnostics()}\nlog tail:\n${log.split('\n').slice(-25).join('\n')}`;
    throw error;
  }
  assert.equal(await harness.appPid(), pid, 'restarted in place');
}

describe('requests through the host', () => {
  const app = useApp();

  test('proxy_http_request reaches kestrix-server and writes its http lines', async () => {
    const url = `${server.instance.origin}/pcapi/common/init?version=${VERSION}&platform=1`;
    const answer = await app.session.call('proxy_http_request', {
      url,
      method: 'get',
      headers: { 'Content-Type': 'application/json', platform: '1' },
      body: null,
      timeoutSecs: 30,
    });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.status, 200);
    assert.equal(JSON.parse(answer.value.body).data.versionData.new_version, VERSION);

    const log = await app.harness.newestLog();
    assert.match(log, new RegExp(`\\[INFO\\] \\[http\\] → GET ${escapeRegex(url)}\\n`));
    assert.match(log, new RegExp(`\\[INFO\\] \\[http\\] ← GET ${escapeRegex(url)} status=200 `));
  });

  test('signing in on the login screen goes through the proxy and logs the api pair', async () => {
    const { session, harness } = app;
    const field = (placeholder) => waitFor(placeholder, () => session.find(`input[placeholder="${placeholder}"]`));
    await session.type(await field('请输入用户名'), '13800138000');
    await session.type(await field('请输入密码'), server.instance.demoPassword);
    await session.click(await session.find('button.submit'));
    await waitFor('the home screen', () => session.find('.main-layout .exam-rules'));

    const lines = (await harness.newestLog()).split('\n');
    const url = `${server.instance.origin}/pcapi/pc_user/login`;
    // The UI's pair shares one sequence number: "#N POST /pc_user/login →" … "#N POST … ← status=200".
    const request = lines.find((line) => /\[INFO\] \[api\] .*\/pc_user\/login → /.test(line));
    assert.ok(request, 'the api request line');
    assert.doesNotMatch(request, new RegExp(escapeRegex(server.instance.demoPassword)), 'the password is masked');
    const tag = /\[api\] (.*\/pc_user\/login) → /.exec(request)[1];
    const response = lines.find((line) => line.includes(`[api] ${tag} ← status=200 `));
    assert.ok(response, `the api response line of ${tag}`);
    assert.match(response, / code=1 /);
    // The host carried it: its own lines for the same address sit between the UI's pair.
    const between = lines.slice(lines.indexOf(request), lines.indexOf(response));
    assert.ok(between.some((line) => new RegExp(`${LINE_START} \\[INFO\\] \\[http\\] → POST ${escapeRegex(url)}$`).test(line)));
    assert.ok(between.some((line) => line.includes(`[http] ← POST ${url} status=200 `)));
  });
});

// Records about two seconds through the page's engine against the built-in speech service, keeps
// every piece it hands out, wraps them in a WAV file and saves and uploads that through the bridge.
// Settles to {ok, ...} or {ok: false, error} so that a failure comes back as data.
const RECORD_SAVE_AND_UPLOAD = `
  const [app, cloud, done] = arguments;
  const invoke = window.__KESTRIX_INTERNALS__.invoke;
  const pieces = [];
  let settle;
  const finished = new Promise((resolve) => { settle = resolve; });
  const engine = window.ZyEngine({
    domain: 'http://127.0.0.1:18080',
    appId: app.appId,
    appSecret: app.appSecret,
    deviceId: '',
    groupId: '',
    log: false,
    coreType: { langType: 'zh-cmn-Hans-CN', sampleRate: 16000, format: 'pcm', scale: 100 },
    params: { mode: '', refText: '' },
    recorderBlob: (piece) => pieces.push(piece),
    engineBackResultDone: () => settle({ done: true }),
    engineBackResultError: (status, text) => settle({ done: false, why: status + ' ' + text }),
    micForbidCallback: (reason) => settle({ done: false, why: 'microphone: ' + reason }),
  });
  (async () => {
    engine.startRecord({ mode: 'chapter', refText: '你(ni3)好(hao3) ' });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    engine.stopRecord();
    const ended = await finished;
    engine.destroyEngine();
    if (!ended.done) throw new Error('the engine did not finish: ' + ended.why);

    // The canonical 44-byte header of 16 kHz 16-bit mono PCM before the pieces.
    const pcm = new Uint8Array(await new Blob(pieces).arrayBuffer());
    const wav = new Uint8Array(44 + pcm.length);
    const view = new DataView(wav.buffer);
    const ascii = (at, text) => [...text].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
    ascii(0, 'RIFF'); view.setUint32(4, 36 + pcm.length, true); ascii(8, 'WAVE');
    ascii(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
    view.setUint32(24, 16000, true); view.setUint32(28, 32000, true); view.setUint16(32, 2, true);
    view.setUint16(34, 16, true); ascii(36, 'data'); view.setUint32(40, pcm.length, true);
    wav.set(pcm, 44);

    const saved = await invoke('save_recording', {
      fileName: '20250314090501_k3j9ab', data: Array.from(wav), recordingType: 'read_essay' });
    // No uploadHost: the host's built-in endpoint is used.
    const uploaded = await invoke('upload_single_file_to_qiniu', {
      filePath: saved.filePath, accessKey: cloud.accessKey, secretKey: cloud.secretKey,
      bucket: cloud.bucket, uploadHost: null, keyPrefix: 'kestrix' });
    let text = '';
    for (const byte of wav) text += String.fromCharCode(byte);
    // Key order as the page got it (WebDriver does not keep it on the way back).
    return { ok: true, pieces: pieces.length, wav: btoa(text), saved, uploaded, order: Object.keys(uploaded) };
  })().then(done, (error) => done({ ok: false, error: String(error && error.message || error) }));
`;

describe('an answer recorded in the desktop host', () => {
  const app = useApp({ args: ['--mock-capture-devices'] });

  test('is saved under the application folder, uploaded and served back byte for byte', async () => {
    const { session, harness } = app;
    await session.setScriptTimeout(60_000);
    const answer = await session.executeAsync(RECORD_SAVE_AND_UPLOAD, [server.speechApp, server.cloud]);
    assert.equal(answer.ok, true, answer.error);
    assert.ok(answer.pieces >= 3, `only ${answer.pieces} pieces were recorded`);
    const wav = Buffer.from(answer.wav, 'base64');

    const { saved, uploaded } = answer;
    const relative = path.relative(harness.dataRoot, saved.filePath);
    assert.match(relative, /^\d{8}\/\d{2}-\d{2}\/read_essay_20250314090501_k3j9ab\.wav$/);
    assert.deepEqual(await readFile(saved.filePath), wav, 'the file on disk holds what the page sent');

    assert.deepEqual(answer.order, ['localPath', 'remoteKey', 'size', 'hash', 'uploadHost']);
    assert.equal(uploaded.localPath, saved.filePath);
    assert.equal(uploaded.remoteKey, `kestrix/${relative}`);
    assert.equal(uploaded.size, wav.length);
    assert.equal(typeof uploaded.hash, 'string');
    assert.equal(uploaded.uploadHost, `${server.instance.origin}/cloud/upload`);

    const served = await fetch(`${server.instance.origin}/media/cloud/${server.cloud.bucket}/${uploaded.remoteKey}`);
    assert.equal(served.status, 200);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), wav);

    const log = await harness.newestLog();
    const file = escapeRegex(saved.filePath);
    assert.match(
      log,
      new RegExp(`\\[INFO\\] \\[upload\\] → 上传文件 ${file} \\(${wav.length}B\\) key=${escapeRegex(uploaded.remoteKey)} host=${escapeRegex(uploaded.uploadHost)}\\n`),
    );
    assert.match(log, new RegExp(`\\[INFO\\] \\[upload\\] ← 上传成功 ${file} -> key=${escapeRegex(uploaded.remoteKey)} ${wav.length}B \\d+ms\\n`));
    assert.ok(!log.includes(server.cloud.secretKey), 'the secret key is not logged');
    assert.ok(!log.includes(server.cloud.accessKey), 'the access key is not logged');
  });
});

// Before the update groups: once they publish a newer release, a starting app is offered it.
describe('a problem report from the settings screen', () => {
  const app = useApp();

  test("goes out with today's log and appears under 我的反馈", async () => {
    const { session } = app;
    await signIn(session, server.instance.origin, server.instance.demoPassword);
    // Enough of today's log that the report's request is carried over the scheme, where the
    // page's fetch sees its body.
    const marker = `反馈日志标记 ${Date.now()}`;
    for (let i = 0; i < 90; i++) {
      await session.call('write_client_log', { level: 'INFO', module: 'e2e', message: `${marker} ${i} ${'x'.repeat(1000)}` });
    }
    await session.navigate('app://localhost/setting?tab=feedback');
    const field = 'textarea[data-testid="feedback-content"], [data-testid="feedback-content"] textarea';
    // The tab is chosen once the environment and devices are read.
    await waitFor('the feedback form', () =>
      session.execute(`return document.querySelector(arguments[0])?.offsetParent ? true : undefined`, [field]),
    );
    await session.execute(
      `window.__e2eSent = [];
       const original = window.fetch;
       window.fetch = (url, init) => {
         if (typeof init?.body === 'string' && init.body.includes('/feedback/submit')) window.__e2eSent.push(init.body);
         return original(url, init);
       };`,
    );
    const description = `桌面端反馈 ${Date.now()}`;
    // Typed as the learner's input event would deliver it, once the pane is in place.
    await waitFor('the description typed', () =>
      session.execute(
        `const area = document.querySelector(arguments[0]);
         if (!area) return undefined;
         area.value = arguments[1];
         area.dispatchEvent(new Event('input', { bubbles: true }));
         return true;`,
        [field, description],
      ),
    );
    const submit = await session.execute(
      `return [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === '提交反馈') ? true : undefined`,
    );
    assert.equal(submit, true);
    await session.execute(`[...document.querySelectorAll('button')].find((button) => button.textContent.trim() === '提交反馈').click()`);

    await waitFor('the report under 我的反馈', () =>
      session.execute(
        `return [...document.querySelectorAll('[data-testid="feedback-report"]')].some((card) => card.textContent.includes(arguments[0])) || undefined`,
        [description],
      ),
    );
    const sent = await session.execute('return window.__e2eSent');
    assert.equal(sent.length, 1, 'one report was sent through the host');
    const request = JSON.parse(sent[0]);
    const body = JSON.parse(request.args?.body ?? request.body);
    assert.equal(body.content, description);
    assert.ok(body.log.includes(`${marker} 89 `), "today's newest lines are attached");
    assert.ok(Buffer.byteLength(body.log) <= 262144, 'at most 262144 bytes of log');
  });
});

describe('self-update through the bridge', () => {
  const files = {};
  const app = useApp(() => installedApp(files));

  // Check and download-and-install as the UI's update check calls them, with the events it sees.
  const checkAndInstall = () =>
    app.session.executeAsync(
      `const done = arguments[0];
       const updater = window.__KESTRIX__.updater;
       const events = [];
       updater.check()
         .then((update) => update && updater.downloadAndInstall((event) => events.push(event)).then(() => update))
         .then((update) => done({ ok: true, update, events }), (error) => done({ ok: false, error, events }));`,
    );
  const installSiblings = async () => (await readdir(path.dirname(files.installDir))).sort();

  test('a package whose bytes do not match its signature is refused and nothing changes', async () => {
    await app.session.setScriptTimeout(120_000);
    await publish();
    const bytes = await readFile(release.package);
    bytes[bytes.length >> 1] ^= 0x01;
    await writeFile(release.package, bytes);
    const siblings = await installSiblings();

    const outcome = await checkAndInstall();
    assert.equal(outcome.ok, false, JSON.stringify(outcome));
    assert.match(outcome.error, /^更新包未通过签名校验，已拒绝安装: /);
    assert.deepEqual(await readdir(files.installDir), ['kestrix']);
    assert.deepEqual(await installSiblings(), siblings, 'no staging folder is left behind');
  });

  test('a signed package is downloaded with progress, installed, and the app restarts into it', async () => {
    const { session, harness } = app;
    await publish();
    const size = (await readFile(release.package)).length;
    const siblings = await installSiblings();

    const outcome = await checkAndInstall();
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.equal(outcome.update.version, '2.8.0');
    const { events } = outcome;
    assert.deepEqual(events[0], { event: 'Started', data: { contentLength: size } });
    assert.deepEqual(events.at(-1), { event: 'Finished' });
    const progress = events.slice(1, -1);
    assert.ok(progress.length > 0 && progress.every((event) => event.event === 'Progress'));
    assert.equal(progress.reduce((sum, event) => sum + event.data.chunkLength, 0), size);

    assert.deepEqual((await readdir(files.installDir)).sort(), ['RELEASE', 'kestrix']);
    assert.deepEqual(await installSiblings(), siblings, 'the previous version is not kept');

    // What the UI does next. The process replaces itself, which may cut off the script's answer.
    const pid = await harness.appPid();
    await session
      .execute(`window.__KESTRIX_INTERNALS__.invoke('plugin:process|restart', {}); return true;`)
      .catch(() => {});
    await restartedInPlace(harness, pid);
  });
});

describe('the update check offers a published version', () => {
  const files = {};
  const app = useApp(async () => {
    await publish();
    return installedApp(files);
  });

  test('accepting the dialog installs the update and restarts the app', async () => {
    const { session, harness } = app;
    // The check runs shortly after start-up and finds 2.8.0 announced by /common/init.
    await waitFor('the update dialog', async () =>
      (await session.textOf('.el-message-box__title')) === '发现新版本' ? true : undefined,
    );
    assert.equal(await session.textOf('.el-message-box__message'), '检测到新版本 v2.8.0。\n\n修复了录音问题');
    const pid = await harness.appPid();
    await session.click(await session.find('.el-message-box__btns .el-button--primary'));

    await restartedInPlace(harness, pid);
    assert.deepEqual((await readdir(files.installDir)).sort(), ['RELEASE', 'kestrix']);
  });
});
