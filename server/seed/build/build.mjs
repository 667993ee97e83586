// Builds the seed data of kestrix-server. `node make_media.mjs` first (lesson audio and video,
// covers; it records their lengths in media-info.json), then `node build.mjs`, which writes
// ../*.json and polyphone-review.txt: every polyphone met with the reading chosen, to check by hand.
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { reviewLog } from './lib/pinyin.mjs';
import { buildExamPaper, singles, words, paragraphs, plainText } from './lib/exam.mjs';
import { buildPracticePaper, buildPronounceItem, topicLines, specialPaper, chunk } from './lib/material.mjs';
import { examPapers, quickPaper } from './sources/exam_papers.mjs';
import { practiceClassifies, practicePapers } from './sources/practice.mjs';
import { pronounceTypes } from './sources/pronounce.mjs';
import { specialClassifies, specialTopics } from './sources/focused_practice.mjs';
import * as site from './sources/site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const seedDir = path.resolve(here, '..');

// One character object a line keeps the files short and their diffs readable.
function write(name, value) {
  const text = JSON.stringify(value, null, 1).replace(
    /\{\s*"text": ("(?:[^"\\]|\\.)*"),\s*"pinyin": ("(?:[^"\\]|\\.)*")\s*\}/g,
    '{"text": $1, "pinyin": $2}').replace(
    /\[\s*((?:\{"text": "(?:[^"\\]|\\.)*", "pinyin": "(?:[^"\\]|\\.)*"\},?\s*)+)\]/g,
    (_, items) => '[' + items.trim().split(/\},\s*/).join('}, ') + ']');
  writeFileSync(path.join(seedDir, name), text + '\n');
}

// Times in the sources are Beijing time.
function epochSeconds(text) {
  const iso = text.length === 10 ? `${text}T08:00:00+08:00` : `${text.replace(' ', 'T')}:00+08:00`;
  const seconds = Date.parse(iso) / 1000;
  if (!Number.isFinite(seconds)) throw new Error(`bad time ${text}`);
  return seconds;
}

// ---- papers
const papers = [];
examPapers.forEach((source, index) => papers.push(buildExamPaper(source, index + 1, { full: true })));
papers.push(buildExamPaper(quickPaper, examPapers.length + 1, { full: false }));

practicePapers.forEach((source, index) => papers.push(buildPracticePaper(source, 101 + index, index + 1)));

let specialId = 201;
const special = [];
const addSpecial = (fields) => special.push(specialPaper({ id: specialId++, sort: special.length + 1, ...fields }));
examPapers.forEach((source, index) => {
  const mono = singles(source.monosyllable, source.title).map(([char]) => char);
  const label = `第${'一二三'[index]}套`;
  addSpecial({ title: `模拟卷${label}字表（上）`, test_type: 1, classify_id: 71, lines: chunk(mono.slice(0, 50), 10) });
  addSpecial({ title: `模拟卷${label}字表（下）`, test_type: 1, classify_id: 71, lines: chunk(mono.slice(50), 10) });
});
for (const source of practicePapers.filter((p) => p.test_type === 1)) {
  addSpecial({ title: source.title, test_type: 1, classify_id: 72, lines: chunk(singles(source.singles, source.title).map(([c]) => c), 10) });
}
examPapers.forEach((source, index) => {
  addSpecial({ title: `模拟卷第${'一二三'[index]}套词表`, test_type: 2, classify_id: 73, lines: words(source.polysyllabic, source.title) });
});
for (const source of practicePapers.filter((p) => p.test_type === 2)) {
  addSpecial({ title: source.title, test_type: 2, classify_id: 74, lines: words(source.words, source.title) });
}
for (const source of examPapers) {
  const paras = paragraphs(source.essay, source.essayTitle);
  addSpecial({ title: source.essayTitle, test_type: 3, classify_id: 75, lines: paras, text: plainText(paras) });
}
for (const source of practicePapers.filter((p) => p.test_type === 3)) {
  const paras = paragraphs(source.text, source.title);
  addSpecial({ title: source.title, test_type: 3, classify_id: source.classify_id === 31 ? 76 : 75, lines: paras, text: plainText(paras) });
}
for (const topic of specialTopics) {
  addSpecial({ title: topic.title, test_type: 4, classify_id: topic.classify_id, lines: topicLines(topic, topic.title) });
}
papers.push(...special);

