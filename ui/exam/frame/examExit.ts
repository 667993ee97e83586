import type { Router } from 'vue-router'
import { confirmWarning } from '@components/warningConfirm'
import { toast } from '@core/app/toast'
import { useExamStore } from '@core/stores/exam'

/**
 * Leaving the exam from any of its screens: asked once, then the exam is
 * reset and the learner is home (the router ends full screen). True when left.
 */
export async function confirmExamExit(router: Router): Promise<boolean> {
  const confirmed = await confirmWarning('退出确认', '确定要退出测试吗？退出后将无法继续当前考试。')
  if (!confirmed) return false
  useExamStore().resetExam()
  await router.push('/').catch(() => {})
  toast.info('已退出测试')
  return true
}
