import type { Router } from 'vue-router'
import { learningApi } from '@core/api/endpoints/learningApi'
import { errorMessage } from '@core/api/errors'
import { logger } from '@core/app/logger'
import { toast } from '@core/app/toast'
import { getStoredUserId } from '@core/state/session'
import { StorageKey, removeStored } from '@core/state/storageKeys'
import { confirmWarning } from '@components/warningConfirm'

interface LogoutStores {
  user: { userInfo: { userId: string }; clearUserInfo(): void }
  exam: { resetExam(): void }
}

/**
 * "退出登录": after a confirmation, ends the session on the server (a
 * failure there does not keep the learner signed in here), clears the
 * local session and the exam, and shows the login screen.
 */
export async function logOut(router: Router, stores: LogoutStores): Promise<boolean> {
  const confirmed = await confirmWarning('退出确认', '确定要退出登录吗？')
  if (!confirmed) return false

  logger.info(`用户主动退出登录 uid=${stores.user.userInfo.userId || getStoredUserId() || '-'}`, 'auth')
  try {
    await learningApi.logout()
  } catch (err) {
    logger.warn(`退出登录接口失败（忽略） ${errorMessage(err)}`, 'auth')
  }

  stores.user.clearUserInfo()
  removeStored(StorageKey.user)
  removeStored(StorageKey.userInfo)
  removeStored(StorageKey.token)
  try {
    sessionStorage.removeItem('token')
  } catch {
    // A storage that cannot be reached holds no token either.
  }
  stores.exam.resetExam()
  // The exam's results are this learner's: the next one to sign in must not open them.
  removeStored(StorageKey.examResults)
  removeStored(StorageKey.examSource)

  await router.push('/login')
  logger.info('退出登录完成，本地登录态已清理', 'auth')
  toast.success('已退出登录')
  return true
}
