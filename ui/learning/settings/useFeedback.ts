import { ref } from 'vue'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { FeedbackEntry, FeedbackType } from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess } from '@core/api/types'
import { platform } from '@core/app/config'
import { toast } from '@core/app/toast'
import { invoke } from '@core/host/bridge'

/** Today's client log sent with a report, at most this many bytes. */
export const FEEDBACK_LOG_BYTES = 262144
const MIN_DESCRIPTION = 5

export interface FeedbackForm {
  type: FeedbackType
  content: string
  contact: string
}

const emptyForm = (): FeedbackForm => ({ type: 'bug', content: '', contact: '' })

/** Today's log from the host; empty when it cannot be read (outside the host too). */
async function todayLog(): Promise<string> {
  try {
    return await invoke('read_today_log', { maxBytes: FEEDBACK_LOG_BYTES })
  } catch (err) {
    console.warn('读取当天日志失败:', err)
    return ''
  }
}

/** The "问题与反馈" tab: the report form and the learner's earlier reports. */
export function useFeedback(currentVersion: () => string) {
  const form = ref<FeedbackForm>(emptyForm())
  const submitting = ref(false)
  const reports = ref<FeedbackEntry[]>([])
  const reportsLoading = ref(false)

  async function loadReports(): Promise<void> {
    reportsLoading.value = true
    try {
      const reply = await learningApi.listMyFeedback()
      reports.value = isSuccess(reply) && Array.isArray(reply.data?.list) ? reply.data.list : []
    } catch (err) {
      console.error('获取反馈列表失败:', err)
      reports.value = []
    } finally {
      reportsLoading.value = false
    }
  }

  function clear(): void {
    form.value = emptyForm()
  }

  async function submit(): Promise<void> {
    const content = form.value.content.trim()
    if ([...content].length < MIN_DESCRIPTION) {
      toast.warning('请至少填写 5 个字的描述')
      return
    }
    submitting.value = true
    try {
      const log = await todayLog()
      const reply = await learningApi.submitFeedback({
        type: form.value.type,
        content,
        contact: form.value.contact.trim(),
        app_version: currentVersion(),
        platform: platform.number,
        system_info: navigator.userAgent,
        log,
      })
      // A refusal is no success: the form stays as typed for another try.
      if (!isSuccess(reply)) {
        toast.error(envelopeText(reply, '提交失败，请稍后重试'))
        return
      }
      toast.success(envelopeText(reply, '反馈已提交，感谢你的反馈'))
      clear()
      void loadReports()
    } catch (err) {
      console.error('提交反馈失败:', err)
      toast.error('提交失败，请稍后重试')
    } finally {
      submitting.value = false
    }
  }

  return { form, submitting, reports, reportsLoading, loadReports, submit, clear }
}
