import type { PaperEntry } from '@core/api/endpoints/examTypes'
import { serverText } from '@core/api/types'
import { pickRandomPaper, readSelectedPaper, saveSelectedPaper } from '@core/state/examPaper'

// The paper of the exam being entered: the one named by the address (a paper
// chosen elsewhere, such as by daily training), else a new random pick. The
// pick runs while the candidate reads the login screen and is awaited, not
// repeated, when the candidate enters.

/** Settles when the paper is chosen; a failed pick settles with null (the sound check picks again). */
export function choosePaper(paperId: string | null | undefined): Promise<PaperEntry | null> {
  if (paperId) {
    const stored = readSelectedPaper()
    if (stored && serverText(stored.id) === paperId) return Promise.resolve(stored)
    const chosen: PaperEntry = { ...(stored ?? {}), id: paperId, fast: stored?.fast ?? 2 }
    saveSelectedPaper(chosen)
    return Promise.resolve(chosen)
  }
  return pickRandomPaper().catch(() => null)
}
