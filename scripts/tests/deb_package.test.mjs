// The Debian package as a learner gets it. scripts/package builds it from the install tree and
// lintian passes it; unpacked into a throw-away root (dpkg-deb -x) its desktop entry validates and
// its launcher opens the window against the kestrix-server of the same tree; the update package
// made with it holds exactly the .deb's application folder; and the unpacked app is offered an
// update packed from a newer install tree, installs it and restarts into it.
//
// Needs the programs built (scripts/build --product), a display (xvfb-run -a), WebKitWebDriver,
// lintian, minisign, desktop-file-utils, and port 18080 free (the host's built-in server address),
// so never beside the desktop end-to-end tests: flock /tmp/kestrix-desktop-e2e.lock around both.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { escapeRegex, VERSION } from '../../host/tests/e2e/app_fixture.mjs';
import { Harness } from '../../host/tests/e2e/webdriver.mjs';
import { BUILT_IN_PORT, KestrixServer } from '../../server/tests/kestrix_server.mjs';
import {
  answers,
  APP_DIR,
  APP_ID,
  commandLine,
  install,
  isAlive,
  repoRoot,
  requireBuiltPrograms,
  run,
  waitFor,
} from './install_support.mjs';

const machine = process.arch === 'x64' ? 'x86_64' : 'aarch64';
const HOST_STARTS = /\[native\] 应用启动 version=/g;
const UI_STARTS = new RegExp(`\\[app\\] 启动 v${escapeRegex(VERSION)} `, 'g');
const countIn = (text, pattern) => text.match(pattern)?.length ?? 0;

let scratch;
const pkg = {}; // the .deb, its update package, the key, the unpacked root

before(async () => {
  await requireBuiltPrograms();
  if (!process.env.DISPLAY) throw new Error('no display: run the tests under xvfb-run -a');
  scratch = await mkdtemp(path.join(tmpdir(), 'kestrix-deb-'));
  pkg.publicKey = path.join(scratch, 'update.pub');
  pkg.secretKey = path.join(scratch, 'update.key');
  await run('minisign', ['-G', '-W', '-p', pkg.publicKey, '-s', pkg.secretKey]);
  pkg.keyLine = (await readFile(pkg.publicKey, 'utf8')).split('\n')[1];
});
after(() => rm(scratch, { recursive: true, force: true }));

// Path → SHA-256 of every file below a folder, links as "-> target".
async function contents(folder) {
  const out = {};
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    const relative = path.relative(folder, full);
    if (entry.isSymbolicLink()) out[relative] = `-> ${await readlink(full)}`;
    else if (entry.isFile()) out[relative] = createHash('sha256').update(await readFile(full)).digest('hex');
  }
  return out;
}

async function unpackTar(archive, into) {
  await mkdir(into, { recursive: true });
  await run('tar', ['-xzf', archive, '-C', into]);
  return into;
}

async function newestLog(home) {
  const logs = path.join(home, '.local/share/kestrix/logs');
  const names = (await readdir(logs).catch(() => [])).filter((name) => name.endsWith('.log')).sort();
  return names.length ? readFile(path.join(logs, names.at(-1)), 'utf8') : '';
}

