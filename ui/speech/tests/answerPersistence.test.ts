import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@core/app/toast'
import type { UploadConfig } from '@core/app/config'
import { DESKTOP_ONLY_TEXT, resetDesktopOnlyNotice } from '@core/host/desktopOnly'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import { AnswerRecording } from '../recording/answerRecording'
import {
  keepAnswer,
  learnerRecordingAddress,
  persistAnswer,
  recordingFileName,
} from '../recording/answerPersistence'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

const UPLOAD: UploadConfig = {
  accessKey: 'A'.repeat(40),
  secretKey: 'S'.repeat(40),
  bucket: 'answers',
  uploadHost: 'http://127.0.0.1:1/cloud/upload',
  keyPrefix: 'kestrix',
  domain: 'http://media.test',
}
const SAVED = { filePath: '/home/l/kestrix/20250314/09-05/read_essay_x.wav', directoryPath: '/home/l/kestrix/20250314/09-05', bytes: 50 }
const UPLOADED = { localPath: SAVED.filePath, remoteKey: 'kestrix/20250314/09-05/read_essay_x.wav', size: 50, hash: 'h', uploadHost: UPLOAD.uploadHost }

type Answer = (args: Record<string, unknown>) => Promise<unknown>

/** A host whose two commands answer as the case says; every call is kept. */
function host(save: Answer, upload: Answer = async () => UPLOADED) {
  const calls: [string, Record<string, unknown>][] = []
  installHost(async (cmd, args) => {
    calls.push([cmd, args])
    if (cmd === 'save_recording') return save(args)
    if (cmd === 'upload_single_file_to_qiniu') return upload(args)
    if (cmd === 'upload_unsent_recordings_to_qiniu') return { uploadedCount: 0 }
    throw `unknown command ${cmd}`
  })
  return calls
}

const file = () => new Blob([new Uint8Array([82, 73, 70, 70, 0, 255])], { type: 'audio/wav' })

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  clearGlobals()
  vi.clearAllMocks()
})

describe('file name', () => {
  it('is the local time as 14 digits, an underscore and 6 random characters', () => {
    const at = new Date(2025, 2, 14, 9, 5, 7)
    const names = Array.from({ length: 50 }, () => recordingFileName(at))
    for (const name of names) expect(name).toMatch(/^20250314090507_[0-9a-z]{6}$/)
    expect(new Set(names).size).toBeGreaterThan(45)
    expect(recordingFileName(new Date(999, 0, 1, 0, 0, 0))).toMatch(/^09990101000000_/)
  })
})

describe('persisting an answer', () => {
  it('saves the bytes, then uploads the saved file with the upload configuration', async () => {
    const calls = host(async () => SAVED)
    const result = await persistAnswer(file(), 'read_essay', UPLOAD)
    expect(result).toEqual({ saveResult: SAVED, uploadResult: UPLOADED, uploadError: null, uploadSkipped: false })
    expect(calls.map(([cmd]) => cmd)).toEqual([
      'save_recording',
      'upload_single_file_to_qiniu',
      'upload_unsent_recordings_to_qiniu',
    ])
    const save = calls[0]![1]
    expect(save.data).toEqual(new Uint8Array([82, 73, 70, 70, 0, 255]))
    expect(save.recordingType).toBe('read_essay')
    expect(save.fileName).toMatch(/^\d{14}_[0-9a-z]{6}$/)
    expect(calls[1]![1]).toEqual({
      filePath: SAVED.filePath,
      accessKey: UPLOAD.accessKey,
      secretKey: UPLOAD.secretKey,
      bucket: 'answers',
      uploadHost: UPLOAD.uploadHost,
      keyPrefix: 'kestrix',
    })
  })

  it('skips the upload when no bucket is configured', async () => {
    const calls = host(async () => SAVED)
    const result = await persistAnswer(file(), 'single_syllable', { ...UPLOAD, bucket: '' })
    expect(result).toEqual({ saveResult: SAVED, uploadResult: null, uploadError: null, uploadSkipped: true })
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_recording'])
  })

  it('keeps a saved answer whose upload failed, with the host text as the error', async () => {
    host(
      async () => SAVED,
      async () => Promise.reject('上传到七牛云失败 /x.wav: 401 Unauthorized - {"error":"bad token"}'),
    )
    const result = await persistAnswer(file(), 'multi_syllable', UPLOAD)
    expect(result.saveResult).toEqual(SAVED)
    expect(result.uploadResult).toBeNull()
    expect(result.uploadSkipped).toBe(false)
    expect(result.uploadError).toBeInstanceOf(Error)
    expect(result.uploadError?.message).toBe('上传到七牛云失败 /x.wav: 401 Unauthorized - {"error":"bad token"}')
    expect(console.error).toHaveBeenCalledWith('上传录音文件失败:', result.uploadError)
  })

  it('sends the unsent recordings after an upload that went through, with the same account', async () => {
    const cases = [
      { name: 'upload went through', upload: async () => UPLOADED, sweeps: 1 },
      { name: 'upload failed', upload: () => Promise.reject('Couldn\'t connect to server'), sweeps: 0 },
    ]
    for (const { name, upload, sweeps } of cases) {
      const calls = host(async () => SAVED, upload)
      await persistAnswer(file(), 'read_essay', UPLOAD)
      const sweepCalls = calls.filter(([cmd]) => cmd === 'upload_unsent_recordings_to_qiniu')
      expect(sweepCalls, name).toHaveLength(sweeps)
      if (sweeps) {
        const { filePath: _, ...account } = calls[1]![1]
        expect(sweepCalls[0]![1], name).toEqual(account)
      }
    }
  })

  it('fails when the save fails, and uploads nothing', async () => {
    const calls = host(async () => Promise.reject('创建录音目录失败: Permission denied'))
    await expect(persistAnswer(file(), 'topic_speaking', UPLOAD)).rejects.toThrow('创建录音目录失败: Permission denied')
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_recording'])
  })
})

