import { examApi } from '@core/api/endpoints/examApi'
import type { ServerUserRecord } from '@core/api/endpoints/examTypes'
import { learningApi } from '@core/api/endpoints/learningApi'
import type { ProfileChange } from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess, serverText } from '@core/api/types'
import { toast } from '@core/app/toast'
import { getToken } from '@core/state/session'
import { requestWithToasts, thrownReplyText } from '@components/serverReplies'

// The account settings screen's requests. Each change answers true when its
// dialog may close; a refused or failed one keeps the dialog as typed.

export interface UserStoreLike {
  userInfo: Record<string, unknown>
  setUserInfo(record: Record<string, unknown>): void
}

export type ProfileField = 'nickname' | 'admission_ticket' | 'avatar'

/** The `user` store's record from the profile the account screen loads. */
export function accountRecordFromProfile(profile: ServerUserRecord): Record<string, unknown> {
  return {
    name: serverText(profile.nickname) || serverText(profile.username) || serverText(profile.name),
    examId: serverText(profile.admission_ticket),
    mobile: serverText(profile.mobile),
    avatar: serverText(profile.avatar),
    userId: serverText(profile.id ?? profile.user_id),
    token: serverText(profile.token) || getToken() || '',
    username: profile.username,
    nickname: profile.nickname,
    ...profile,
  }
}

/**
 * Loads the profile into the store, unless the learner has left the screen
 * (`stillHere` false) by the time it arrives. Failures keep the record.
 */
export async function syncProfile(store: UserStoreLike, stillHere: () => boolean): Promise<void> {
  try {
    const reply = await examApi.getPersonalIndex()
    const profile = isSuccess(reply) ? reply.data?.userInfo : undefined
    if (profile && stillHere()) store.setUserInfo(accountRecordFromProfile(profile))
  } catch (err) {
    console.warn('同步用户资料失败:', err)
  }
}

/** Changes one profile field. Rejects when the request itself failed; the caller words that. */
export async function changeProfileField(
  store: UserStoreLike,
  field: ProfileField,
  value: string,
  sync: () => Promise<void>,
): Promise<boolean> {
  const reply = await learningApi.changeProfile({ [field]: value } as ProfileChange)
  if (!isSuccess(reply)) {
    toast.error(envelopeText(reply, '修改失败'))
    return false
  }
  const changed =
    field === 'nickname' ? { name: value } : field === 'avatar' ? { avatar: value } : { examId: String(value) }
  store.setUserInfo({ ...store.userInfo, ...changed })
  await sync()
  toast.success('修改成功')
  return true
}

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024

/** Why a chosen file cannot be the avatar, or null when it can. */
export function avatarFileProblem(file: { type: string; size: number }): string | null {
  if (!file.type.startsWith('image/')) return '请选择图片文件'
  if (file.size > AVATAR_MAX_BYTES) return '图片不要超过 2MB'
  return null
}

/** Uploads the picture and makes it the avatar. */
export async function changeAvatar(store: UserStoreLike, file: File | null, sync: () => Promise<void>): Promise<boolean> {
  if (file === null) {
    toast.warning('请先选择图片')
    return false
  }
  try {
    const reply = await learningApi.uploadPicture(file, file.name)
    const address = serverText(reply.data?.url) || serverText(reply.data?.fullurl)
    if (!isSuccess(reply) || !address) {
      toast.error(envelopeText(reply, '图片上传失败'))
      return false
    }
    return await changeProfileField(store, 'avatar', address, sync)
  } catch (err) {
    toast.error(thrownReplyText(err) || '头像上传失败')
    return false
  }
}

/** The name and admission-ticket dialogs: the value is sent trimmed. */
export async function changeTextField(
  store: UserStoreLike,
  field: 'nickname' | 'admission_ticket',
  value: string,
  sync: () => Promise<void>,
): Promise<boolean> {
  try {
    return await changeProfileField(store, field, value.trim(), sync)
  } catch (err) {
    toast.error(thrownReplyText(err) || '修改失败')
    return false
  }
}

export function changeMobile(mobile: string, code: string, sync: () => Promise<void>): Promise<boolean> {
  return requestWithToasts(
    () => learningApi.changeMobile(mobile, code),
    { success: '手机号修改成功', refused: '修改失败', failed: '修改手机号失败' },
    sync,
  )
}

/** The session stays signed in after a change. */
export function changePassword(oldPassword: string, password: string): Promise<boolean> {
  return requestWithToasts(() => learningApi.changePassword(oldPassword, password), {
    success: '密码修改成功',
    refused: '修改失败',
    failed: '修改密码失败',
  })
}
