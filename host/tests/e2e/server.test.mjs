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

import { useApp, VERSION } from './app_fixture.mjs';
import { KestrixServer } from './kestrix_server.mjs';
import { kestrixBinary, repoRoot, waitFor } from './webdriver.mjs';

const run = promisify(execFile);
const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const LINE_START = String.raw`^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}`;

// One server for the whole file: both groups reach it through the app's built-in addresses.
const server = {};
before(async () => {
  server.instance = await KestrixServer.start();
});
after(async () => {
  await server.instance?.stop();
});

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

// The package name the host asks for on this machine.
const updatePlatform = `linux-${process.arch === 'x64' ? 'x86_64' : 'aarch64'}`;

describe('self-update from kestrix-server', () => {
  const files = {};
  // The app runs from its own install folder, because an update replaces the running app's folder.
  const app = useApp(async () => {
    files.root = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-update-'));
    files.installDir = path.join(files.root, 'installed');
    await mkdir(files.installDir);
    await run('cp', ['-p', kestrixBinary, path.join(files.installDir, 'kestrix')]);

    files.publicKey = path.join(files.root, 'update.pub');
    files.secretKey = path.join(files.root, 'update.key');
    await run('minisign', ['-G', '-W', '-p', files.publicKey, '-s', files.secretKey]);
    const keyLine = (await readFile(files.publicKey, 'utf8')).split('\n')[1];

    // The new release: the same program plus a file the old folder does not have.
    files.release = path.join(files.root, 'release');
    await mkdir(files.release);
    await run('cp', ['-p', kestrixBinary, path.join(files.release, 'kestrix')]);
    await writeFile(path.join(files.release, 'RELEASE'), '2.8.0\n');
    files.versionDir = path.join(server.instance.dataDir, 'updates', '2.8.0');
    files.package = path.join(files.versionDir, `${updatePlatform}.tar.gz`);
    await mkdir(files.versionDir, { recursive: true });

    return { binary: path.join(files.installDir, 'kestrix'), env: { KESTRIX_UPDATER_PUBLIC_KEY: keyLine } };
  });
  after(async () => {
    if (files.root) await rm(files.root, { recursive: true, force: true });
  });

  const publish = () =>
    run(path.join(repoRoot, 'scripts/make-update-package'), [files.release, files.package, files.secretKey]);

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

  test('a package whose bytes do not match its signature is refused and nothing changes', async () => {
    await app.session.setScriptTimeout(120_000);
    await publish();
    const bytes = await readFile(files.package);
    bytes[bytes.length >> 1] ^= 0x01;
    await writeFile(files.package, bytes);

    const outcome = await checkAndInstall();
    assert.equal(outcome.ok, false, JSON.stringify(outcome));
    assert.match(outcome.error, /^更新包未通过签名校验，已拒绝安装: /);
    assert.deepEqual(await readdir(files.installDir), ['kestrix']);
    assert.deepEqual((await readdir(files.root)).sort(), ['installed', 'release', 'update.key', 'update.pub']);
  });

  test('a signed package is downloaded with progress, installed, and the app restarts into it', async () => {
    const { session, harness } = app;
    await publish();
    const size = (await readFile(files.package)).length;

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
    assert.deepEqual((await readdir(files.root)).sort(), ['installed', 'release', 'update.key', 'update.pub']);

    const pid = await harness.appPid();
    const starts = () => harness.newestLog().then((log) => log.match(/\[native\] 应用启动 version=/g)?.length ?? 0);
    assert.equal(await starts(), 1);
    // What the UI does next. The process replaces itself, which may cut off the script's answer.
    await session
      .execute(`window.__KESTRIX_INTERNALS__.invoke('plugin:process|restart', {}); return true;`)
      .catch(() => {});
    await waitFor('the restarted app to start', async () => ((await starts()) === 2 ? true : undefined), {
      timeoutMs: 60_000,
    });
    assert.equal(await harness.appPid(), pid, 'restarted in place');
    await waitFor('the restarted UI to log its start line', async () => {
      const log = await harness.newestLog();
      return (log.match(new RegExp(`\\[app\\] 启动 v${escapeRegex(VERSION)} `, 'g'))?.length ?? 0) === 2 ? true : undefined;
    });
  });
});
