// Drives the real kestrix binary through WebKitWebDriver with plain W3C WebDriver calls.
// Each Harness owns one driver process, one throw-away HOME and at most one session, so a test
// group never sees another group's files and a failing group cannot leave anything behind.
import { execFile, spawn } from 'node:child_process';
import { access, chmod, constants, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort } from '../../../server/tests/kestrix_server.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const kestrixBinary = path.resolve(repoRoot, process.env.KESTRIX_BIN ?? 'build/host/kestrix');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until check() returns something other than undefined; the bound only keeps a broken run
// from hanging, it is not a performance expectation.
export async function waitFor(what, check, { timeoutMs = 30_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`gave up waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(intervalMs);
  }
}

const isAlive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

export class WebDriverError extends Error {
  constructor(method, url, status, value) {
    super(`${method} ${url} → ${status}: ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.value = value;
  }
}

export class Session {
  constructor(baseUrl, id) {
    this.baseUrl = baseUrl;
    this.id = id;
  }

  async command(method, suffix, body) {
    const url = `${this.baseUrl}/session/${this.id}${suffix}`;
    return request(method, url, body);
  }

  url() {
    return this.command('GET', '/url');
  }
  navigate(url) {
    return this.command('POST', '/url', { url });
  }
  refresh() {
    return this.command('POST', '/refresh', {});
  }
  setScriptTimeout(ms) {
    return this.command('POST', '/timeouts', { script: ms });
  }
  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }
  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  // Reference of the first element matching the selector, or undefined while there is none.
  async find(selector) {
    try {
      const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
      return Object.values(element)[0];
    } catch (error) {
      if (error instanceof WebDriverError && error.value?.error === 'no such element') return undefined;
      throw error;
    }
  }

  // Text of the first element matching the selector, or undefined while there is none.
  async textOf(selector) {
    const ref = await this.find(selector);
    return ref === undefined ? undefined : this.command('GET', `/element/${ref}/text`);
  }

  type(ref, text) {
    return this.command('POST', `/element/${ref}/value`, { text });
  }
  click(ref) {
    return this.command('POST', `/element/${ref}/click`, {});
  }

  // Calls the page bridge and settles to {ok, value} or {ok:false, error} so that rejections come
  // back as data instead of as a WebDriver script error. `via` is 'invoke', 'scheme' or 'message'.
  call(name, args = {}, via = 'invoke') {
    return this.executeAsync(
      `const [name, args, via, done] = arguments;
       const bridge = window.__KESTRIX_INTERNALS__;
       const send = via === 'invoke' ? bridge.invoke : bridge.transports[via];
       send(name, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error }));`,
      [name, args, via],
    );
  }
}

// A new session starts the app and waits for it: far longer than a start takes (a few seconds on a
// loaded machine), far shorter than the test runner's own limit.
const NEW_SESSION_TIMEOUT_MS = 60_000;

