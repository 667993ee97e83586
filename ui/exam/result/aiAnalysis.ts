import { reactive } from 'vue'
import { examApi } from '@core/api/endpoints/examApi'
import type { NumberLike } from '@core/api/endpoints/examTypes'
import { errorMessage } from '@core/api/errors'
import { envelopeText, isSuccess } from '@core/api/types'

// The answer detail's AI analysis of the topic-speaking answer: asked once,
// then polled until the server says it is done or failed, within a limit.

export const DETAIL_POLL_INTERVAL_MS = 2000
export const DETAIL_MAX_POLLS = 45
export const TIMEOUT_TEXT = '分析超时，请重试'

/** −2 none shown, 0 waiting, 2 analysing, 1 done, −1 failed. */
export type DetailAiStatus = -2 | 0 | 2 | 1 | -1

export interface Dimension {
  name: string
  score: number
  comment: string
}

export interface AiAnalysisState {
  status: DetailAiStatus
  error: string
  textPunctuated: string
  summary: string
  dimensions: Dimension[]
  suggestions: string[]
  content: string
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

function dimension(value: unknown): Dimension {
  const d = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>
  const score = Number(d.score)
  return { name: text(d.name), score: Number.isFinite(score) ? score : 0, comment: text(d.comment) }
}

function statusOf(value: unknown): DetailAiStatus {
  const n = Number(value ?? 0)
  return n === 1 || n === -1 || n === 2 || n === -2 ? n : 0
}

export class AiAnalysisPoller {
  readonly state: AiAnalysisState = reactive({
    status: -2,
    error: '',
    textPunctuated: '',
    summary: '',
    dimensions: [],
    suggestions: [],
    content: '',
  })

  private detailsId: NumberLike | null = null
  private polls = 0
  private timer: ReturnType<typeof setInterval> | null = null
  private inFlight = false
  private closed = false
  private refreshed = false
  /** Replies to requests of an earlier round (before a time-out or retry) are not news. */
  private round = 0

  /** `onDone` runs once, the first time the analysis is reported done. */
  constructor(private readonly onDone: () => void) {}

  /**
   * Starts for the topic-speaking section. An answer shows its analysis when it has a transcript
   * to analyse or the server already has an analysis under way or ended (a free talk often has no
   * transcript, yet the server analyses its recording); otherwise nothing is shown.
   */
  start(section: { id?: NumberLike | null; paper_result?: unknown; ai_status?: unknown } | undefined): void {
    const id = section?.id
    const known = Number(section?.ai_status)
    const analysed = known === 1 || known === 2 || known === -1
    if (id === undefined || id === null || id === '' || (!text(section?.paper_result) && !analysed)) {
      this.stopPolling()
      this.state.status = -2
      return
    }
    this.detailsId = id
    this.state.status = known === 1 ? 1 : known === 2 ? 2 : 0
    void this.ask(false)
    this.startPolling()
  }

  retry(): void {
    this.round++
    this.state.status = 0
    this.state.error = ''
    void this.ask(true)
    this.startPolling()
  }

  close(): void {
    this.closed = true
    this.stopPolling()
  }

  get pollCount(): number {
    return this.polls
  }

  private startPolling(): void {
    this.stopPolling()
    this.polls = 0
    this.timer = setInterval(() => this.tick(), DETAIL_POLL_INTERVAL_MS)
  }

  private stopPolling(): void {
    if (this.timer !== null) clearInterval(this.timer)
    this.timer = null
  }

  private tick(): void {
    if (this.polls >= DETAIL_MAX_POLLS) {
      this.stopPolling()
      this.round++
      this.state.status = -1
      this.state.error = TIMEOUT_TEXT
      return
    }
    this.polls++
    void this.ask(false)
  }

  private async ask(asRetry: boolean): Promise<void> {
    if (this.inFlight || this.closed || this.detailsId === null) return
    this.inFlight = true
    const round = this.round
    try {
      const reply = await examApi.aiAnalyze({ details_id: this.detailsId })
      if (this.closed || round !== this.round) return
      if (!isSuccess(reply)) {
        this.state.status = -2
        this.state.error = envelopeText(reply)
        this.stopPolling()
        return
      }
      const data = reply.data ?? {}
      const analysis = (data.analysis ?? {}) as Record<string, unknown>
      const status = statusOf(data.ai_status)
      this.state.status = status
      this.state.content = text(data.content)
      this.state.error = text(data.error)
      if (typeof analysis.text_punctuated === 'string') this.state.textPunctuated = analysis.text_punctuated.trim()
      this.state.summary = text(analysis.summary)
      this.state.dimensions = Array.isArray(analysis.dimensions) ? analysis.dimensions.map(dimension) : []
      this.state.suggestions = Array.isArray(analysis.suggestions) ? analysis.suggestions.map(text).filter(Boolean) : []
      if (status === 1) {
        this.stopPolling()
        if (!this.refreshed) {
          this.refreshed = true
          this.onDone()
        }
      } else if (status === -1) {
        this.stopPolling()
      } else if (status === 2 && this.timer === null) {
        this.startPolling()
      }
    } catch (err) {
      if (asRetry && !this.closed && round === this.round) {
        this.state.status = -1
        this.state.error = errorMessage(err) || '网络请求失败'
      }
    } finally {
      this.inFlight = false
    }
  }
}
