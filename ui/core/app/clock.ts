const pad = (n: number) => String(n).padStart(2, '0')

/** "mm:ss": 90 → "01:30", 1200 → "20:00". Negative and fractional input is clamped and floored. */
export function formatClock(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`
}