async function request(method, url, body, timeoutMs) {
  const response = await fetch(url, {
    method,
    signal: timeoutMs ? AbortSignal.timeout(timeoutMs) : undefined,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(method, url, response.status, parsed.value);
  return parsed.value;
}

// One WebKitWebDriver plus a fresh HOME. The session's "binary" is a wrapper script so the test
// learns the app's pid (to clean up after a crash) and its exit status (to check a clean exit).
export class Harness {
  // `binary` and `args` let the benchmarks drive a baseline window through the same harness;
  // `env` adds variables to the app's environment.
  static async start({ binary = kestrixBinary, args = [], env = {} } = {}) {
    const harness = new Harness();
    harness.binary = binary;
    harness.args = args;
    harness.extraEnv = env;
    try {
      await harness.#start();
    } catch (error) {
      await harness.stop();
      throw error;
    }
    return harness;
  }

  async #start() {
    if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
      throw new Error('no display: run the tests under xvfb-run -a');
    }
    await access(this.binary, constants.X_OK).catch(() => {
      throw new Error(`no executable at ${this.binary} (set KESTRIX_BIN)`);
    });
    this.home = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-'));
    this.dataRoot = path.join(this.home, '.local', 'share', 'kestrix');
    this.wrapper = path.join(this.home, 'run-kestrix.sh');
    this.appPidFile = path.join(this.home, 'app.pid');
    this.exitStatusFile = path.join(this.home, 'exit-status');
    await writeFile(
      this.wrapper,
      [
        '#!/bin/sh',
        `"$KESTRIX_E2E_BINARY" "$@" &`,
        'child=$!',
        `echo "$child" > "$KESTRIX_E2E_HOME/app.pid"`,
        'wait "$child"',
        `echo $? > "$KESTRIX_E2E_HOME/exit-status"`,
        '',
      ].join('\n'),
    );
    await chmod(this.wrapper, 0o755);

    await this.#startDriver();
  }

  async #startDriver() {
    const env = {
      ...process.env,
      ...this.extraEnv,
      HOME: this.home,
      KESTRIX_E2E_HOME: this.home,
      KESTRIX_E2E_BINARY: this.binary,
    };
    // Every XDG folder falls back below the fresh HOME, so the run touches nothing of the user's.
    for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME']) delete env[name];

    const port = await freePort();
    this.baseUrl = `http://127.0.0.1:${port}`;
    this.driverOutput = '';
    this.driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const keep = (chunk) => {
      this.driverOutput = (this.driverOutput + chunk).slice(-20_000);
    };
    this.driver.stdout.on('data', keep);
    this.driver.stderr.on('data', keep);
    this.driverExited = new Promise((resolve) => this.driver.once('exit', resolve));
    this.driver.once('error', (error) => keep(String(error)));

    await waitFor('WebKitWebDriver to listen', async () => {
      if (this.driver.exitCode !== null) throw new Error(`driver exited: ${this.driverOutput}`);
      const status = await request('GET', `${this.baseUrl}/status`);
      return status.ready ? true : undefined;
    });
  }

  // Starts the app through the driver. A start that hangs is reported with what the app got to and
  // tried once more with a new driver (same HOME): on a loaded machine WebKitWebDriver has been
  // seen to hang on a new session now and then, before the page ran any of our code. A second
  // hang fails the test.
  async newSession() {
    const capabilities = {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: this.wrapper, args: [...this.args, '--automation'] },
      },
    };
    const start = () => request('POST', `${this.baseUrl}/session`, { capabilities }, NEW_SESSION_TIMEOUT_MS);
    let value;
    try {
      value = await start();
    } catch (error) {
      if (error?.name !== 'TimeoutError') throw error;
      const report = await this.diagnostics();
      console.error(`# a new session hung for ${NEW_SESSION_TIMEOUT_MS / 1000} s; starting again\n${report}`);
      await this.#endApp();
      await this.#endDriver();
      // The hung app's wrapper reports its end; that report is not the next app's.
      await this.exitStatus(10_000).catch(() => {});
      await rm(this.exitStatusFile, { force: true });
      await rm(this.appPidFile, { force: true });
      await this.#startDriver();
      value = await start().catch(async (again) => {
        throw new Error(`a new session failed twice: ${again?.message}\n${await this.diagnostics()}`);
      });
    }
    this.session = new Session(this.baseUrl, value.sessionId);
    return this.session;
  }

  // The app's processes, the driver's last words and the log's end: what a failure report needs
  // when a start hangs.
  async diagnostics() {
    const pid = await this.appPid();
    const processes = await new Promise((resolve) => {
      execFile('ps', ['-eo', 'pid,ppid,stat,etime,args', '--sort=pid'], (error, stdout) =>
        resolve(error ? String(error) : stdout.split('\n').filter((line) => /kestrix|WebKit/.test(line)).join('\n')),
      );
    });
    const log = await this.newestLog();
    return [
      `app pid ${pid} ${pid !== undefined && isAlive(pid) ? 'alive' : 'not running'}`,
      `processes:\n${processes}`,
      `driver output:\n${this.driverOutput.slice(-3000)}`,
      `log tail:\n${log.split('\n').slice(-15).join('\n')}`,
    ].join('\n');
  }

  // Text of the newest daily log file ("" while there is none).
  async newestLog() {
    const logsDir = path.join(this.dataRoot, 'logs');
    const names = (await readdir(logsDir).catch(() => [])).filter((entry) => entry.endsWith('.log')).sort();
    return names.length === 0 ? '' : readFile(path.join(logsDir, names.at(-1)), 'utf8');
  }

  async appPid() {
    const text = await readFile(this.appPidFile, 'utf8').catch(() => '');
    return text.trim() ? Number(text.trim()) : undefined;
  }

  // The app's exit status once the wrapper has seen it exit.
  exitStatus(timeoutMs = 60_000) {
    return waitFor(
      'the app to exit',
      async () => {
        const text = await readFile(this.exitStatusFile, 'utf8').catch(() => '');
        return text.endsWith('\n') ? Number(text.trim()) : undefined;
      },
      { timeoutMs, intervalMs: 200 },
    );
  }

  async deleteSession() {
    const session = this.session;
    this.session = undefined;
    if (session) await request('DELETE', `${this.baseUrl}/session/${session.id}`).catch(() => {});
  }

  async stop() {
    await this.deleteSession();
    await this.#endApp();
    await this.#endDriver();
    // WebKit's helper processes may still be writing their last files below HOME for a moment.
    if (this.home) await rm(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }

  // A hung or crashed app is ended by its own pid, never by name.
  async #endApp() {
    const pid = await this.appPid();
    if (pid !== undefined && isAlive(pid)) {
      process.kill(pid, 'SIGTERM');
      await waitFor('the app to end', () => (isAlive(pid) ? undefined : true), { timeoutMs: 10_000 }).catch(() => {
        if (isAlive(pid)) process.kill(pid, 'SIGKILL');
      });
    }
  }

  async #endDriver() {
    if (this.driver && this.driver.exitCode === null && this.driver.signalCode === null) {
      this.driver.kill('SIGTERM');
      await Promise.race([this.driverExited, sleep(10_000)]);
      if (this.driver.exitCode === null && this.driver.signalCode === null) this.driver.kill('SIGKILL');
    }
  }
}
