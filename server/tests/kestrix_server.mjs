// Starts build/server/kestrix-server on a fresh data folder for an end-to-end suite and stops it
// again. The desktop app's built-in addresses point at 127.0.0.1:18080, the default port here;
// KESTRIX_SERVER_BIN picks another server binary.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BUILT_IN_PORT = 18080;
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const serverBinary = path.resolve(repoRoot, process.env.KESTRIX_SERVER_BIN ?? 'build/server/kestrix-server');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const answers = (origin) =>
  fetch(`${origin}/pcapi/common/init`).then(
    () => true,
    () => false,
  );

// A port nobody listens on right now, for suites that need no particular one.
export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export class KestrixServer {
  // Resolves once the server answers; `demoPassword` is the demo learner's, printed on first
  // start. `args` are further server flags ("--ui", DIR, "--dev-sms", …). With `dataDir` the
  // server starts again on the data of an earlier one, which stays when it stops.
  static async start({ port = BUILT_IN_PORT, args = [], dataDir } = {}) {
    const server = new KestrixServer();
    server.origin = `http://127.0.0.1:${port}`;
    if (await answers(server.origin)) {
      throw new Error(`something already answers on ${server.origin}: stop it (a local scripts/run?) and rerun`);
    }
    server.ownsData = dataDir === undefined;
    server.dataDir = dataDir ?? (await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-server-')));
    server.output = '';
    server.process = spawn(
      serverBinary,
      ['--port', String(port), '--address', '127.0.0.1', '--data', server.dataDir, ...args],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    const keep = (chunk) => {
      server.output = (server.output + chunk).slice(-20_000);
    };
    server.process.stdout.on('data', keep);
    server.process.stderr.on('data', keep);
    server.exited = new Promise((resolve) => server.process.once('exit', resolve));
    try {
      // The bound only keeps a broken run from hanging.
      for (let waited = 0; ; waited += 100) {
        if (server.process.exitCode !== null) throw new Error(`kestrix-server exited:\n${server.output}`);
        server.demoPassword ??= /演示账号 \d+ 初始密码 (\S+)/.exec(server.output)?.[1];
        const ready = server.demoPassword !== undefined || !server.ownsData;
        if (ready && (await answers(server.origin))) break;
        if (waited > 30_000) throw new Error(`kestrix-server did not start:\n${server.output}`);
        await sleep(100);
      }
    } catch (error) {
      await server.stop();
      throw error;
    }
    return server;
  }

  async stop() {
    await this.#end('SIGTERM');
    if (this.dataDir && this.ownsData) await rm(this.dataDir, { recursive: true, force: true });
  }

  // Ends the process at once, as a crash would; its data stays for a restart.
  async crash() {
    await this.#end('SIGKILL');
  }

  async #end(signal) {
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill(signal);
      await this.exited;
    }
  }
}
