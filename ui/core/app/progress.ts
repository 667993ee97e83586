/** Whole percent of a transfer whose size is known, never above 100. */
export function progressPercent(done: number, total: number): number {
  return Math.min(100, Math.round((done / total) * 100))
}