describe('the Debian package', () => {
  test('scripts/package builds it from the install tree, lintian passes it, and it depends on what the programs need', async () => {
    const out = path.join(scratch, 'package');
    const { stdout, stderr } = await run(
      path.join(repoRoot, 'scripts/package'),
      ['--no-build', '--out', out, '--update-key', pkg.secretKey],
      { cwd: repoRoot, maxBuffer: 16 << 20 },
    );
    const [deb] = stdout.split('\n');
    assert.equal(deb, path.join(out, `kestrix_${VERSION}_${(await run('dpkg', ['--print-architecture'])).stdout.trim()}.deb`));
    pkg.deb = deb;
    pkg.update = path.join(out, `linux-${machine}.tar.gz`);
    // scripts/package fails on a lintian error; none is printed either.
    const tags = `${stdout}\n${stderr}`.split('\n').filter((line) => /^[EWIPX]: kestrix/.test(line));
    assert.deepEqual(tags.filter((line) => line.startsWith('E:')), []);

    const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
    assert.equal(await field('Package'), 'kestrix');
    assert.equal(await field('Version'), VERSION);
    assert.equal(await field('Section'), 'education');
    const depends = (await field('Depends')).split(/,\s*/).map((item) => item.split(' ')[0]);
    for (const needed of [
      'libwebkit2gtk-4.1-0',
      'libgtk-3-0',
      'libcurl4',
      'libssl3',
      'libsqlite3-0',
      'libarchive13',
      'libespeak-ng1',
      'libfftw3-single3',
      'libsamplerate0',
      'libqrencode4',
      'fonts-noto-cjk',
      'fonts-noto-color-emoji',
    ]) {
      assert.ok(depends.includes(needed), `Depends names ${needed}: ${depends.join(', ')}`);
    }
  });

  test('the update package made with it holds exactly its application folder', async () => {
    await run('minisign', ['-Vm', pkg.update, '-p', pkg.publicKey]);
    pkg.root = path.join(scratch, 'root');
    await run('dpkg-deb', ['-x', pkg.deb, pkg.root]);
    const update = await unpackTar(pkg.update, path.join(scratch, 'update-contents'));
    assert.deepEqual(await contents(update), await contents(path.join(pkg.root, 'usr', APP_DIR)));
  });

  test('unpacked into a throw-away root, its desktop entry validates and the launcher opens the window against the server of the same tree', async () => {
    const root = pkg.root;
    await run('desktop-file-validate', [path.join(root, `usr/share/applications/${APP_ID}.desktop`)]);
    assert.equal(await answers(BUILT_IN_PORT), false, `port ${BUILT_IN_PORT} must be free (a local scripts/run?)`);

    const home = path.join(scratch, 'home');
    const runtime = path.join(scratch, 'run');
    await mkdir(home);
    await mkdir(runtime, { mode: 0o700 });
    const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime };
    for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'KESTRIX_SEED_DIR']) {
      delete env[name];
    }
    const launcher = spawn(path.join(root, 'usr/bin/kestrix'), [], { env, stdio: 'ignore' });
    const exited = new Promise((resolve) => launcher.once('exit', (code) => resolve(code)));
    let server;
    try {
      // The UI's first request went through the host to the server and was answered.
      const init = `${escapeRegex(`http://127.0.0.1:${BUILT_IN_PORT}/pcapi/common/init?version=${VERSION}&platform=1`)}`;
      const log = await waitFor(
        'the client to reach the server',
        async () => {
          const text = await newestLog(home);
          return new RegExp(`\\[INFO\\] \\[http\\] ← GET ${init} status=200 `).test(text) ? text : undefined;
        },
        { timeoutMs: 60_000 },
      );
      assert.match(log, new RegExp(`\\[INFO\\] \\[native\\] 应用启动 version=${escapeRegex(VERSION)} log_dir="${escapeRegex(home)}/`));

      // The window is up, at its built-in size.
      const windows = await waitFor('the window', async () => {
        const { stdout } = await run('xwininfo', ['-root', '-tree']);
        return /\("kestrix" "Kestrix"\)\s+1250x900\+/.test(stdout) ? stdout : undefined;
      });
      assert.match(windows, / - ruzivir": \("kestrix" "Kestrix"\)/);

      // The server is the tree's own, run as the user's process with its data in the XDG folder.
      server = Number(await readFile(path.join(runtime, `kestrix/server-${BUILT_IN_PORT}.pid`), 'utf8'));
      const command = await commandLine(server);
      assert.equal(command[0], path.join(root, 'usr', APP_DIR, 'kestrix-server'));
      const serverLog = await readFile(path.join(home, '.local/share/kestrix-server/server.log'), 'utf8');
      assert.ok(serverLog.includes(`（${path.join(root, 'usr', APP_DIR, 'seed/speech_app.json')}）`), serverLog);

      // Closing the client (a logout sends TERM) closes the window and then stops the server.
      launcher.kill('SIGTERM');
      assert.equal(await exited, 0);
      const closed = await newestLog(home);
      assert.match(closed, /\[INFO\] \[app\] 窗口关闭请求，应用即将退出\n/);
      assert.match(closed, /\[INFO\] \[app\] 窗口已销毁，应用退出\n/);
      await waitFor('the server to stop', () => (isAlive(server) ? undefined : true));
      assert.equal(await answers(BUILT_IN_PORT), false);
    } finally {
      if (launcher.exitCode === null) launcher.kill('SIGKILL');
      if (server !== undefined && isAlive(server)) process.kill(server, 'SIGKILL');
    }
  });

  test('the unpacked app is offered an update packed from a newer install tree, installs it and restarts into it', async () => {
    // The newer version: the install tree of this build, marked as 2.8.0.
    const newer = await install(path.join(scratch, 'newer'), { strip: true });
    await writeFile(path.join(newer, APP_DIR, 'RELEASE'), '2.8.0\n');
    const server = await KestrixServer.start();
    let harness;
    try {
      const versionDir = path.join(server.dataDir, 'updates', '2.8.0');
      await mkdir(versionDir, { recursive: true });
      await writeFile(path.join(versionDir, 'notes.txt'), '安装包版本');
      await run(path.join(repoRoot, 'scripts/make-update-package'), [
        newer,
        path.join(versionDir, `linux-${machine}.tar.gz`),
        pkg.secretKey,
      ]);

      const appDir = path.join(pkg.root, 'usr', APP_DIR);
      harness = await Harness.start({ binary: path.join(appDir, 'kestrix'), env: { KESTRIX_UPDATER_PUBLIC_KEY: pkg.keyLine } });
      const session = await harness.newSession();
      await waitFor('the update dialog', async () =>
        (await session.textOf('.el-message-box__title')) === '发现新版本' ? true : undefined,
      );
      assert.equal(await session.textOf('.el-message-box__message'), '检测到新版本 v2.8.0。\n\n安装包版本');
      const pid = await harness.appPid();
      await session.click(await session.find('.el-message-box__btns .el-button--primary'));

      await waitFor(
        'the app to start again',
        async () => {
          const log = await harness.newestLog();
          return countIn(log, HOST_STARTS) === 2 && countIn(log, UI_STARTS) === 2 ? true : undefined;
        },
        { timeoutMs: 60_000 },
      ).catch(async (error) => {
        error.message += `\n${await harness.diagnostics()}`;
        throw error;
      });
      assert.equal(await harness.appPid(), pid, 'restarted in place');
      assert.deepEqual(await contents(appDir), await contents(path.join(newer, APP_DIR)));
    } finally {
      await harness?.stop();
      await server.stop();
    }
  });
});
