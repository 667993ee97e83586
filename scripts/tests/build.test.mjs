// scripts/build in a scratch copy of the repository, with npm and cmake replaced by
// recorders: which steps it runs for which files changed, without building anything.
//
// Run from the repository root with `node --test scripts/tests/`.

import { afterEach, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const buildScript = fileURLToPath(new URL('../build', import.meta.url));

// Every file a case may touch; the built page is dated between "old" and "new".
const UI_FILES = [
  'CMakeLists.txt',
  'ui/package.json',
  'ui/index.html',
  'ui/core/app/main.ts',
  'ui/learning/home/HomeView.vue',
  'ui/core/tests/logger.test.ts',
  'ui/learning/login/tests/loginFlow.test.ts',
  'ui/e2e/browser.test.mjs',
  'ui/node_modules/vue/index.js',
  'ui/dist/assets/index.js',
];
const OLD = new Date('2024-01-01T00:00:00Z');
const BUILT = new Date('2024-01-02T00:00:00Z');
const NEW = new Date('2024-01-03T00:00:00Z');

let repo;

function write(file, text = '', when = OLD) {
  const full = path.join(repo, file);
  mkdirSync(path.dirname(full), { recursive: true });
  writeFileSync(full, text);
  utimesSync(full, when, when);
}

function recorder(name) {
  write(`bin/${name}`, `#!/bin/sh\necho "${name} $*" >> "$CALLS"\n`);
  chmodSync(path.join(repo, 'bin', name), 0o755);
}

function build(...args) {
  const calls = path.join(repo, 'calls');
  writeFileSync(calls, '');
  const run = spawnSync(path.join(repo, 'scripts/build'), args, {
    env: { ...process.env, CALLS: calls, PATH: `${path.join(repo, 'bin')}:${process.env.PATH}` },
    encoding: 'utf8',
  });
  return { status: run.status, stderr: run.stderr, calls: readFileSync(calls, 'utf8').split('\n').filter(Boolean) };
}

beforeEach(() => {
  repo = mkdtempSync(path.join(tmpdir(), 'kestrix-build-script-'));
  mkdirSync(path.join(repo, 'scripts'));
  copyFileSync(buildScript, path.join(repo, 'scripts/build'));
  recorder('npm');
  recorder('cmake');
  for (const file of UI_FILES) write(file);
  write('ui/dist/index.html', '<!doctype html>', BUILT);
  write('build/build.ninja');
});

afterEach(() => rmSync(repo, { recursive: true, force: true }));

const UI_BUILD = 'npm run --silent build';

describe('the UI build', () => {
  const cases = [
    { name: 'nothing changed since the last build', touch: [], builds: false },
    { name: 'a screen changed', touch: ['ui/learning/home/HomeView.vue'], builds: true },
    { name: 'a core module changed', touch: ['ui/core/app/main.ts'], builds: true },
    { name: 'the page template changed', touch: ['ui/index.html'], builds: true },
    { name: 'the package list changed', touch: ['ui/package.json'], builds: true },
    { name: 'a file was added', add: 'ui/core/newModule.ts', builds: true },
    { name: 'the product version changed', touch: ['CMakeLists.txt'], builds: true },
    {
      name: 'only tests changed',
      touch: ['ui/core/tests/logger.test.ts', 'ui/learning/login/tests/loginFlow.test.ts', 'ui/e2e/browser.test.mjs'],
      builds: false,
    },
    { name: 'only installed packages changed', touch: ['ui/node_modules/vue/index.js'], builds: false },
    { name: 'only the build output changed', touch: ['ui/dist/assets/index.js'], builds: false },
  ];
  for (const { name, touch = [], add, builds } of cases) {
    test(`${builds ? 'runs' : 'is skipped'} when ${name}`, () => {
      for (const file of touch) utimesSync(path.join(repo, file), NEW, NEW);
      if (add) write(add, '', NEW);
      const { status, calls } = build('--product');
      assert.equal(status, 0);
      assert.equal(calls.includes(UI_BUILD), builds, calls.join('\n'));
    });
  }

  test('runs when there is no built page', () => {
    rmSync(path.join(repo, 'ui/dist/index.html'));
    assert.ok(build().calls.includes(UI_BUILD));
  });
});

describe('the native build', () => {
  test('--product builds only the two programs', () => {
    assert.deepEqual(build('--product').calls, ['cmake --build build --target kestrix kestrix-server']);
  });

  test('without options everything is built, tests included', () => {
    assert.deepEqual(build().calls, ['cmake --build build']);
  });

  test('configures a build folder that has not been configured', () => {
    rmSync(path.join(repo, 'build/build.ninja'));
    const { calls } = build('--product');
    assert.match(calls[0], /^cmake -S \. -B build -G Ninja /);
    assert.equal(calls[1], 'cmake --build build --target kestrix kestrix-server');
  });

  test('refuses an unknown option and builds nothing', () => {
    const { status, stderr, calls } = build('--tests');
    assert.equal(status, 2);
    assert.match(stderr, /usage: scripts\/build \[--product\]/);
    assert.deepEqual(calls, []);
  });
});
