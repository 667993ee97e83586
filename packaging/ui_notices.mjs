// Writes the licence notices of the packages that the UI's production dependencies resolve to (a
// superset of what the embedded UI bundles), from ui/package-lock.json and the texts the packages
// ship in ui/node_modules. A licence that the copyright file does not name for the UI's packages,
// or has no text for, is refused, so that a new dependency under another licence is caught before
// it ships.
//
//   node packaging/ui_notices.mjs UI_DIR COPYRIGHT_FILE OUT_FILE
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// SPDX identifiers as package.json gives them → the names the Debian copyright format uses.
const DEBIAN_NAMES = {
  MIT: 'Expat',
  'BSD-2-Clause': 'BSD-2-clause',
  'BSD-3-Clause': 'BSD-3-clause',
};
const LICENCE_FILE = /^(licen[cs]e|copying|notice)/i;
const UI_FILES = 'Files: ui/node_modules/*';
const RULE = '='.repeat(78);

// What the copyright file covers: the licences it has a text for (paragraphs holding only a
// License field and its text) that its paragraph for the UI's packages names.
export function coveredLicences(copyright) {
  const withText = new Set();
  let named = [];
  for (const paragraph of copyright.split(/\n\s*\n/).map((text) => text.trim())) {
    const standalone = /^License: (\S+)\n /.exec(paragraph);
    if (standalone) withText.add(standalone[1]);
    if (paragraph.startsWith(`${UI_FILES}\n`)) {
      named = (/^License: (.+)$/m.exec(paragraph)?.[1] ?? '').split(/\s+(?:and|or)\s+/);
    }
  }
  return new Set(named.filter((name) => withText.has(name)));
}

// Whether an SPDX expression ("MIT", "(MIT OR Apache-2.0)", "MIT AND ISC") is covered.
export function covered(expression, names) {
  const term = (id) => names.has(DEBIAN_NAMES[id] ?? id);
  const text = String(expression ?? '').replace(/[()]/g, ' ').trim();
  if (!text) return false;
  return text.split(/\s+OR\s+/).some((alternative) => alternative.split(/\s+AND\s+/).every((id) => term(id.trim())));
}

// A package's licence and notice files, and the files in a licence folder (the texts of code it
// bundles, as echarts/licenses/ holds them), relative to the package.
function licenceFiles(folder) {
  const files = [];
  for (const name of readdirSync(folder).sort()) {
    if (!LICENCE_FILE.test(name)) continue;
    if (statSync(path.join(folder, name)).isDirectory()) {
      for (const inner of readdirSync(path.join(folder, name)).sort()) {
        if (statSync(path.join(folder, name, inner)).isFile()) files.push(path.join(name, inner));
      }
    } else {
      files.push(name);
    }
  }
  return files;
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
    packages.push({
      name: manifest.name ?? where.slice(where.lastIndexOf('node_modules/') + 13),
      version: manifest.version ?? entry.version,
      license: manifest.license ?? entry.license,
      author: typeof manifest.author === 'string' ? manifest.author : manifest.author?.name,
      texts: licenceFiles(folder).map((file) => ({ file, text: readFileSync(path.join(folder, file), 'utf8').trimEnd() })),
    });
  }
  return packages.sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
}

export function notices(packages, copyright, title) {
  const names = coveredLicences(copyright);
  const refused = packages.filter((item) => !covered(item.license, names));
  if (refused.length > 0) {
    throw new Error(
      `licences the copyright file does not name for the UI's packages with a text: ${refused
        .map((item) => `${item.name} (${item.license ?? 'none'})`)
        .join(', ')}`,
    );
  }
  const parts = [title, '', ...packages.map((item) => `  ${item.name} ${item.version} (${item.license})`), ''];
  for (const item of packages) {
    parts.push(RULE, `${item.name} ${item.version} — ${item.license}`, RULE);
    if (item.texts.length === 0) {
      const by = item.author ? ` Its author: ${item.author}.` : '';
      parts.push(`The package ships no licence text; its package.json names ${item.license}, whose text is in the copyright file.${by}`);
    }
    for (const { file, text } of item.texts) {
      // Several files: each under its name.
      if (item.texts.length > 1) parts.push(`--- ${file}`);
      parts.push(text, '');
    }
    if (item.texts.length <= 1) parts.push('');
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
      'Packages of the user interface compiled into kestrix, with the licence and notice texts they ship:',
    );
    writeFileSync(outFile, text);
  } catch (error) {
    console.error(`ui_notices: ${error.message}`);
    process.exit(1);
  }
}
