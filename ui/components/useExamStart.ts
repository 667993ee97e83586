import { useRouter } from 'vue-router'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'
import { confirmWarning } from './warningConfirm'

/** What the candidate login screen is told about where the exam was started. */
export interface ExamStartQuery {
  examType: string
  sourcePage: string
  examName: string
}

/**
 * "开始考试": asks to confirm, then goes to the candidate login. A new exam
 * starts from a fresh state: an earlier one that ran out of time is
 * "completed", and its budget would otherwise never be given again.
 */
export function useExamStart(query: ExamStartQuery) {
  const router = useRouter()
  const exam = useExamStore()

  return async function startExam(): Promise<void> {
    const confirmed = await confirmWarning('开始考试确认', '确认开始考试吗?考试开始后将无法暂停,时间到自动提交。')
    if (!confirmed) return
    exam.resetExam()
    await router.push({ path: '/test/exam-login', query: { ...query } })
    toast.success('即将进入考试')
  }
}
