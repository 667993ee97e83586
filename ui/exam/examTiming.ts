// The simulated exam's built-in times, in seconds. A paper may replace an
// item's minimum answer and recording maximum (see examRecords.ts); the
// total budget and the items' countdowns always start from these.

export const EXAM_TOTAL_SECONDS = 20 * 60
export const SOUND_CHECK_SECONDS = 10
export const TOPIC_PREPARATION_SECONDS = 30

export type ExamItemKey = 'monosyllable' | 'polysyllabic' | 'reading' | 'proposition'

export interface ItemTiming {
  /** Shortest answer that may be submitted. */
  minSeconds: number
  /** The item's time limit: its countdown starts here. */
  limitSeconds: number
}

export const ITEM_TIMING: Readonly<Record<ExamItemKey, ItemTiming>> = {
  monosyllable: { minSeconds: 30, limitSeconds: 3.5 * 60 },
  polysyllabic: { minSeconds: 30, limitSeconds: 2.5 * 60 },
  reading: { minSeconds: 60, limitSeconds: 240 },
  proposition: { minSeconds: 60, limitSeconds: 180 },
}
