// Writes the licence notices of the packages that the UI's production dependencies resolve to (a
// superset of what the embedded UI bundles), from ui/package-lock.json and the texts the packages
// ship in ui/node_modules. A licence that the copyright file has no text for is refused, so that a
// new dependency under another licence is caught before it ships.
//
//   node packaging/ui_notices.mjs UI_DIR COPYRIGHT_FILE OUT_FILE
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// SPDX identifiers as package.json gives them → the names the Debian copyright format uses.
const DEBIAN_NAMES = {
  MIT: 'Expat',
  'BSD-2-Clause': 'BSD-2-clause',
  'BSD-3-Clause': 'BSD-3-clause',
  ISC: 'ISC',
  '0BSD': '0BSD',
  'Apache-2.0': 'Apache-2.0',
  'BSL-1.0': 'BSL-1.0',
};
const LICENCE_FILE = /^(licen[cs]e|copying|notice)/i;
const RULE = '='.repeat(78);

// Licences with a text of their own in the copyright file: the paragraphs that hold only a
// License field and its text.
export function licencesWithText(copyright) {
  const names = new Set();
  for (const paragraph of copyright.split(/\n\s*\n/)) {
    const match = /^License: (\S+)\n /.exec(paragraph.trimStart());
    if (match) names.add(match[1]);
  }
  return names;
}

// Whether an SPDX expression ("MIT", "(MIT OR Apache-2.0)", "MIT AND ISC") is covered.
export function covered(expression, names) {
  const term = (id) => names.has(DEBIAN_NAMES[id] ?? id);
  const text = String(expression ?? '').replace(/[()]/g, ' ').trim();
  if (!text) return false;
  return text.split(/\s+OR\s+/).some((alternative) => alternative.split(/\s+AND\s+/).every((id) => term(id.trim())));
}

// The packages of a lock file that a production install keeps, with what they ship.
export function productionPackages(uiDir) {
  const lock = JSON.parse(readFileSync(path.join(uiDir, 'package-lock.json'), 'utf8'));
  const packages = [];
  for (const [where, entry] of Object.entries(lock.packages ?? {})) {
    // The root, development-only ones, and optional native builds of the build tools.
    if (!where || entry.dev || entry.devOptional || entry.optional) continue;
    const folder = path.join(uiDir, where);
    if (!existsSync(folder)) throw new Error(`${where} is not installed: run npm ci in ${uiDir}`);
    const manifest = JSON.parse(readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const texts = readdirSync(folder)
      .filter((name) => LICENCE_FILE.test(name))
      .sort()
      .map((name) => readFileSync(path.join(folder, name), 'utf8').trimEnd());
    packages.push({
      name: manifest.name ?? where.slice(where.lastIndexOf('node_modules/') + 13),
      version: manifest.version ?? entry.version,
      license: manifest.license ?? entry.license,
      author: typeof manifest.author === 'string' ? manifest.author : manifest.author?.name,
      texts,
    });
  }
  return packages.sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
}

export function notices(packages, copyright, title) {
  const names = licencesWithText(copyright);
  const refused = packages.filter((item) => !covered(item.license, names));
  if (refused.length > 0) {
    throw new Error(
      `licences without a text in the copyright file: ${refused.map((item) => `${item.name} (${item.license ?? 'none'})`).join(', ')}`,
    );
  }
  const parts = [title, '', ...packages.map((item) => `  ${item.name} ${item.version} (${item.license})`), ''];
  for (const item of packages) {
    parts.push(RULE, `${item.name} ${item.version} — ${item.license}`, RULE);
    if (item.texts.length > 0) {
      parts.push(item.texts.join('\n\n'));
    } else {
      const by = item.author ? ` Its author: ${item.author}.` : '';
      parts.push(`The package ships no licence text; its package.json names ${item.license}, whose text is in the copyright file.${by}`);
    }
    parts.push('');
  }
  return parts.join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [uiDir, copyrightFile, outFile] = process.argv.slice(2);
  if (!outFile) {
    console.error('usage: node ui_notices.mjs UI_DIR COPYRIGHT_FILE OUT_FILE');
    process.exit(2);
  }
  try {
    const text = notices(
      productionPackages(uiDir),
      readFileSync(copyrightFile, 'utf8'),
      'Packages of the user interface compiled into kestrix, with the licence texts they ship:',
    );
    writeFileSync(outFile, text);
  } catch (error) {
    console.error(`ui_notices: ${error.message}`);
    process.exit(1);
  }
}
