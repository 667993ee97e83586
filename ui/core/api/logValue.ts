// Makes request and response values safe and short enough for log lines.

// By rule rather than by list, so a new form field is masked the day it is added.
// Keys are compared without case and separators: "old_password", "oldPassword" and
// "X-Token" all count.
const SECRET_WORDS = /password|passwd|pwd|captcha|token|secret|signature|ticket|apikey|credential/
// A key ending in "code" holds a one-time code when its value is text (code, smsCode,
// verify_code); a number there is a status and an address is a QR picture, both harmless.
const CODE_KEY = /code$/

function isMasked(key: string, value: unknown): boolean {
  const name = key.toLowerCase().replace(/[-_\s]/g, '')
  if (SECRET_WORDS.test(name)) return true
  return CODE_KEY.test(name) && typeof value === 'string' && !/^https?:\/\//i.test(value)
}

const MAX_DEPTH = 5
const MAX_ITEMS = 20
const MAX_STRING = 300

function reduce(value: unknown, depth: number): unknown {
  if (depth > MAX_DEPTH) return '[deep]'
  if (typeof value === 'string') {
    return value.length > MAX_STRING ? `${value.slice(0, MAX_STRING)}…(${value.length}字)` : value
  }
  if (Array.isArray(value)) {
    const kept = value.slice(0, MAX_ITEMS).map((item) => reduce(item, depth + 1))
    if (value.length > MAX_ITEMS) kept.push(`…(共${value.length}项)`)
    return kept
  }
  if (value !== null && typeof value === 'object') {
    if (value instanceof Date) return value
    const out: Record<string, unknown> = {}
    for (const [key, item] of Object.entries(value)) {
      out[key] = isMasked(key, item) ? '***' : reduce(item, depth + 1)
    }
    return out
  }
  return value
}

/** One-line, masked, length-limited text of a value for the client log. */
export function shortenLogValue(value: unknown, limit = 1000): string {
  if (value === undefined || value === null || value === '') return '-'
  let text: string
  if (typeof value === 'string') {
    text = value
  } else {
    let json: string | undefined
    try {
      json = JSON.stringify(reduce(value, 0))
    } catch {
      json = undefined
    }
    text = json ?? String(value)
  }
  text = text.replace(/\s+/g, ' ')
  if (text.length > limit) text = `${text.slice(0, limit)}…(共${text.length}字)`
  return text
}
