// The shapes of the four tones (Chao's five-level pitch values) and how a learner's
// measured contour is laid against them on one chart.

import { numberedPinyin } from '@speech/pinyin/pinyin'
import type { ReadingCharacter } from './readingCharacters'

export interface ToneShape {
  name: string
  /** Chao's pitch values, 1 (low) to 5 (high). */
  chao: string
  /** [position 0…1, Chao value] along the syllable. */
  keys: readonly (readonly [number, number])[]
}

export const TONE_SHAPES: Readonly<Record<1 | 2 | 3 | 4, ToneShape>> = {
  1: { name: '第一声（阴平）', chao: '55', keys: [[0, 5], [1, 5]] },
  2: { name: '第二声（阳平）', chao: '35', keys: [[0, 3], [1, 5]] },
  3: { name: '第三声（上声）', chao: '214', keys: [[0, 2], [0.45, 1], [1, 4]] },
  4: { name: '第四声（去声）', chao: '51', keys: [[0, 5], [1, 1]] },
}

/** Semitones between neighbouring Chao levels in an ordinary speaking voice. */
const SEMITONES_PER_LEVEL = 2

export function toneShape(tone: number): ToneShape | null {
  return tone === 1 || tone === 2 || tone === 3 || tone === 4 ? TONE_SHAPES[tone] : null
}

/** A Chao level as semitones around the speaker's middle (level 3). */
export function chaoToSemitones(level: number): number {
  return (level - 3) * SEMITONES_PER_LEVEL
}

/** The tone's shape sampled at `count` even positions, in semitones. */
export function expectedContour(tone: number, count: number): number[] {
  const shape = toneShape(tone)
  if (!shape || count < 1) return []
  const values: number[] = []
  for (let i = 0; i < count; i++) {
    const at = count === 1 ? 0 : i / (count - 1)
    let k = 0
    while (k < shape.keys.length - 2 && at > shape.keys[k + 1]![0]) k++
    const [x0, y0] = shape.keys[k]!
    const [x1, y1] = shape.keys[k + 1] ?? shape.keys[k]!
    const level = x1 === x0 ? y0 : y0 + ((y1 - y0) * (at - x0)) / (x1 - x0)
    values.push(chaoToSemitones(level))
  }
  return values
}

/**
 * The vertical range that holds every value: at least the five Chao levels with a
 * margin, its ends on level lines so that the axis ticks fall on the levels.
 */
export function chartRange(values: readonly number[]): { low: number; high: number } {
  const even = (value: number, round: (x: number) => number) => round(value / SEMITONES_PER_LEVEL) * SEMITONES_PER_LEVEL
  let low = chaoToSemitones(0)
  let high = chaoToSemitones(6)
  for (const value of values) {
    if (value - 0.5 < low) low = even(value - 0.5, Math.floor)
    if (value + 0.5 > high) high = even(value + 0.5, Math.ceil)
  }
  return { low, high }
}

/** The y-axis value of a Chao level, and back: the chart labels its lines 1 to 5. */
export function semitonesToChao(semitones: number): number {
  return semitones / SEMITONES_PER_LEVEL + 3
}

export interface PitchChartColours {
  text: string
  grid: string
}

/** The chart: the tone's shape dashed, the learner's contour over it, on the five Chao levels. */
export function pitchChartOption(pitch: readonly number[], expectedTone: number, colours: PitchChartColours) {
  const expected = expectedContour(expectedTone, Math.max(pitch.length, 8))
  const range = chartRange([...pitch, ...expected])
  const across = (values: readonly number[]) =>
    values.map((value, i) => [values.length === 1 ? 0 : i / (values.length - 1), value])
  return {
    animation: false,
    grid: { left: 34, right: 14, top: 14, bottom: 26 },
    xAxis: {
      type: 'value',
      min: 0,
      max: 1,
      interval: 1,
      axisLabel: { color: colours.text, formatter: (value: number) => (value === 0 ? '开始' : '结束') },
      axisLine: { lineStyle: { color: colours.grid } },
      splitLine: { show: false },
    },
    yAxis: {
      type: 'value',
      min: range.low,
      max: range.high,
      interval: SEMITONES_PER_LEVEL,
      axisLabel: {
        color: colours.text,
        formatter: (value: number) => {
          const level = semitonesToChao(value)
          return level >= 1 && level <= 5 ? String(level) : ''
        },
      },
      splitLine: { lineStyle: { color: colours.grid } },
    },
    series: [
      {
        name: '标准调形',
        type: 'line',
        data: across(expected),
        showSymbol: false,
        lineStyle: { color: '#67c23a', width: 3, type: 'dashed' },
        itemStyle: { color: '#67c23a' },
      },
      {
        name: '你的音高',
        type: 'line',
        data: across(pitch),
        symbolSize: 6,
        lineStyle: { color: '#f56c6c', width: 3 },
        itemStyle: { color: '#f56c6c' },
      },
    ],
  }
}

/** The reference text of the character alone, read in the tone it should have had. */
export function singleSyllableReference(character: ReadingCharacter): string {
  const tone = character.measure?.expectedTone ?? 0
  const numbered = character.measure?.numberedPinyin || numberedPinyin(character.pinyin).slice(1, -1)
  const syllable = numbered.replace(/[0-9]+$/, '').replace(/[^a-zü:v]/gi, '')
  if (!syllable || tone < 1 || tone > 4) return ''
  return `${character.text}(${syllable}${tone})`
}

const MARKED: Record<string, readonly string[]> = {
  a: ['a', 'ā', 'á', 'ǎ', 'à'],
  e: ['e', 'ē', 'é', 'ě', 'è'],
  i: ['i', 'ī', 'í', 'ǐ', 'ì'],
  o: ['o', 'ō', 'ó', 'ǒ', 'ò'],
  u: ['u', 'ū', 'ú', 'ǔ', 'ù'],
  ü: ['ü', 'ǖ', 'ǘ', 'ǚ', 'ǜ'],
}

/**
 * Numbered pinyin as learners read it: "hao3" → "hǎo", "lv4" → "lǜ", "zi0" → "zi", and the
 * rhotacised "er:1" → "r". Text that is not numbered pinyin is returned as it is.
 */
export function markedPinyin(pinyin: string): string {
  const text = pinyin.trim()
  if (text === 'er:1') return 'r'
  const found = /^([a-zü:]+?)([0-5])$/i.exec(text.replace(/v/g, 'ü').replace(/u:/g, 'ü'))
  if (!found) return text
  const letters = found[1]!.toLowerCase()
  const tone = Number(found[2])
  if (tone < 1 || tone > 4) return letters
  // The mark goes on a or e, on the o of "ou", else on the last vowel.
  let at = letters.search(/[ae]/)
  if (at < 0) at = letters.indexOf('ou')
  if (at < 0) {
    for (let i = letters.length - 1; i >= 0; i--) {
      if (MARKED[letters[i]!]) {
        at = i
        break
      }
    }
  }
  if (at < 0) return letters
  return letters.slice(0, at) + MARKED[letters[at]!]![tone] + letters.slice(at + 1)
}
