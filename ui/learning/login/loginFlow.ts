import { examApi } from '@core/api/endpoints/examApi'
import type { ServerUserRecord } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import { envelopeText, isSuccess, serverText } from '@core/api/types'
import { errorMessage } from '@core/api/errors'
import { logger } from '@core/app/logger'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { StorageKey, writeStored } from '@core/state/storageKeys'
import { toast } from '@core/app/toast'

/** "138****8000" for the log; anything that is not eleven digits as typed. */
export function maskMobile(mobile: string): string {
  return /^\d{11}$/.test(mobile) ? `${mobile.slice(0, 3)}****${mobile.slice(7)}` : mobile
}

/** The `user` store's record built from the server's profile record. */
export function userRecordFromProfile(profile: ServerUserRecord): Record<string, unknown> {
  const id = profile.id ?? profile.user_id
  return {
    name: serverText(profile.nickname) || serverText(profile.username),
    examId: serverText(profile.admission_ticket) || serverText(id),
    userId: serverText(id),
    mobile: serverText(profile.mobile),
    avatar: normalizeMediaUrl(serverText(profile.avatar)),
    token: serverText(profile.token),
    username: profile.username,
    nickname: profile.nickname,
    latest_testing_level: profile.latest_testing_level,
    latest_testing_level_icon: profile.latest_testing_level_icon,
    test_num: profile.test_num,
    // The server's own fields win over the mapped ones of the same name.
    ...profile,
  }
}

export interface UserStoreLike {
  setUserInfo(record: Record<string, unknown>): void
}

/**
 * Logs in and stores the session; true when the screen should move on.
 * Transport failures were already toasted by the API client.
 */
export async function logIn(mobile: string, password: string, userStore: UserStoreLike): Promise<boolean> {
  logger.info(`开始登录 mobile=${maskMobile(mobile)}`, 'auth')
  try {
    const reply = await learningApi.login(mobile, password)
    const account = isSuccess(reply) ? reply.data?.userInfo : undefined
    if (!account?.token) {
      const msg = envelopeText(reply)
      // A success without a token is still a failed login: its success text is no reason to give.
      toast.error((isSuccess(reply) ? '' : msg) || '登录失败')
      const code = typeof reply === 'object' && reply !== null ? reply.code : undefined
      logger.warn(`登录失败 code=${code ?? '-'} msg=${msg}`, 'auth')
      return false
    }

    const userId = serverText(account.id ?? account.user_id)
    writeStored(StorageKey.token, account.token)
    writeStored(StorageKey.userId, userId)

    try {
      const profileReply = await examApi.getPersonalIndex()
      const profile = isSuccess(profileReply) ? profileReply.data?.userInfo : undefined
      if (profile) {
        userStore.setUserInfo(userRecordFromProfile(profile))
        writeStored(StorageKey.user, JSON.stringify(profile))
      }
    } catch (err) {
      // Signed in all the same; the user store stays without the profile.
      console.warn('加载用户资料失败:', err)
    }

    toast.success(reply.msg || '登录成功')
    logger.info(`登录成功 uid=${userId}`, 'auth')
    return true
  } catch (err) {
    logger.error(`登录异常 ${errorMessage(err)}`, 'auth')
    return false
  }
}
