// The launcher (packaging/kestrix-launcher.in, as build/ configured it) with a stand-in host and
// the build's real kestrix-server on a free port: when it starts the server, with what data
// folder, and when it stops it again.
//
// Needs the programs built (scripts/build --product). Run from the repository root with the other
// packaging tests: xvfb-run -a node --test scripts/tests/
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, before, beforeEach, describe, test } from 'node:test';

import {
  answers,
  buildDir,
  commandLine,
  freePort,
  isAlive,
  requireBuiltPrograms,
  waitFor,
} from './install_support.mjs';

// Stands in for the host: notes its pid and arguments, then runs until the test writes the exit
// status it should end with, or until it is told to terminate.
const FAKE_HOST = `#!/bin/sh
echo "$$ $*" >>"$FAKE_HOST_DIR/started"
trap 'echo "$$" >>"$FAKE_HOST_DIR/terminated"; exit 0' TERM
while [ ! -e "$FAKE_HOST_DIR/close-$$" ]; do sleep 0.05; done
exit "$(cat "$FAKE_HOST_DIR/close-$$")"
`;

let scratch; // one folder per test
let port;
const started = []; // every process a test started, ended afterwards by pid

before(requireBuiltPrograms);

// An installed-looking tree: bin/kestrix links to the launcher in the application folder, whose
// host is the stand-in and whose server is the build's.
async function makeTree(apiRoot) {
  const appDir = path.join(scratch, 'tree/lib/kestrix');
  await mkdir(appDir, { recursive: true });
  await mkdir(path.join(scratch, 'tree/bin'));
  const launcher = await readFile(path.join(buildDir, 'packaging/kestrix-launcher'), 'utf8');
  const configured = launcher.replace(/^api_root='[^']*'$/m, `api_root='${apiRoot}'`);
  assert.notEqual(configured, launcher, 'the launcher has its api_root line');
  await writeFile(path.join(appDir, 'kestrix-launcher'), configured, { mode: 0o755 });
  await writeFile(path.join(appDir, 'kestrix'), FAKE_HOST, { mode: 0o755 });
  await symlink(path.join(buildDir, 'server/kestrix-server'), path.join(appDir, 'kestrix-server'));
  await symlink('../lib/kestrix/kestrix-launcher', path.join(scratch, 'tree/bin/kestrix'));
}

const runDir = () => path.join(scratch, 'run');
const pidFile = () => path.join(runDir(), 'kestrix', `server-${port}.pid`);

function launch(args = [], env = {}) {
  const child = spawn(path.join(scratch, 'tree/bin/kestrix'), args, {
    env: {
      ...process.env,
      HOME: path.join(scratch, 'home'),
      XDG_RUNTIME_DIR: runDir(),
      XDG_DATA_HOME: '',
      FAKE_HOST_DIR: scratch,
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  started.push(child.pid);
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, stderr })));
  return { child, exited };
}

// Host starts seen so far: [{pid, args}].
async function hostStarts() {
  const text = await readFile(path.join(scratch, 'started'), 'utf8').catch(() => '');
  return text
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [pid, ...args] = line.split(' ');
      return { pid: Number(pid), args: args.filter(Boolean) };
    });
}
const nthHost = (n) => waitFor(`host ${n} to start`, async () => (await hostStarts())[n - 1]);
const closeHost = (pid, status = 0) => writeFile(path.join(scratch, `close-${pid}`), String(status));

async function recordedServer() {
  const text = await readFile(pidFile(), 'utf8').catch(() => '');
  return text.trim() ? Number(text) : undefined;
}

const gone = (pid) => waitFor(`process ${pid} to end`, () => (isAlive(pid) ? undefined : true));

// A kestrix-server of the test's own, as another program or a person would run it.
async function ownServer() {
  const server = spawn(path.join(buildDir, 'server/kestrix-server'), ['--port', String(port), '--data', path.join(scratch, 'own-data')], {
    stdio: 'ignore',
  });
  started.push(server.pid);
  await waitFor('our own server', async () => ((await answers(port)) ? true : undefined));
  return server;
}

beforeEach(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), 'kestrix-launcher-'));
  await mkdir(runDir(), { mode: 0o700 });
  port = await freePort();
  started.length = 0;
});
afterEach(async () => {
  for (const pid of started.splice(0)) if (isAlive(pid)) process.kill(pid, 'SIGKILL');
  const server = await recordedServer();
  if (server !== undefined && isAlive(server)) process.kill(server, 'SIGKILL');
  await rm(scratch, { recursive: true, force: true });
});

