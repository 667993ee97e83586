// The leaderboard's figures and the rows below its podium.
import type { RankingItem } from '@core/api/endpoints/examTypes'
import { normalizeMediaUrlWithBase } from '@core/api/mediaUrl'
import { serverText } from '@core/api/types'

export interface RankingFigures {
  participants: number
  /** Mean `total_score`, one decimal. */
  average: number
  highest: number
  /** 1-based place of the learner; 0 when not on the board. */
  myPlace: number
}

function scoreOf(value: unknown): number {
  const number = Number(value)
  return value === null || value === undefined || value === '' || Number.isNaN(number) ? 0 : number
}

/** Compared as text: the store keeps ids as text, the server may send numbers. */
export function isMe(entry: RankingItem, userId: string): boolean {
  return userId !== '' && serverText(entry.user_id) === userId
}

export function rankingFigures(entries: readonly RankingItem[], userId: string): RankingFigures {
  const total = entries.reduce((sum, entry) => sum + scoreOf(entry.total_score), 0)
  return {
    participants: entries.length,
    average: entries.length === 0 ? 0 : Math.round((total / entries.length) * 10) / 10,
    highest: scoreOf(entries[0]?.total_score),
    myPlace: entries.findIndex((entry) => isMe(entry, userId)) + 1,
  }
}

export type RowTier = 'top' | 'middle' | 'low'

export interface RankingRow {
  place: number
  entry: RankingItem
  /** Points to the first place, rounded up. */
  gapToTop: number
  /** Points to the entry just above, rounded up. */
  gapToAbove: number
  tier: RowTier
}

const gap = (above: unknown, own: unknown) => {
  const difference = scoreOf(above) - scoreOf(own)
  return difference > 0 ? Math.ceil(difference) : 0
}

/** The entries from the fourth place on; the first three stand on the podium. */
export function rankingRows(entries: readonly RankingItem[]): RankingRow[] {
  return entries.slice(3).map((entry, offset) => {
    const place = offset + 4
    return {
      place,
      entry,
      gapToTop: gap(entries[0]?.score, entry.score),
      gapToAbove: gap(entries[place - 2]?.score, entry.score),
      tier: place <= 10 ? 'top' : place <= 30 ? 'middle' : 'low',
    }
  })
}

/** Whole scores without a decimal, others with one. */
export function scoreText(score: unknown): string {
  const number = scoreOf(score)
  return Number.isInteger(number) ? String(number) : number.toFixed(1)
}

/** The avatar's address, repaired but not completed with a default host. */
export function avatarAddress(entry: RankingItem): string {
  return normalizeMediaUrlWithBase(serverText(entry.user_avatar), '')
}

/** Shown instead of a missing avatar: the nickname's first character, or "?". */
export function avatarLetter(entry: RankingItem): string {
  return [...serverText(entry.user_nickname)][0] ?? '?'
}
