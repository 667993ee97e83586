import { defineStore } from 'pinia'
import { serverText } from '@core/api/types'
import { StorageKey, readStored, removeStored } from '@core/state/storageKeys'
import { hasToken } from '@core/state/session'

/** The signed-in learner; every field of the server's record is kept too. */
export interface UserRecord {
  name: string
  examId: string
  mobile: string
  avatar: string
  userId: string
  [field: string]: unknown
}

export function emptyUserRecord(): UserRecord {
  return { name: '', examId: '', mobile: '', avatar: '', userId: '' }
}

/** A copy whose ids are text, as every reader expects. */
export function normaliseUserRecord(record: Record<string, unknown>): UserRecord {
  return {
    ...emptyUserRecord(),
    ...record,
    examId: serverText(record.examId),
    userId: serverText(record.userId),
  } as UserRecord
}

function loadStoredUser(): UserRecord {
  const text = readStored(StorageKey.userInfo)
  if (text === null) return emptyUserRecord()
  try {
    const parsed: unknown = JSON.parse(text)
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
      throw new Error('不是对象')
    }
    return normaliseUserRecord(parsed as Record<string, unknown>)
  } catch (err) {
    console.error('解析用户信息失败:', err)
    return emptyUserRecord()
  }
}

export const useUserStore = defineStore('user', {
  state: () => ({
    userInfo: loadStoredUser(),
    isLoggedIn: hasToken(),
  }),
  actions: {
    setUserInfo(record: Record<string, unknown>) {
      const copy = normaliseUserRecord(record)
      this.userInfo = copy
      this.isLoggedIn = true
      try {
        localStorage.setItem(StorageKey.userInfo, JSON.stringify(copy))
        localStorage.setItem(StorageKey.userId, copy.userId)
      } catch (err) {
        console.error('保存用户信息失败:', err)
      }
    },
    clearUserInfo() {
      this.userInfo = emptyUserRecord()
      this.isLoggedIn = false
      removeStored(StorageKey.userInfo)
      removeStored(StorageKey.userId)
    },
  },
})
