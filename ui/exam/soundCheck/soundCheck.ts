import { examApi } from '@core/api/endpoints/examApi'
import { isSuccess, serverText } from '@core/api/types'
import { ensurePaper } from '@core/state/examPaper'
import { buildExamData, saveExamData } from '../examRecords'
import { formatClock } from '@core/app/clock'
import { SOUND_CHECK_SECONDS } from '../examTiming'

// The sound check's phases and texts, and the preparation of the paper the
// four items read ("examData").

export type SoundCheckPhase = 'preparing' | 'playing' | 'recording' | 'finishing' | 'error'

export const MICROPHONE_ERROR = '无法访问麦克风，请检查设备与权限设置后返回重试'
export const NO_PAPER_ERROR = '未找到可用试卷，请检查网络后点击重试'
export const PAPER_ERROR = '获取试卷信息失败，请重试'

/** The status line: an error text wins over the phase's own text. */
export function statusText(phase: SoundCheckPhase, recordedSeconds: number, errorText: string): string {
  if (errorText) return errorText
  switch (phase) {
    case 'preparing':
      return '正在准备麦克风…'
    case 'playing':
      return '正在播放提示音，请留意耳机音量'
    case 'recording':
      return `正在录音 ${formatClock(recordedSeconds)} / ${formatClock(SOUND_CHECK_SECONDS)}，请朗读上面的句子`
    case 'finishing':
      return '试音完成，正在进入考试…'
    case 'error':
      return ''
  }
}

/** Progress of the 10-second recording after `seconds` ticks, 0 to 100. */
export function recordingProgress(seconds: number): number {
  return Math.min(100, Math.floor((seconds / SOUND_CHECK_SECONDS) * 100))
}

export type PreparationOutcome = { ok: true } | { ok: false; error: typeof NO_PAPER_ERROR | typeof PAPER_ERROR }

/**
 * Loads the chosen paper's content and keeps it as "examData". A paper the
 * server will not give is an error the candidate can retry: the items must
 * never start on an earlier exam's paper.
 */
export async function prepareExamData(): Promise<PreparationOutcome> {
  const paper = await ensurePaper()
  if (!paper) return { ok: false, error: NO_PAPER_ERROR }
  const paperId = serverText(paper.id)
  try {
    const reply = await examApi.getPaperDetails(paperId)
    if (!isSuccess(reply) || !reply.data) {
      console.error('获取试卷详情失败:', reply)
      return { ok: false, error: PAPER_ERROR }
    }
    if (!saveExamData(buildExamData(reply.data.details, { id: paperId, fast: paper.fast }))) {
      return { ok: false, error: PAPER_ERROR }
    }
    return { ok: true }
  } catch (err) {
    console.error('获取试卷详情失败:', err)
    return { ok: false, error: PAPER_ERROR }
  }
}
