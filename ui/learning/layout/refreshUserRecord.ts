import { examApi } from '@core/api/endpoints/examApi'
import { isSuccess } from '@core/api/types'
import { StorageKey, readStored, writeStored } from '@core/state/storageKeys'

interface UserStoreLike {
  userInfo: Record<string, unknown>
  setUserInfo(record: Record<string, unknown>): void
}

function storedUser(): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(readStored(StorageKey.user) ?? '{}')
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {}
  } catch {
    return {}
  }
}

/**
 * Lays the server's current profile over the signed-in record and over the
 * stored "user". A failure leaves both as they were.
 */
export async function refreshUserRecord(store: UserStoreLike): Promise<void> {
  try {
    const reply = await examApi.getPersonalIndex()
    const profile = isSuccess(reply) ? reply.data?.userInfo : undefined
    if (!profile) return
    store.setUserInfo({ ...store.userInfo, ...profile })
    writeStored(StorageKey.user, JSON.stringify({ ...storedUser(), ...profile }))
  } catch (err) {
    console.error('刷新用户信息失败:', err)
  }
}
