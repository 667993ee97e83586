// Makes the small media files of the seed (needs espeak-ng, sox, lame, ffmpeg and the Noto CJK
// fonts): lesson audio and video, course covers, the exam introduction video and the notice
// attachment. Lengths go to media-info.json for build.mjs. Run again only when these change.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { courses, notices, examSettings } from './sources/site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const mediaDir = path.resolve(here, '..', 'media');
const work = mkdtempSync(path.join(tmpdir(), 'kestrix-media-'));
const FONT = '/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc';
const info = {};

const run = (program, args) => execFileSync(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
const out = (relative) => {
  const file = path.join(mediaDir, relative);
  mkdirSync(path.dirname(file), { recursive: true });
  return file;
};
const seconds = (file) =>
  Number(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file]).toString());

// Narration as 16 kHz mono WAV.
function speak(text, name) {
  const raw = path.join(work, `${name}-raw.wav`);
  const wav = path.join(work, `${name}.wav`);
  run('espeak-ng', ['-v', 'cmn', '-s', '150', '-w', raw, text]);
  run('sox', [raw, '-r', '16000', '-c', '1', wav, 'vol', '0.8', 'pad', '0.3', '0.5']);
  return wav;
}

function slide(color, text, size, file) {
  const [w, h] = size;
  run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=${color}:s=${w}x${h}`,
    '-frames:v', '1', '-vf',
    `drawtext=fontfile=${FONT}:text='${text}':fontcolor=white:fontsize=${Math.round(h / 6)}:x=(w-text_w)/2:y=(h-text_h)/2`,
    file]);
}

function video(color, title, narration, relative) {
  const picture = path.join(work, `${path.basename(relative)}.png`);
  slide(color, title, [320, 180], picture);
  const wav = speak(narration, path.basename(relative));
  const file = out(relative);
  // -shortest does not stop a looped picture in time, so the length is given.
  run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-loop', '1', '-framerate', '1', '-i', picture,
    '-i', wav, '-t', String(seconds(wav)), '-c:v', 'libx264', '-tune', 'stillimage', '-pix_fmt', 'yuv420p',
    '-r', '1', '-c:a', 'aac', '-b:a', '24k', '-ac', '1', '-movflags', '+faststart', file]);
  info[relative] = Math.round(seconds(file) * 10) / 10;
}

function audio(narration, relative) {
  const wav = speak(narration, path.basename(relative));
  const file = out(relative);
  run('lame', ['--quiet', '-b', '16', '-m', 'm', wav, file]);
  info[relative] = Math.round(seconds(file) * 10) / 10;
}

for (const course of courses) {
  slide(course.cover.color, course.cover.text, [400, 225], out(`courses/course-${course.id}.png`));
  slide(course.cover.color, course.cover.text, [160, 90], out(`courses/course-${course.id}-thumb.png`));
  course.lessons.forEach((lesson, n) => {
    const relative = `courses/course-${course.id}-lesson-${n + 1}.${course.isvideo === 1 ? 'mp4' : 'mp3'}`;
    if (course.isvideo === 1) video(course.cover.color, lesson.title, lesson.narration, relative);
    else audio(lesson.narration, relative);
  });
}
video('#2f7fe0', '普通话水平模拟测试', examSettings.introduction_narration, examSettings.introduction_video);
for (const notice of notices) {
  if (notice.attachment) writeFileSync(out(notice.attachment), notice.attachmentText);
}

writeFileSync(path.join(here, 'media-info.json'), JSON.stringify(info, null, 1) + '\n');
rmSync(work, { recursive: true });
console.log(info);
