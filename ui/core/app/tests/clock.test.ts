import { describe, expect, it } from 'vitest'
import { formatClock } from '../clock'

describe('mm:ss', () => {
  it.each([
    { seconds: 90, want: '01:30' },
    { seconds: 1200, want: '20:00' },
    { seconds: 0, want: '00:00' },
    { seconds: 59.9, want: '00:59' },
    { seconds: 6000, want: '100:00' },
    { seconds: -5, want: '00:00' },
    { seconds: Number.NaN, want: '00:00' },
  ])('$seconds s → $want', ({ seconds, want }) => {
    expect(formatClock(seconds)).toBe(want)
  })
})
