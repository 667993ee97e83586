import { computed, onScopeDispose, ref } from 'vue'
import type { SmsEvent } from '@core/api/endpoints/learningTypes'
import { SMS_RESEND_SECONDS, sendSmsCode } from './smsCode'

const TICK_MS = 1000

/**
 * One form's "send code" button: its countdown after a code went out and its
 * busy state while the request runs. Each form has its own.
 */
export function useSmsCode(event: SmsEvent, emptyMobileText?: string) {
  const seconds = ref(0)
  const busy = ref(false)
  let timer: ReturnType<typeof setInterval> | null = null
  // A reset while a request runs means its form was closed: its answer no longer counts down.
  let generation = 0

  function stop(): void {
    if (timer !== null) clearInterval(timer)
    timer = null
  }

  function startCountdown(): void {
    stop()
    seconds.value = SMS_RESEND_SECONDS
    timer = setInterval(() => {
      seconds.value = Math.max(0, seconds.value - 1)
      if (seconds.value === 0) stop()
    }, TICK_MS)
  }

  async function send(mobile: string): Promise<void> {
    if (busy.value || seconds.value > 0) return
    busy.value = true
    const asked = generation
    try {
      if ((await sendSmsCode(mobile, event, emptyMobileText)) && asked === generation) startCountdown()
    } finally {
      busy.value = false
    }
  }

  /** Back to "发送验证码" at once, as when the form's dialog closes. */
  function reset(): void {
    generation += 1
    stop()
    seconds.value = 0
  }

  onScopeDispose(stop)

  return {
    seconds,
    busy,
    counting: computed(() => seconds.value > 0),
    label: computed(() => (seconds.value > 0 ? `${seconds.value}秒后重试` : '发送验证码')),
    send,
    reset,
  }
}

export type SmsCode = ReturnType<typeof useSmsCode>
