// What the packaging tests share: installing build/ into throw-away places, and waiting on ports
// and processes. The programs must be built (scripts/build --product).
import { execFile } from 'node:child_process';
import { access, constants, readFile } from 'node:fs/promises';
import { connect } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export { waitFor } from '../../host/tests/e2e/webdriver.mjs';
export { freePort } from '../../server/tests/kestrix_server.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.join(repoRoot, 'build');
export const run = promisify(execFile);
export const APP_DIR = 'lib/kestrix';
export const APP_ID = 'com.vornel.kestrix';

export async function requireBuiltPrograms() {
  for (const program of ['host/kestrix', 'server/kestrix-server']) {
    await access(path.join(buildDir, program), constants.X_OK).catch(() => {
      throw new Error(`build/${program} is missing: run scripts/build --product first`);
    });
  }
}

// `cmake --install build` into PREFIX (below DESTDIR when given). `only` runs one folder's
// install rules (e.g. 'packaging'), which is all a desktop-entry case needs.
export async function install(prefix, { destdir, only, strip = false, env = {} } = {}) {
  const script = only ? path.join(buildDir, only, 'cmake_install.cmake') : undefined;
  const args = script
    ? [`-DCMAKE_INSTALL_PREFIX=${prefix}`, '-P', script]
    : ['--install', buildDir, '--prefix', prefix, ...(strip ? ['--strip'] : [])];
  await run('cmake', args, {
    env: { ...process.env, ...env, ...(destdir ? { DESTDIR: destdir } : {}) },
    maxBuffer: 16 << 20,
  });
  return path.join(destdir ?? '', prefix);
}

export function answers(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

export const isAlive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The program a process runs and its arguments, from /proc.
export async function commandLine(pid) {
  const text = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
  return text.split('\0').filter(Boolean);
}

// Fields of a desktop entry's [Desktop Entry] group, keys as written (Comment[zh_CN]).
export function desktopEntry(text) {
  const fields = {};
  for (const line of text.split('\n')) {
    const match = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (match) fields[match[1]] = match[2];
  }
  return fields;
}
