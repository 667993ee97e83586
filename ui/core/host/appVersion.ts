import { invoke } from './bridge'

/**
 * The installed application's version as the host reports it, trimmed.
 * Rejects when the host cannot be asked, and when it answers with anything
 * but non-empty text: that is a host bug and must not be shown as a version.
 */
export async function readAppVersion(): Promise<string> {
  // The host is beyond the compiler's reach, so its answer is checked here.
  const answer: unknown = await invoke('get_app_version')
  if (typeof answer !== 'string' || answer.trim() === '') {
    throw new Error(`get_app_version 返回了无效的结果: ${JSON.stringify(answer)}`)
  }
  return answer.trim()
}
