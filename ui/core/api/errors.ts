/** A failed API call. `shown` means the learner has already seen a toast for it. */
export class ApiError extends Error {
  readonly status: number | null
  readonly body: unknown
  readonly shown: boolean

  constructor(message: string, init: { status?: number | null; body?: unknown; shown?: boolean } = {}) {
    super(message)
    this.name = 'ApiError'
    this.status = init.status ?? null
    this.body = init.body
    this.shown = init.shown ?? false
  }
}

/** Message of any thrown value; host errors are bare strings without one. */
export function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message
  if (typeof err === 'string') return err
  return String(err)
}
