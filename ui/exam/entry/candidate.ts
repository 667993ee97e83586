import { examApi } from '@core/api/endpoints/examApi'
import type { ServerUserRecord } from '@core/api/endpoints/examTypes'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { isSuccess, serverText } from '@core/api/types'
import { StorageKey, readStored } from '@core/state/storageKeys'
import { useUserStore, type UserRecord } from '@core/stores/user'

// The candidate shown on the exam's screens, and where it comes from: the
// server's record when it answers, else what this machine kept.

export interface Candidate {
  name: string
  ticket: string
  avatar: string
}

const text = (value: unknown) => serverText(value).trim()

/** Name, ticket and picture of a stored or server record. */
export function candidateOf(record: Record<string, unknown> | null | undefined): Candidate {
  const r = record ?? {}
  return {
    name: text(r.nickname) || text(r.name) || text(r.username),
    ticket: text(r.admission_ticket) || text(r.examId),
    avatar: text(r.mock_exam_avatar) || text(r.avatar),
  }
}

/** The candidate login shows the ticket the server issued, never an account id in its place. */
function loginCandidate(record: Record<string, unknown>): Candidate {
  return {
    name: text(record.nickname) || text(record.username) || text(record.name),
    ticket: text(record.admission_ticket),
    avatar: text(record.mock_exam_avatar) || text(record.avatar),
  }
}

/** The user record built from the server's record; the server's own fields win. */
export function userRecordFromServer(server: ServerUserRecord, storedToken: string | null): Record<string, unknown> {
  return {
    name: text(server.nickname) || text(server.username) || text(server.name),
    examId: text(server.admission_ticket) || text(server.id) || text(server.user_id),
    mobile: text(server.mobile),
    avatar: normalizeMediaUrl(server.avatar),
    userId: text(server.id) || text(server.user_id),
    token: text(server.token) || storedToken || '',
    username: server.username,
    nickname: server.nickname,
    latest_testing_level: server.latest_testing_level,
    latest_testing_level_icon: server.latest_testing_level_icon,
    test_num: server.test_num,
    balance: server.balance,
    ...server,
  }
}

/** A record mapped from the "user" key, whose fields are the server's as last received. */
function userRecordFromLogin(login: Record<string, unknown>): Record<string, unknown> {
  return {
    name: text(login.nickname) || text(login.username) || text(login.name),
    examId: text(login.admission_ticket) || text(login.id) || text(login.user_id),
    mobile: text(login.mobile),
    avatar: normalizeMediaUrl(text(login.avatar)),
    userId: text(login.id) || text(login.user_id),
    ...login,
  }
}

function readRecord(key: typeof StorageKey.userInfo | typeof StorageKey.user, brokenText: string): Record<string, unknown> | null {
  const stored = readStored(key)
  if (stored === null) return null
  try {
    const parsed: unknown = JSON.parse(stored)
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return parsed as Record<string, unknown>
    throw new Error('不是对象')
  } catch (err) {
    console.error(brokenText, err)
    return null
  }
}

/**
 * The candidate login's synchronisation: the server's record, else the
 * stored "userInfo", else the login's "user". Stores what it shows; null
 * when nothing is known.
 */
export async function synchroniseCandidate(): Promise<Candidate | null> {
  const store = useUserStore()
  try {
    const reply = await examApi.getPersonalIndex()
    const server = isSuccess(reply) ? reply.data?.userInfo : undefined
    if (server && typeof server === 'object') {
      store.setUserInfo(userRecordFromServer(server, readStored(StorageKey.token)))
      return loginCandidate(server)
    }
  } catch (err) {
    console.error('获取用户信息失败:', err)
  }
  const stored = readRecord(StorageKey.userInfo, '从缓存恢复用户信息失败:')
  if (stored) {
    store.setUserInfo(stored)
    return loginCandidate(stored)
  }
  const login = readRecord(StorageKey.user, '从缓存恢复用户信息失败:')
  if (login) {
    store.setUserInfo(userRecordFromLogin(login))
    return loginCandidate(login)
  }
  return null
}

/** The sound check's and its preparation's repair of a store that has lost the candidate. */
export function restoreCandidateFromStorage(): void {
  const store = useUserStore()
  if (text(store.userInfo.name) || text(store.userInfo.examId)) return
  const stored = readRecord(StorageKey.userInfo, '解析用户信息缓存失败:')
  if (stored && (text(stored.name) || text(stored.examId))) store.setUserInfo(stored)
}

/**
 * The information check: the store's record at once, then the server's
 * merged into it. Resolves with what to show.
 */
export async function refreshCheckedCandidate(): Promise<Candidate> {
  const store = useUserStore()
  try {
    const reply = await examApi.getPersonalIndex()
    const server = isSuccess(reply) ? reply.data?.userInfo : undefined
    if (server && typeof server === 'object') {
      store.setUserInfo({ ...store.userInfo, ...server } as UserRecord)
      return candidateOf(store.userInfo)
    }
  } catch (err) {
    console.error('获取考生信息失败:', err)
  }
  if (text(store.userInfo.name) || text(store.userInfo.examId)) return candidateOf(store.userInfo)
  const stored = readRecord(StorageKey.userInfo, '解析用户信息缓存失败:')
  if (stored) {
    store.setUserInfo(stored)
    return candidateOf(store.userInfo)
  }
  return candidateOf(store.userInfo)
}
