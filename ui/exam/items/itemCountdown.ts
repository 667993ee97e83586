import { ref, type Ref } from 'vue'

// An exam item's budget of recording time. It runs only while the learner
// records and a new recording does not reset it, so the item's time limit
// bounds all of its attempts together.

const TICK_MS = 1000

export class ItemCountdown {
  readonly remaining: Ref<number>
  private timer: ReturnType<typeof setInterval> | null = null

  constructor(
    readonly limitSeconds: number,
    private readonly onZero: () => void,
  ) {
    this.remaining = ref(limitSeconds)
  }

  get running(): boolean {
    return this.timer !== null
  }

  /** Seconds of the budget used so far. */
  get used(): number {
    return this.limitSeconds - this.remaining.value
  }

  start(): void {
    this.stop()
    if (this.remaining.value <= 0) {
      this.onZero()
      return
    }
    this.timer = setInterval(() => {
      this.remaining.value = Math.max(0, this.remaining.value - 1)
      if (this.remaining.value > 0) return
      this.stop()
      this.onZero()
    }, TICK_MS)
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer)
    this.timer = null
  }
}
