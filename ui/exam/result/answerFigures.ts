import type { NumberLike, RecordSection, RecordSections } from '@core/api/endpoints/examTypes'
import { oneDecimal, scoreValue } from '@core/stores/grades'

// The answer detail's sections and the figures over them.

export type SectionKey = 'monosyllable' | 'polysyllabic' | 'reading' | 'proposition'

export interface SectionInfo {
  key: SectionKey
  numeral: string
  title: string
  defaultFullMarks: number
}

export const SECTIONS: readonly SectionInfo[] = [
  { key: 'monosyllable', numeral: '一', title: '读单音节字词', defaultFullMarks: 10 },
  { key: 'polysyllabic', numeral: '二', title: '读多音节词语', defaultFullMarks: 20 },
  { key: 'reading', numeral: '三', title: '朗读短文', defaultFullMarks: 30 },
  { key: 'proposition', numeral: '四', title: '命题说话', defaultFullMarks: 40 },
]

export interface DetailCharacter {
  text: string
  pinyin: string
  confidence_level?: number
  particulars?: Record<string, unknown>
  [field: string]: unknown
}

export type LoadedSections = Partial<Record<SectionKey, RecordSection & { id?: NumberLike; paper_result?: string; ai_status?: NumberLike }>>

/** Full marks of a section: its own when positive, else the item's. */
export function fullMarksOf(section: RecordSection | undefined, info: SectionInfo): number {
  const own = scoreValue(section?.full_marks)
  return own > 0 ? own : info.defaultFullMarks
}

export interface DetailFigures {
  /** With exactly one decimal. */
  total: string
  errors: number
  /** Whole per cent. */
  averageRate: number
}

/** A section's score as a whole per cent of its full marks. */
export function sectionRate(section: RecordSection | undefined, info: SectionInfo): number {
  return Math.round((scoreValue(section?.total_score) / fullMarksOf(section, info)) * 100)
}

export function detailFigures(sections: LoadedSections): DetailFigures {
  let total = 0
  let errors = 0
  const rates: number[] = []
  for (const info of SECTIONS) {
    const section = sections[info.key]
    if (!section) continue
    const score = scoreValue(section.total_score)
    total += score
    errors += scoreValue(section.error_number)
    const hasFullMarks = section.full_marks !== undefined && section.full_marks !== null && section.full_marks !== ''
    if (score > 0 || hasFullMarks) rates.push(sectionRate(section, info))
  }
  const averageRate = rates.length ? Math.round(rates.reduce((a, b) => a + b, 0) / rates.length) : 0
  return { total: oneDecimal(total).toFixed(1), errors, averageRate }
}

/** Green from 90 %, orange from 70 %, red below. */
export function rateColour(section: RecordSection | undefined, info: SectionInfo): string {
  const share = scoreValue(section?.total_score) / fullMarksOf(section, info)
  if (share >= 0.9) return '#67c23a'
  if (share >= 0.7) return '#e6a23c'
  return '#f56c6c'
}

function asCharacter(value: unknown): DetailCharacter | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const c = value as Record<string, unknown>
  return { ...c, text: typeof c.text === 'string' ? c.text : '', pinyin: typeof c.pinyin === 'string' ? c.pinyin : '' }
}

/** A word's characters, whether the server sent a list or one character. */
export function wordCharacters(word: unknown): DetailCharacter[] {
  const list = Array.isArray(word) ? word : [word]
  return list.map(asCharacter).filter((c): c is DetailCharacter => c !== null)
}

/** The sections a record detail answer holds, with the single syllables flattened. */
export function detailSections(data: RecordSections & { details?: RecordSections }): LoadedSections {
  const details = (data.details ?? data) as LoadedSections
  const sections: LoadedSections = {}
  for (const info of SECTIONS) {
    const section = details[info.key]
    if (section && typeof section === 'object') sections[info.key] = section
  }
  return sections
}

/** How a character is marked: 2 misread (orange), 3 wrong (red). */
export function markOf(character: DetailCharacter): 'misread' | 'wrong' | '' {
  const level = Number(character.confidence_level)
  if (level === 2) return 'misread'
  if (level === 3) return 'wrong'
  return ''
}
