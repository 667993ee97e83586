// Saving a finished answer through the host and uploading it to the cloud bucket, whose
// object key then becomes the learner recording's public address.

import { uploadAccount, uploadConfig, type UploadConfig } from '@core/app/config'
import { sendUnsentRecordings } from '@core/app/unsentRecordings'
import { toast } from '@core/app/toast'
import { invoke } from '@core/host/bridge'
import { skippedWithoutHost } from '@core/host/desktopOnly'
import type { SavedRecording, UploadSingleFileResult } from '@core/host/commands'
import type { AnswerRecording } from './answerRecording'

/** Becomes the saved file's name prefix. */
export type RecordingType = 'test_voice' | 'single_syllable' | 'multi_syllable' | 'read_essay' | 'topic_speaking'

export interface PersistenceResult {
  saveResult: SavedRecording
  uploadResult: UploadSingleFileResult | null
  uploadError: Error | null
  /** No bucket is configured, so no upload was tried. */
  uploadSkipped: boolean
}

const NAME_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz'

/** "20250314090507_k3j9ab": local time to the second, then six random characters. */
export function recordingFileName(at: Date = new Date()): string {
  const two = (value: number) => String(value).padStart(2, '0')
  const stamp =
    String(at.getFullYear()).padStart(4, '0') +
    two(at.getMonth() + 1) +
    two(at.getDate()) +
    two(at.getHours()) +
    two(at.getMinutes()) +
    two(at.getSeconds())
  const random = crypto.getRandomValues(new Uint8Array(6))
  let suffix = ''
  for (const value of random) suffix += NAME_ALPHABET[value % NAME_ALPHABET.length]
  return `${stamp}_${suffix}`
}

/** The host rejects with a bare string; screens get an Error with that text. */
function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason))
}

/**
 * Saves the file through `save_recording`, then uploads it unless no bucket is configured.
 * A failed save rejects; a failed upload does not, the file stays on disk, marked unsent, and a
 * later successful upload (or the next start) sends it.
 */
export async function persistAnswer(
  file: Blob,
  recordingType: RecordingType,
  upload: Readonly<UploadConfig> = uploadConfig,
): Promise<PersistenceResult> {
  // The bytes stay one typed array: the host's bridge sends a typed argument as raw bytes, where
  // millions of JSON numbers would cost more than the whole save.
  const data = new Uint8Array(await file.arrayBuffer())
  let saveResult: SavedRecording
  try {
    saveResult = await invoke('save_recording', { fileName: recordingFileName(), data, recordingType })
  } catch (reason) {
    throw asError(reason)
  }
  if (!upload.bucket) return { saveResult, uploadResult: null, uploadError: null, uploadSkipped: true }
  try {
    const uploadResult = await invoke('upload_single_file_to_qiniu', { filePath: saveResult.filePath, ...uploadAccount(upload) })
    // The way out is open again: what failed before follows, without holding this answer up.
    void sendUnsentRecordings(upload)
    return { saveResult, uploadResult, uploadError: null, uploadSkipped: false }
  } catch (reason) {
    const uploadError = asError(reason)
    console.error('上传录音文件失败:', uploadError)
    return { saveResult, uploadResult: null, uploadError, uploadSkipped: false }
  }
}

/** The uploaded answer's public address, or "" when the upload gave no usable key. */
export function learnerRecordingAddress(
  result: Pick<PersistenceResult, 'uploadResult'> | null,
  domain: string = uploadConfig.domain,
): string {
  const key: unknown = result?.uploadResult?.remoteKey
  if (typeof key !== 'string' || !key || key.includes('undefined')) return ''
  return `${domain.replace(/\/+$/, '')}/${key.replace(/^\/+/, '')}`
}

export interface SavedAnswer {
  persisted: PersistenceResult | null
  /** Empty when nothing was uploaded. */
  learnerAudioUrl: string
}

/**
 * Ends the answer's recording and keeps it: saves and uploads the WAV file and tells the
 * learner what did not work. Nothing recorded means nothing saved.
 */
export async function keepAnswer(recording: AnswerRecording, recordingType: RecordingType): Promise<SavedAnswer> {
  const file = recording.stopRecording()
  return file ? keepRecordingFile(file, recordingType) : { persisted: null, learnerAudioUrl: '' }
}

/** Saves and uploads a finished WAV file, telling the learner what did not work. */
export async function keepRecordingFile(file: Blob, recordingType: RecordingType): Promise<SavedAnswer> {
  try {
    const persisted = await persistAnswer(file, recordingType)
    if (persisted.uploadError) toast.warning('录音已保存到本地，远端上传失败')
    return { persisted, learnerAudioUrl: learnerRecordingAddress(persisted) }
  } catch (error) {
    if (skippedWithoutHost(error, '保存录音')) return { persisted: null, learnerAudioUrl: '' }
    console.error('保存录音失败:', error)
    toast.error('保存录音失败，请重试')
    return { persisted: null, learnerAudioUrl: '' }
  }
}
