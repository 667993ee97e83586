// Starts build/server/kestrix-server on a fresh data folder for a test group and stops it again.
// The app's built-in addresses (UI requests, updater) point at 127.0.0.1:18080, so groups that go
// through them start the server there; KESTRIX_SERVER_BIN picks another server binary.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { repoRoot, waitFor } from './webdriver.mjs';

export const BUILT_IN_PORT = 18080;
const serverBinary = path.resolve(repoRoot, process.env.KESTRIX_SERVER_BIN ?? 'build/server/kestrix-server');

const answers = (origin) =>
  fetch(`${origin}/pcapi/common/init`).then(
    () => true,
    () => false,
  );

export class KestrixServer {
  // Resolves once the server answers; `demoPassword` is the demo learner's, printed on first start.
  static async start({ port = BUILT_IN_PORT } = {}) {
    const server = new KestrixServer();
    server.origin = `http://127.0.0.1:${port}`;
    if (await answers(server.origin)) {
      throw new Error(`something already answers on ${server.origin}: stop it (a local scripts/run?) and rerun`);
    }
    server.dataDir = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-server-'));
    server.output = '';
    server.process = spawn(serverBinary, ['--port', String(port), '--address', '127.0.0.1', '--data', server.dataDir], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const keep = (chunk) => {
      server.output = (server.output + chunk).slice(-20_000);
    };
    server.process.stdout.on('data', keep);
    server.process.stderr.on('data', keep);
    server.exited = new Promise((resolve) => server.process.once('exit', resolve));
    try {
      server.demoPassword = await waitFor('kestrix-server to start', () => {
        if (server.process.exitCode !== null) throw new Error(`kestrix-server exited:\n${server.output}`);
        return /演示账号 \d+ 初始密码 (\S+)/.exec(server.output)?.[1];
      });
      await waitFor('kestrix-server to answer', async () => ((await answers(server.origin)) ? true : undefined));
    } catch (error) {
      await server.stop();
      throw error;
    }
    return server;
  }

  async stop() {
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGTERM');
      await this.exited;
    }
    if (this.dataDir) await rm(this.dataDir, { recursive: true, force: true });
  }
}
