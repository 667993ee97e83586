// Answers whose upload failed stay on disk, marked unsent by the host. The page asks the host to
// send them once a session is signed in and again after every upload that went through, when the
// network is evidently back. Nothing of this concerns the learner: failures are only logged.

import { uploadAccount, uploadConfig, type UploadConfig } from './config'
import { logger } from './logger'
import { HostUnavailableError, invoke, isInHost } from '@core/host/bridge'

const LOG_MODULE = 'upload'

/** Sends every unsent recording with the configured account; never rejects. */
export async function sendUnsentRecordings(upload: Readonly<UploadConfig> = uploadConfig): Promise<void> {
  if (!upload.bucket || !isInHost()) return
  try {
    const result = await invoke('upload_unsent_recordings_to_qiniu', uploadAccount(upload))
    if (result.uploadedCount > 0) logger.info(`补传录音 ${result.uploadedCount} 个`, LOG_MODULE)
  } catch (reason) {
    if (reason instanceof HostUnavailableError) return
    logger.warn(`补传录音未完成: ${String(reason)}`, LOG_MODULE)
  }
}

/**
 * Calls `send` the first time `check` finds a signed-in session, and never again in this page's
 * life: a start-up already signed in and a sign-in later both count.
 */
export function sendOnceSignedIn(signedIn: () => boolean, send: () => Promise<void> = sendUnsentRecordings) {
  let sent = false
  return function check(): void {
    if (sent || !signedIn()) return
    sent = true
    void send()
  }
}
