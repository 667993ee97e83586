import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@core/app/toast'
import type { UploadConfig } from '@core/app/config'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import { logger } from '../logger'
import { sendOnceSignedIn, sendUnsentRecordings } from '../unsentRecordings'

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
const SENT_TWO = { alreadyRunning: false, uploadHost: UPLOAD.uploadHost, uploadedCount: 2, uploadedFiles: [] }
const SENT_NONE = { ...SENT_TWO, uploadedCount: 0 }

beforeEach(() => {
  vi.spyOn(logger, 'info').mockImplementation(() => {})
  vi.spyOn(logger, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  clearGlobals()
  vi.clearAllMocks()
})

describe('sending unsent recordings', () => {
  it('asks the host with the account the page holds', async () => {
    const { channel } = installHost(async () => SENT_TWO)
    await sendUnsentRecordings(UPLOAD)
    expect(vi.mocked(channel.invoke).mock.calls).toEqual([
      [
        'upload_unsent_recordings_to_qiniu',
        {
          accessKey: UPLOAD.accessKey,
          secretKey: UPLOAD.secretKey,
          bucket: 'answers',
          uploadHost: UPLOAD.uploadHost,
          keyPrefix: 'kestrix',
        },
      ],
    ])
  })

  const cases: Array<{
    name: string
    host: (() => Promise<unknown>) | null
    bucket: string
    info: unknown[][]
    warn: unknown[][]
  }> = [
    { name: 'logs what was sent', host: async () => SENT_TWO, bucket: 'answers', info: [['补传录音 2 个', 'upload']], warn: [] },
    { name: 'says nothing when nothing was waiting', host: async () => SENT_NONE, bucket: 'answers', info: [], warn: [] },
    {
      name: 'logs a failed sweep quietly',
      host: () => Promise.reject('上传到七牛云失败 /a.wav: Couldn\'t connect to server'),
      bucket: 'answers',
      info: [],
      warn: [["补传录音未完成: 上传到七牛云失败 /a.wav: Couldn't connect to server", 'upload']],
    },
    { name: 'asks nothing without a bucket', host: async () => SENT_TWO, bucket: '', info: [], warn: [] },
    { name: 'asks nothing outside the desktop host', host: null, bucket: 'answers', info: [], warn: [] },
  ]

  it.each(cases)('$name, and never tells the learner', async ({ host, bucket, info, warn }) => {
    const channel = host ? installHost(host).channel : null
    await expect(sendUnsentRecordings({ ...UPLOAD, bucket })).resolves.toBeUndefined()
    if (channel && !bucket) expect(channel.invoke).not.toHaveBeenCalled()
    expect(vi.mocked(logger.info).mock.calls).toEqual(info)
    expect(vi.mocked(logger.warn).mock.calls).toEqual(warn)
    for (const fn of Object.values(toast)) expect(fn).not.toHaveBeenCalled()
  })
})

describe('sending once signed in', () => {
  it('sends at the first check that finds a session, and only then', () => {
    let signedIn = false
    const send = vi.fn(async () => {})
    const check = sendOnceSignedIn(() => signedIn, send)
    check()
    check()
    expect(send).not.toHaveBeenCalled()
    signedIn = true
    check()
    check()
    expect(send).toHaveBeenCalledTimes(1)
  })
})