describe('a host built for the local server', () => {
  beforeEach(() => makeTree(`http://127.0.0.1:${port}`));

  test('gets kestrix-server started with its data in the XDG data folder, stopped when the host closes', async () => {
    const dataHome = path.join(scratch, 'xdg data');
    const { exited } = launch(['--mock-capture-devices'], { XDG_DATA_HOME: dataHome });
    const host = await nthHost(1);
    assert.deepEqual(host.args, ['--mock-capture-devices']);
    assert.equal(await answers(port), true, 'the server answers before the host starts');

    const server = await recordedServer();
    const dataDir = path.join(dataHome, 'kestrix-server');
    const command = await commandLine(server);
    assert.equal(command[0], path.join(scratch, 'tree/lib/kestrix/kestrix-server'));
    assert.deepEqual(command.slice(1), ['--port', String(port), '--address', '127.0.0.1', '--data', dataDir]);
    assert.match(await readFile(path.join(dataDir, 'server.log'), 'utf8'), /kestrix-server listening on /);

    await closeHost(host.pid, 3);
    assert.equal((await exited).code, 3, "the launcher ends with the host's status");
    await gone(server);
    assert.equal(await answers(port), false);
    assert.equal(await recordedServer(), undefined, 'the pid file is removed');
  });

  test('without XDG_DATA_HOME the data goes below ~/.local/share', async () => {
    const { exited } = launch();
    const host = await nthHost(1);
    const command = await commandLine(await recordedServer());
    assert.equal(command.at(-1), path.join(scratch, 'home/.local/share/kestrix-server'));
    await closeHost(host.pid);
    assert.equal((await exited).code, 0);
  });

  test('keeps the server until the last of two clients closes', async () => {
    const first = launch();
    const one = await nthHost(1);
    const server = await recordedServer();
    const second = launch();
    const two = await nthHost(2);
    assert.equal(await recordedServer(), server, 'the second client uses the same server');

    await closeHost(one.pid);
    await first.exited;
    assert.ok(isAlive(server), 'still running for the second client');
    assert.equal(await answers(port), true);

    await closeHost(two.pid);
    await second.exited;
    await gone(server);
  });

  test('a signal to the launcher closes the host, then the server', async () => {
    const { child, exited } = launch();
    const host = await nthHost(1);
    const server = await recordedServer();
    child.kill('SIGTERM');
    const { code } = await exited;
    assert.equal(code, 0);
    assert.match(await readFile(path.join(scratch, 'terminated'), 'utf8'), new RegExp(`^${host.pid}$`, 'm'));
    await gone(server);
  });

  test('uses a server that already answers and leaves it, and its pid file, alone', async () => {
    const server = await ownServer();
    // A pid file left from a crash, naming a process that is no kestrix-server.
    const stranger = spawn('sleep', ['60'], { stdio: 'ignore' });
    started.push(stranger.pid);
    await mkdir(path.dirname(pidFile()), { recursive: true });
    await writeFile(pidFile(), `${stranger.pid}\n`);

    const { exited } = launch();
    const host = await nthHost(1);
    await closeHost(host.pid);
    assert.equal((await exited).code, 0);
    assert.ok(isAlive(server.pid), 'our server still runs');
    assert.equal(await answers(port), true);
    assert.ok(isAlive(stranger.pid), 'the stranger was not signalled');
  });

  test('reports a server that stops at start, with its log, and still opens the host', async () => {
    // A folder where the database should be: the server cannot open it and ends.
    const dataHome = path.join(scratch, 'data');
    await mkdir(path.join(dataHome, 'kestrix-server/kestrix.db'), { recursive: true });
    const { exited } = launch([], { XDG_DATA_HOME: dataHome });
    const host = await nthHost(1);
    await closeHost(host.pid);
    const { code, stderr } = await exited;
    assert.equal(code, 0);
    const log = path.join(dataHome, 'kestrix-server/server.log');
    assert.match(stderr, new RegExp(`^kestrix: kestrix-server stopped at start; see ${log}$`, 'm'));
    assert.match(stderr, /^kestrix-server: .*kestrix\.db/m, "the log's last lines say why");
    assert.match(stderr, /^kestrix: the client starts without a local server$/m);
  });
});

test('a host built for a remote API server is started alone', async () => {
  await makeTree('https://api.example.com');
  const { exited } = launch(['--automation']);
  const host = await nthHost(1);
  assert.deepEqual(host.args, ['--automation']);
  await closeHost(host.pid, 0);
  assert.equal((await exited).code, 0);
  assert.equal(await readFile(pidFile(), 'utf8').catch(() => undefined), undefined);
  assert.equal(await answers(port), false);
});
