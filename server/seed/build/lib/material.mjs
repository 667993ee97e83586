// Practice-centre papers, pronunciation items and special-practice papers.
import { annotate } from './pinyin.mjs';
import { parseSyllable } from './syllables.mjs';
import { checkText } from './check.mjs';
import { singles, words, paragraphs, plainText } from './exam.mjs';

function chunk(list, size) {
  const out = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

const GROUP_SIZE = { 1: 15, 2: 9, 5: 10, 6: 9 };

export function buildPracticePaper(source, id, sort) {
  const where = source.title;
  const base = { id, title: source.title, fast: 5, test_type: source.test_type, classify_id: source.classify_id, sort };
  if (source.test_type === 3 || source.test_type === 4) {
    const paras = paragraphs(source.text, where);
    return { ...base, details: { paragraphs: paras, text: plainText(paras), author: source.author ?? '', audio: '' } };
  }
  let list;
  if (source.singles) list = singles(source.singles, where);
  else if (source.singlePairs) list = singles(source.singlePairs.replace(/\s+/g, ''), where);
  else if (source.pairs) list = words(source.pairs, where);
  else list = words(source.words, where);
  const groups = chunk(list, GROUP_SIZE[source.test_type]).map((group) => ({ words: group, audio: '' }));
  return { ...base, details: { groups } };
}

// The final of a syllable as the pinyin table names it (y/w spellings and ü after j q x undone).
const ZERO_INITIAL = {
  yi: 'i', ya: 'ia', ye: 'ie', yao: 'iao', you: 'iou', yan: 'ian', yin: 'in', yang: 'iang',
  ying: 'ing', yong: 'iong', yu: 'v', yue: 've', yuan: 'van', yun: 'vn', wu: 'u', wa: 'ua',
  wo: 'uo', wai: 'uai', wei: 'uei', wan: 'uan', wen: 'uen', wang: 'uang', weng: 'ueng',
};
const INITIALS = ['zh', 'ch', 'sh', 'b', 'p', 'm', 'f', 'd', 't', 'n', 'l', 'g', 'k', 'h', 'j', 'q', 'x',
  'r', 'z', 'c', 's'];

export function splitSyllable(base) {
  if (ZERO_INITIAL[base]) return { initial: '', final: ZERO_INITIAL[base] };
  const initial = INITIALS.find((i) => base.startsWith(i)) ?? '';
  let rest = base.slice(initial.length);
  if ('jqx'.includes(initial) && rest.startsWith('u')) rest = 'v' + rest.slice(1);
  if (rest === 'ui') rest = 'uei';
  else if (rest === 'iu') rest = 'iou';
  else if (rest === 'un') rest = 'uen';
  return { initial, final: rest };
}

function matches(char, check) {
  const s = parseSyllable(char.pinyin);
  if (!s) return false;
  const parts = splitSyllable(s.base);
  if (check.initial) return parts.initial === check.initial;
  if (check.final) return parts.final === check.final.replace('ü', 'v');
  return s.tone === check.tone;
}

export function buildPronounceItem(source, id, where) {
  const mono = singles(source.mono, where);
  for (const [char] of mono) {
    if (!matches(char, source.check)) throw new Error(`${where}: ${char.text} ${char.pinyin} does not fit`);
  }
  const poly = words(source.poly, where);
  for (const word of poly) {
    const fits = source.check.tone === 3 && source.letter === '上上相连'
      ? word.every((c) => matches(c, source.check))
      : word.some((c) => matches(c, source.check));
    if (!fits) throw new Error(`${where}: word ${word.map((c) => c.text).join('')} does not fit`);
  }
  return {
    id,
    letter: source.letter,
    skill_title: source.skill_title,
    demonstrator: source.demonstrator,
    skill_content: source.skill_content,
    skill_thumbnail: '',
    monosyllable: { words: mono },
    polysyllabic: { words: poly },
  };
}

export function topicLines(topic, where) {
  const lines = [topic.title, ...topic.points].map((line) => annotate(line, where));
  lines.forEach((line) => checkText(line, where));
  return lines;
}

export function specialPaper({ id, title, test_type, classify_id, sort, lines, text = '' }) {
  return { id, title, fast: 6, test_type, classify_id, sort, details: { groups: lines, text } };
}

export { chunk };
