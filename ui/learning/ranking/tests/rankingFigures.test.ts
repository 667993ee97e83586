import { describe, expect, it } from 'vitest'
import type { RankingItem } from '@core/api/endpoints/examTypes'
import { avatarAddress, avatarLetter, isMe, rankingFigures, rankingRows, scoreText } from '../rankingFigures'

const board: RankingItem[] = [
  { user_id: 11, user_nickname: '甲', score: 98, total_score: 98 },
  { user_id: 12, user_nickname: '乙', score: 93.2, total_score: '93.2' },
  { user_id: 13, user_nickname: '丙', score: 90, total_score: 'n/a' },
  { user_id: 14, user_nickname: '丁', score: 85.5, total_score: 85.5 },
  { user_id: '15', user_nickname: '', score: 85.5, total_score: 85.5 },
]

describe('ranking figures', () => {
  it('counts, averages (non-numbers as 0), takes the top and finds me by id as text', () => {
    expect(rankingFigures(board, '14')).toEqual({ participants: 5, average: 72.4, highest: 98, myPlace: 4 })
    expect(rankingFigures(board, '15').myPlace).toBe(5)
  })

  it('a learner not on the board, or without an id, is at place 0', () => {
    expect(rankingFigures(board, '99').myPlace).toBe(0)
    expect(rankingFigures([{ user_id: '' }], '').myPlace).toBe(0)
    expect(isMe({ user_id: undefined }, '')).toBe(false)
  })

  it('an empty board has all figures 0', () => {
    expect(rankingFigures([], '11')).toEqual({ participants: 0, average: 0, highest: 0, myPlace: 0 })
  })
})

describe('ranking rows', () => {
  it('start at the fourth place with the gaps rounded up', () => {
    const rows = rankingRows(board)
    expect(rows.map((row) => [row.place, row.gapToTop, row.gapToAbove])).toEqual([
      [4, 13, 5],
      [5, 13, 0],
    ])
  })

  it('three or fewer entries give no rows', () => {
    expect(rankingRows(board.slice(0, 3))).toEqual([])
  })

  it('tiers change after 10 and after 30', () => {
    const many = Array.from({ length: 32 }, (_, i) => ({ user_id: i, score: 100 - i }))
    const tiers = rankingRows(many).map((row) => `${row.place}:${row.tier}`)
    expect(tiers).toContain('10:top')
    expect(tiers).toContain('11:middle')
    expect(tiers).toContain('30:middle')
    expect(tiers).toContain('31:low')
  })

  it.each([
    [98, '98'],
    [85.5, '85.5'],
    ['93.25', '93.3'],
    [undefined, '0'],
  ])('score %s shows as %s', (score, text) => {
    expect(scoreText(score)).toBe(text)
  })

  it('avatars are repaired without a default host; no avatar shows the first character or ?', () => {
    expect(avatarAddress({ user_avatar: '//cdn.example.cn/a.png' })).toBe('https://cdn.example.cn/a.png')
    expect(avatarAddress({ user_avatar: '/uploads/a.png' })).toBe('/uploads/a.png')
    expect(avatarLetter({ user_nickname: '晴川' })).toBe('晴')
    expect(avatarLetter({ user_nickname: '' })).toBe('?')
  })
})
