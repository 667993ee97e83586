// `cmake --install` of build/ into throw-away folders: the layout a desktop expects, a tree that
// still runs after it has been moved, and a desktop entry that names the command and icon for
// wherever the tree went.
//
// Needs the programs built (scripts/build --product), desktop-file-utils and appstream. Run from
// the repository root with the other packaging tests: xvfb-run -a node --test scripts/tests/
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { lstat, mkdtemp, readdir, readFile, readlink, realpath, rename, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  APP_DIR,
  APP_ID,
  desktopEntry,
  freePort,
  install,
  repoRoot,
  requireBuiltPrograms,
  run,
  waitFor,
} from './install_support.mjs';

const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

let scratch;
before(async () => {
  await requireBuiltPrograms();
  scratch = await mkdtemp(path.join(tmpdir(), 'kestrix-install-tree-'));
});
after(() => rm(scratch, { recursive: true, force: true }));

// Every file below a folder, as paths relative to it.
async function filesBelow(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(folder, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

// Width and height from a PNG's header chunk.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('the install tree', () => {
  let tree;
  before(async () => {
    tree = await install(path.join(scratch, 'opt', 'kestrix'), { strip: true });
  });

  test('keeps the programs, the launcher and the seed in one application folder linked from bin/', async () => {
    assert.deepEqual(await readdir(path.join(tree, APP_DIR)).then((names) => names.sort()), [
      'kestrix',
      'kestrix-launcher',
      'kestrix-server',
      'notices',
      'seed',
    ]);
    for (const [link, target] of [
      ['bin/kestrix', `../${APP_DIR}/kestrix-launcher`],
      ['bin/kestrix-server', `../${APP_DIR}/kestrix-server`],
    ]) {
      assert.ok((await lstat(path.join(tree, link))).isSymbolicLink(), link);
      assert.equal(await readlink(path.join(tree, link)), target, `${link} is relative, so the tree can move`);
    }
    for (const program of ['kestrix', 'kestrix-launcher', 'kestrix-server']) {
      assert.equal((await stat(path.join(tree, APP_DIR, program))).mode & 0o777, 0o755, program);
    }
    // Stripped: the installed programs are far smaller than the build's.
    const built = (await stat(path.join(repoRoot, 'build/host/kestrix'))).size;
    assert.ok((await stat(path.join(tree, APP_DIR, 'kestrix'))).size < built);

    // The seed as the server reads it: every JSON file and the media, nothing of its build tools.
    const seed = path.join(repoRoot, 'server/seed');
    const expected = [
      ...(await readdir(seed)).filter((name) => name.endsWith('.json')),
      ...(await filesBelow(path.join(seed, 'media'))).map((file) => path.join('media', file)),
    ].sort();
    const installedSeed = path.join(tree, APP_DIR, 'seed');
    assert.deepEqual(await filesBelow(installedSeed), expected);
    for (const file of expected) {
      assert.deepEqual(await readFile(path.join(installedSeed, file)), await readFile(path.join(seed, file)), file);
    }
  });

  test('has the hicolor icon set, each picture of the size its folder names', async () => {
    const icons = path.join(tree, 'share/icons/hicolor');
    for (const size of ICON_SIZES) {
      const bytes = await readFile(path.join(icons, `${size}x${size}/apps/${APP_ID}.png`));
      assert.deepEqual(pngSize(bytes), [size, size], `${size}x${size}`);
    }
    assert.match(await readFile(path.join(icons, `scalable/apps/${APP_ID}.svg`), 'utf8'), /^<svg /);
  });

  test('has a valid desktop entry and valid AppStream metadata', async () => {
    const file = path.join(tree, `share/applications/${APP_ID}.desktop`);
    await run('desktop-file-validate', [file]);
    const entry = desktopEntry(await readFile(file, 'utf8'));
    assert.equal(entry.Name, '晴川口语台');
    assert.match(entry.Comment, /Mandarin proficiency test/);
    assert.match(entry['Comment[zh_CN]'], /普通话水平测试/);
    assert.deepEqual(entry.Categories.split(';').filter(Boolean), ['Education', 'Languages']);
    // The window's class, so that a desktop shows the entry's icon and name for it.
    assert.equal(entry.StartupWMClass, 'kestrix');

    const metainfo = path.join(tree, `share/metainfo/${APP_ID}.metainfo.xml`);
    await run('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo]);
    const xml = await readFile(metainfo, 'utf8');
    assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`));
    assert.match(xml, /<release version="2\.7\.0" date="\d{4}-\d{2}-\d{2}"\/>/);
  });

  test('carries the licences: a copyright file, a changelog, manual pages and the UI packages\u2019 notices', async () => {
    const copyright = await readFile(path.join(tree, 'share/doc/kestrix/copyright'), 'utf8');
    for (const licence of ['Expat', 'BSD-2-clause', 'BSD-3-clause', 'ISC', 'BSL-1.0']) {
      assert.match(copyright, new RegExp(`^License: ${licence}\\n `, 'm'), licence);
    }
    const { stdout: changelog } = await run('gzip', ['-dc', path.join(tree, 'share/doc/kestrix/changelog.gz')]);
    assert.match(changelog, /^kestrix \(2\.7\.0\) /);
    for (const page of ['kestrix', 'kestrix-server']) {
      const { stdout } = await run('gzip', ['-dc', path.join(tree, `share/man/man1/${page}.1.gz`)]);
      assert.match(stdout, /^\.TH /, page);
    }
    const notices = await readFile(path.join(tree, APP_DIR, 'notices/ui-packages.txt'), 'utf8');
    const manifest = JSON.parse(await readFile(path.join(repoRoot, 'ui/package.json'), 'utf8'));
    for (const name of Object.keys(manifest.dependencies)) {
      assert.match(notices, new RegExp(`^={78}\\n${name.replace('/', '\\/')} \\S+ — `, 'm'), name);
    }
  });

  test('still runs when moved: kestrix-server reads the seed beside itself', async () => {
    const moved = path.join(scratch, 'moved tree');
    await rename(tree, moved);
    tree = moved;
    const port = await freePort();
    const env = { ...process.env };
    delete env.KESTRIX_SEED_DIR;
    const server = spawn(
      path.join(moved, 'bin/kestrix-server'),
      ['--port', String(port), '--data', path.join(scratch, 'server-data')],
      { env, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    let output = '';
    server.stdout.on('data', (chunk) => (output += chunk));
    server.stderr.on('data', (chunk) => (output += chunk));
    const exited = new Promise((resolve) => server.once('exit', resolve));
    try {
      await waitFor('the server to listen', () => (output.includes('listening on') ? true : undefined));
      const seed = await realpath(path.join(moved, APP_DIR, 'seed'));
      assert.ok(output.includes(`（${seed}/speech_app.json）`), output);
      // Seeded media are copied from there and served.
      const served = await fetch(`http://127.0.0.1:${port}/media/courses/course-1.png`);
      assert.equal(served.status, 200);
      assert.deepEqual(Buffer.from(await served.arrayBuffer()), await readFile(path.join(seed, 'media/courses/course-1.png')));
      const papers = await fetch(`http://127.0.0.1:${port}/pcapi/common/init`).then((answer) => answer.json());
      assert.equal(papers.code, 1);
    } finally {
      server.kill('SIGTERM');
      await exited;
    }
  });
});

