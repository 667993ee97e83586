import { examApi } from '@core/api/endpoints/examApi'
import type { PaperEntry } from '@core/api/endpoints/examTypes'
import { envelopeText, isSuccess } from '@core/api/types'
import { StorageKey, readStored, writeStored } from './storageKeys'

// The paper of the next simulated exam: the one chosen earlier, else one
// picked at random from the server's list.

function hasId(value: unknown): value is PaperEntry {
  if (typeof value !== 'object' || value === null) return false
  const id = (value as { id?: unknown }).id
  return id !== undefined && id !== null && id !== ''
}

export function readSelectedPaper(): PaperEntry | null {
  const text = readStored(StorageKey.selectedTestPaper)
  if (text === null) return null
  try {
    const parsed: unknown = JSON.parse(text)
    return hasId(parsed) ? parsed : null
  } catch (err) {
    console.error('[examPaper] 解析已选试卷失败:', err)
    return null
  }
}

export function saveSelectedPaper(paper: PaperEntry): void {
  writeStored(StorageKey.selectedTestPaper, JSON.stringify(paper))
}

export async function pickRandomPaper(random: () => number = Math.random): Promise<PaperEntry | null> {
  try {
    const reply = await examApi.listPapers({ fast: '2', page: 1, limit: 50, classify: '' })
    const lists = isSuccess(reply) ? reply.data?.lists : undefined
    if (!Array.isArray(lists) || lists.length === 0) {
      console.warn('[examPaper] 试卷列表为空:', envelopeText(reply))
      return null
    }
    const index = Math.min(lists.length - 1, Math.floor(random() * lists.length))
    const paper = lists[index] as PaperEntry
    saveSelectedPaper(paper)
    return paper
  } catch (err) {
    console.error('[examPaper] 获取试卷列表失败:', err)
    return null
  }
}

export async function ensurePaper(): Promise<PaperEntry | null> {
  return readSelectedPaper() ?? (await pickRandomPaper())
}
