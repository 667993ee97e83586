// End-to-end checks of the desktop host against a real kestrix-server on the app's built-in
// address (127.0.0.1:18080): requests through the host's proxy and the self-updater.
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

import { escapeRegex, useApp, VERSION } from './app_fixture.mjs';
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
before(async () => {
  server.instance = await KestrixServer.start();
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
    await waitFor('the home screen', async () => ((await session.textOf('[data-testid="app-version"]')) === `版本 ${VERSION}` ? true : undefined));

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