describe('learner recording address', () => {
  it.each([
    [{ ...UPLOADED }, 'http://media.test/kestrix/20250314/09-05/read_essay_x.wav'],
    [{ ...UPLOADED, remoteKey: 'kestrix/undefined/x.wav' }, ''],
    [{ ...UPLOADED, remoteKey: '' }, ''],
    [{ ...UPLOADED, remoteKey: undefined as unknown as string }, ''],
    [null, ''],
  ])('%j → %s', (uploadResult, expected) => {
    expect(learnerRecordingAddress({ uploadResult }, 'http://media.test/')).toBe(expected)
  })

  it('points at the bucket on the local server by default, where kestrix-server serves uploads', () => {
    expect(learnerRecordingAddress({ uploadResult: UPLOADED })).toBe(
      'http://127.0.0.1:18080/media/cloud/kestrix-dev/kestrix/20250314/09-05/read_essay_x.wav',
    )
  })
})

describe('keeping an answer', () => {
  function recorded(): AnswerRecording {
    const recording = new AnswerRecording()
    recording.startRecording()
    recording.addAudioChunk(new Blob([new Uint8Array(320)]))
    return recording
  }

  it('saves nothing when nothing was recorded', async () => {
    const calls = host(async () => SAVED)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const recording = new AnswerRecording()
    recording.startRecording()
    expect(await keepAnswer(recording, 'read_essay')).toEqual({ persisted: null, learnerAudioUrl: '' })
    expect(calls).toEqual([])
  })

  it('warns once when only the upload failed', async () => {
    host(
      async () => SAVED,
      async () => Promise.reject('boom'),
    )
    const kept = await keepAnswer(recorded(), 'read_essay')
    expect(kept.learnerAudioUrl).toBe('')
    expect(kept.persisted?.saveResult).toEqual(SAVED)
    expect(toast.warning).toHaveBeenCalledWith('录音已保存到本地，远端上传失败')
    expect(toast.error).not.toHaveBeenCalled()
  })

  it('in a browser without the host, skips saving with a log line and says once what only the desktop offers', async () => {
    resetDesktopOnlyNotice()
    vi.spyOn(console, 'info').mockImplementation(() => {})
    for (let answer = 0; answer < 3; answer++) {
      expect(await keepAnswer(recorded(), 'read_essay')).toEqual({ persisted: null, learnerAudioUrl: '' })
    }
    expect(toast.error).not.toHaveBeenCalled()
    expect(toast.info).toHaveBeenCalledTimes(1)
    expect(toast.info).toHaveBeenCalledWith(DESKTOP_ONLY_TEXT)
    expect(console.info).toHaveBeenCalledWith('[桌面功能] 浏览器中跳过：保存录音')
  })

  it('reports a failed save and goes on without an address', async () => {
    host(async () => Promise.reject('disk full'))
    const kept = await keepAnswer(recorded(), 'read_essay')
    expect(kept).toEqual({ persisted: null, learnerAudioUrl: '' })
    expect(console.error).toHaveBeenCalledWith('保存录音失败:', new Error('disk full'))
    expect(toast.error).toHaveBeenCalledWith('保存录音失败，请重试')
  })
})