describe('the desktop entry names the command and icon for where the tree goes', () => {
  const home = () => path.join(scratch, 'home');
  const cases = [
    { name: 'below /usr', prefix: () => '/usr', destdir: true, exec: () => 'kestrix', icon: () => APP_ID },
    { name: 'below /usr/local', prefix: () => '/usr/local', destdir: true, exec: () => 'kestrix', icon: () => APP_ID },
    {
      name: "in the user's ~/.local",
      prefix: () => path.join(home(), '.local'),
      exec: () => path.join(home(), '.local/bin/kestrix'),
      icon: () => APP_ID,
    },
    {
      name: 'in a folder of its own',
      prefix: () => path.join(scratch, 'opt/kestrix-2'),
      exec: () => path.join(scratch, 'opt/kestrix-2/bin/kestrix'),
      icon: () => path.join(scratch, `opt/kestrix-2/share/icons/hicolor/scalable/apps/${APP_ID}.svg`),
    },
    {
      // Quoted, with ", `, $ and \ escaped and then every backslash doubled; % doubled.
      name: 'in a folder whose name needs quoting',
      prefix: () => path.join(scratch, 'my apps/50% "new" $x'),
      exec: () => `"${path.join(scratch, 'my apps/50%% \\\\"new\\\\" \\\\$x/bin/kestrix')}"`,
      icon: () => path.join(scratch, `my apps/50% "new" $x/share/icons/hicolor/scalable/apps/${APP_ID}.svg`),
    },
  ];
  for (const { name, prefix, destdir, exec, icon } of cases) {
    test(name, async () => {
      const root = await install(prefix(), {
        only: 'packaging',
        destdir: destdir ? await mkdtemp(path.join(scratch, 'destdir-')) : undefined,
        env: { HOME: home() },
      });
      const file = path.join(root, `share/applications/${APP_ID}.desktop`);
      await run('desktop-file-validate', [file]);
      const entry = desktopEntry(await readFile(file, 'utf8'));
      assert.equal(entry.Exec, exec());
      assert.equal(entry.Icon, icon());
    });
  }
});
