// Mandarin speech for the practice flows: material as the server gives it (characters with
// tone-marked pinyin) spoken by espeak-ng's cmn-latn-pinyin voice, which reads numbered pinyin
// with its tones, padded so that a recording of at least ten seconds hears all of it.

import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { chromium } from 'playwright-core'

const run = promisify(execFile)
const chromiumPath = '/usr/bin/chromium'

const TONE_MARKS = {
  ā: ['a', 1], á: ['a', 2], ǎ: ['a', 3], à: ['a', 4],
  ē: ['e', 1], é: ['e', 2], ě: ['e', 3], è: ['e', 4],
  ī: ['i', 1], í: ['i', 2], ǐ: ['i', 3], ì: ['i', 4],
  ō: ['o', 1], ó: ['o', 2], ǒ: ['o', 3], ò: ['o', 4],
  ū: ['u', 1], ú: ['u', 2], ǔ: ['u', 3], ù: ['u', 4],
  ǖ: ['v', 1], ǘ: ['v', 2], ǚ: ['v', 3], ǜ: ['v', 4], ü: ['v', 0],
}

/** "hǎo" → "hao3"; a syllable without a mark is neutral ("ma5"). */
export function numbered(pinyin) {
  let letters = ''
  let tone = 5
  for (const char of pinyin.trim().toLowerCase()) {
    const mark = TONE_MARKS[char]
    if (!mark) letters += char
    else {
      letters += mark[0]
      if (mark[1]) tone = mark[1]
    }
  }
  return letters ? `${letters}${tone}` : ''
}

/**
 * The words' syllables as numbered pinyin, words apart by a pause. `retone(index, tone)`
 * may give a syllable (counted over all words) another tone, to read it wrong.
 */
export function spokenText(words, retone = (_index, tone) => tone) {
  let index = 0
  return words
    .map((word) =>
      word
        .map((character) => numbered(character.pinyin ?? ''))
        .filter(Boolean)
        .map((syllable) => {
          const tone = Number(syllable.at(-1))
          return syllable.slice(0, -1) + retone(index++, tone)
        })
        .join(' '),
    )
    .join(', ')
}

const LEAD_SECONDS = 1

/**
 * Writes `text` as speech to `file`: a second of lead, the speech, then silence up to
 * `seconds` at least. Resolves with the file and the milliseconds until the speech ends.
 */
export async function speak(text, file, seconds = 12) {
  const raw = `${file}.raw.wav`
  await run('espeak-ng', ['-v', 'cmn-latn-pinyin', '-w', raw, text])
  const spoken = Number((await run('soxi', ['-D', raw])).stdout)
  const tail = Math.max(0.5, seconds - LEAD_SECONDS - spoken)
  await run('sox', [raw, file, 'pad', String(LEAD_SECONDS), tail.toFixed(2)])
  return { file, speakingMs: Math.ceil((LEAD_SECONDS + spoken) * 1000) }
}

/** Chromium hearing `wav` as its microphone: each capture plays it once from its start. */
export function speakingBrowser(wav) {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}%noloop`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  })
}
