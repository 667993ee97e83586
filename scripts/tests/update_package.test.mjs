// scripts/make-update-package: which folder it packs for each kind of FOLDER, and the signature.
//
// Needs the programs built (scripts/build --product) and minisign. Run from the repository root
// with the other packaging tests: xvfb-run -a node --test scripts/tests/
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { APP_DIR, buildDir, install, repoRoot, requireBuiltPrograms, run } from './install_support.mjs';

const script = path.join(repoRoot, 'scripts/make-update-package');
const APP_FOLDER = ['kestrix', 'kestrix-launcher', 'kestrix-server', 'notices/ui-packages.txt', 'seed/papers.json'];

let scratch;
const key = {};
before(async () => {
  await requireBuiltPrograms();
  scratch = await mkdtemp(path.join(tmpdir(), 'kestrix-update-package-'));
  key.public = path.join(scratch, 'update.pub');
  key.secret = path.join(scratch, 'update.key');
  await run('minisign', ['-G', '-W', '-p', key.public, '-s', key.secret]);
});
after(() => rm(scratch, { recursive: true, force: true }));

// The archive's members as "mode owner/group name", without the root entry.
async function members(archive) {
  const { stdout } = await run('tar', ['-tvzf', archive], { maxBuffer: 16 << 20 });
  return stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [mode, owner, , , , name] = line.split(/\s+/);
      return { mode, owner, name: name.replace(/^\.\//, '') };
    })
    .filter((member) => member.name !== '' && member.name !== '.');
}

describe('scripts/make-update-package', () => {
  const cases = [
    { kind: 'a CMake build folder', folder: async () => buildDir, expected: APP_FOLDER },
    { kind: 'an install tree', folder: () => install(path.join(scratch, 'tree'), { strip: true }), expected: APP_FOLDER },
    {
      kind: 'an application folder put together by hand',
      folder: async () => {
        const folder = path.join(scratch, 'by-hand');
        await mkdir(path.join(folder, 'bin'), { recursive: true });
        await writeFile(path.join(folder, 'bin/kestrix'), 'program', { mode: 0o755 });
        await writeFile(path.join(folder, 'RELEASE'), '2.8.0\n');
        return folder;
      },
      expected: ['RELEASE', 'bin/kestrix'],
      only: true,
    },
  ];
  for (const { kind, folder, expected, only } of cases) {
    test(`packs the application folder of ${kind}, signed`, async () => {
      const archive = path.join(scratch, `${kind.replaceAll(' ', '-')}.tar.gz`);
      const { stdout } = await run(script, [await folder(), archive, key.secret, 'kestrix 2.8.0']);
      assert.deepEqual(stdout.split('\n').filter(Boolean), [archive, `${archive}.minisig`]);

      const { stdout: verified } = await run('minisign', ['-Vm', archive, '-p', key.public]);
      assert.match(verified, /Trusted comment: kestrix 2\.8\.0/);

      const listed = await members(archive);
      const files = listed.filter((member) => !member.mode.startsWith('d')).map((member) => member.name);
      for (const name of expected) assert.ok(files.includes(name), `${name} in ${files.slice(0, 8).join(', ')}…`);
      if (only) assert.deepEqual(files.sort(), expected);
      // Installed as the learner who updates, whoever packed it; programs stay executable.
      assert.ok(listed.every((member) => member.owner === '0/0'));
      const program = listed.find((member) => member.name === expected.find((name) => name.endsWith('kestrix')));
      assert.match(program.mode, /^-rwx/);
    });
  }

  test('packs what an install of the build holds, nothing of the tree around it', async () => {
    const archive = path.join(scratch, 'from-build.tar.gz');
    await run(script, [buildDir, archive, key.secret]);
    const names = (await members(archive)).map((member) => member.name);
    assert.ok(!names.some((name) => name.startsWith('bin/') || name.startsWith('share/') || name.startsWith(APP_DIR)));
    assert.deepEqual(
      await readFile(path.join(repoRoot, 'server/seed/papers.json')),
      (await run('tar', ['-xzOf', archive, './seed/papers.json'], { encoding: 'buffer', maxBuffer: 64 << 20 })).stdout,
    );
  });

  test('refuses a missing key without writing a package', async () => {
    const archive = path.join(scratch, 'no-key.tar.gz');
    const failure = await run(script, [buildDir, archive, path.join(scratch, 'absent.key')]).catch((error) => error);
    assert.equal(failure.code, 1);
    assert.match(failure.stderr, /no secret key at /);
    await assert.rejects(readFile(archive), { code: 'ENOENT' });
  });
});
