// packaging/ui_notices.mjs on a small UI folder: which packages it lists, what it writes for each,
// and that it refuses a licence the copyright file does not name for the UI with a text.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { repoRoot, run } from './install_support.mjs';

const script = path.join(repoRoot, 'packaging/ui_notices.mjs');
const copyright = path.join(repoRoot, 'packaging/copyright.in');

let scratch;
before(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), 'kestrix-ui-notices-'));
});
after(() => rm(scratch, { recursive: true, force: true }));

// A UI folder whose lock file has these packages, installed with these files.
async function uiFolder(name, packages) {
  const ui = path.join(scratch, name);
  const lock = { lockfileVersion: 3, packages: { '': { name: 'ui' } } };
  for (const { where, flags = {}, manifest, files = {} } of packages) {
    lock.packages[where] = { version: manifest.version, license: manifest.license, ...flags };
    const folder = path.join(ui, where);
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, 'package.json'), JSON.stringify(manifest));
    for (const [file, text] of Object.entries(files)) {
      await mkdir(path.dirname(path.join(folder, file)), { recursive: true });
      await writeFile(path.join(folder, file), text);
    }
  }
  await writeFile(path.join(ui, 'package-lock.json'), JSON.stringify(lock));
  return ui;
}

const notices = async (ui) => {
  const out = path.join(ui, 'notices.txt');
  await run('node', [script, ui, copyright, out]);
  return readFile(out, 'utf8');
};

describe('the UI notices', () => {
  test('list the production packages with the texts they ship, and name the licence of one that ships none', async () => {
    const ui = await uiFolder('mixed', [
      { where: 'node_modules/vue', manifest: { name: 'vue', version: '3.5.0', license: 'MIT' }, files: { LICENSE: 'Copyright (c) Vue authors\n' } },
      { where: 'node_modules/quiet', manifest: { name: 'quiet', version: '1.0.0', license: 'MIT', author: 'A. Person' } },
      { where: 'node_modules/scoped/node_modules/entities', manifest: { name: 'entities', version: '7.0.1', license: 'BSD-2-Clause' }, files: { 'LICENSE.md': 'BSD text\n' } },
      {
        where: 'node_modules/charts',
        manifest: { name: 'charts', version: '6.1.0', license: 'Apache-2.0' },
        files: { LICENSE: 'Apache text', NOTICE: 'Charts\nCopyright The Foundation', 'licenses/LICENSE-d3': 'd3 text' },
      },
      { where: 'node_modules/vitest', flags: { dev: true }, manifest: { name: 'vitest', version: '4.0.0', license: 'GPL-3.0' } },
      { where: 'node_modules/@rolldown/binding-x', flags: { optional: true }, manifest: { name: '@rolldown/binding-x', version: '1.0.0', license: 'MIT' } },
    ]);
    const text = await notices(ui);
    assert.match(text, /^ {2}charts 6\.1\.0 \(Apache-2\.0\)\n {2}entities 7\.0\.1 \(BSD-2-Clause\)\n {2}quiet 1\.0\.0 \(MIT\)\n {2}vue 3\.5\.0 \(MIT\)\n/m);
    // Several files, the notice and a folder of bundled code's licences among them, each named.
    assert.match(text, /charts 6\.1\.0 — Apache-2\.0\n={78}\n--- LICENSE\nApache text\n\n--- NOTICE\nCharts\nCopyright The Foundation\n\n--- licenses\/LICENSE-d3\nd3 text\n/);
    assert.match(text, /vue 3\.5\.0 — MIT\n={78}\nCopyright \(c\) Vue authors\n/);
    assert.match(text, /entities 7\.0\.1 — BSD-2-Clause\n={78}\nBSD text\n/);
    assert.match(text, /quiet 1\.0\.0 — MIT\n={78}\nThe package ships no licence text; its package\.json names MIT, .*Its author: A\. Person\./);
    assert.doesNotMatch(text, /vitest|rolldown/, 'development and optional build packages are left out');
  });

  const refused = [
    { license: 'GPL-3.0-only', why: 'a licence without a text in the copyright file' },
    { license: undefined, why: 'no licence at all' },
    { license: '(MIT AND GPL-2.0)', why: 'an AND with one uncovered part' },
    // The copyright file has its text (for Boost) but does not name it for the UI's packages.
    { license: 'BSL-1.0', why: 'a licence with a text that the paragraph of the UI packages does not name' },
  ];
  for (const { license, why } of refused) {
    test(`refuse ${why}`, async () => {
      const ui = await uiFolder(`refused-${refused.findIndex((item) => item.why === why)}`, [
        { where: 'node_modules/vue', manifest: { name: 'vue', version: '3.5.0', license: 'MIT' } },
        { where: 'node_modules/strict', manifest: { name: 'strict', version: '2.0.0', license } },
      ]);
      const failure = await notices(ui).catch((error) => error);
      assert.equal(failure.code, 1);
      assert.match(
        failure.stderr,
        new RegExp(`does not name for the UI's packages with a text: strict \\(${(license ?? 'none').replace(/[()]/g, '\\$&')}\\)$`, 'm'),
      );
    });
  }

  test('accept an OR with one covered part', async () => {
    const ui = await uiFolder('either', [
      { where: 'node_modules/dual', manifest: { name: 'dual', version: '1.0.0', license: '(MPL-2.0 OR Apache-2.0 OR ISC)' } },
    ]);
    assert.match(await notices(ui), /dual 1\.0\.0 \(\(MPL-2\.0 OR Apache-2\.0 OR ISC\)\)/);
  });
});