const ids = new Set(papers.map((p) => p.id));
if (ids.size !== papers.length) throw new Error('paper ids repeat');
write('papers.json', papers);

// ---- categories of papers
const classifies = [
  ...practiceClassifies.map((c, i) => ({ ...c, fast: 5, sort: i + 1 })),
  ...specialClassifies.map((c, i) => ({ ...c, fast: 6, sort: i + 1 })),
];
for (const paper of papers) {
  if (paper.classify_id && !classifies.some((c) => c.id === paper.classify_id && c.fast === paper.fast && c.test_type === paper.test_type)) {
    throw new Error(`${paper.title}: category ${paper.classify_id} does not fit`);
  }
}
write('classifies.json', classifies);

// ---- pronunciation
const pronounce = { types: [], items: [] };
let itemId = 1;
pronounceTypes.forEach((type, typeIndex) => {
  pronounce.types.push({ id: type.id, title: type.title, sort: typeIndex + 1 });
  for (const sound of type.sounds) {
    for (const item of sound.items) {
      const details = buildPronounceItem(item, itemId, `${type.title}/${item.letter}`);
      pronounce.items.push({ id: itemId, type_id: type.id, sound: sound.sound, sort: itemId, details });
      itemId += 1;
    }
  }
});
write('pronounce.json', pronounce);

// ---- courses, notices, releases, settings
const mediaInfo = JSON.parse(readFileSync(path.join(here, 'media-info.json'), 'utf8'));
function mediaSeconds(file) {
  if (!(file in mediaInfo)) throw new Error(`media ${file} missing: run make_media.mjs`);
  return mediaInfo[file];
}
function clock(seconds) {
  const s = Math.round(seconds);
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}

let lessonId = 1;
const courses = site.courses.map((course, index) => ({
  id: course.id,
  title: course.title,
  image: `courses/course-${course.id}.png`,
  tags: course.tags,
  introduction: course.introduction,
  category_name: course.category_name,
  weight: course.weight,
  visits: course.visits,
  type: course.type,
  isvideo: course.isvideo,
  update_time: epochSeconds(course.updated),
  sort: index + 1,
  lessons: course.lessons.map((lesson, n) => {
    const video = `courses/course-${course.id}-lesson-${n + 1}.${course.isvideo === 1 ? 'mp4' : 'mp3'}`;
    return {
      id: lessonId++,
      title: lesson.title,
      video,
      thumbnail: `courses/course-${course.id}-thumb.png`,
      video_time: clock(mediaSeconds(video)),
      sort: n + 1,
    };
  }),
}));
write('courses.json', courses);

write('notices.json', site.notices.map((n) => ({
  id: n.id, platform: 0, title: n.title, content: n.content, create_time: epochSeconds(n.created),
  attachment: n.attachment,
})));

write('releases.json', site.releases.map((r) => ({
  id: r.id, platform: 0, version: r.version, enforce: r.enforce, create_date: r.date, content: r.content,
})));

mediaSeconds(site.examSettings.introduction_video);
write('settings.json', {
  introduction_video: site.examSettings.introduction_video,
  special_reminder: site.examSettings.special_reminder,
  upgrade_text: site.upgradeText,
  packages: site.latestPackages,
});

const seen = new Map();
for (const r of reviewLog) {
  const key = `${r.char}\t${r.reading}${r.forced ? '*' : ''}\t(${r.readings.join('/')})\t${r.context}`;
  if (!seen.has(key)) seen.set(key, r.where);
}
const lines = [...seen].map(([key, where]) => `${key}\t${where}`).sort();
writeFileSync(path.join(here, 'polyphone-review.txt'),
  '# character, reading chosen (* = fixed in the source), readings, context, material\n' +
  lines.join('\n') + '\n');
console.log(`papers ${papers.length}, categories ${classifies.length}, pronunciation items ${pronounce.items.length}, ` +
  `courses ${courses.length}, polyphones reviewed ${reviewLog.length}`);
