import { learningApi } from '@core/api/endpoints/learningApi'
import { normalizeMediaUrl } from '@core/api/mediaUrl'
import { isSuccess } from '@core/api/types'

/** The mini program's QR picture, or '' when the server names none or cannot be asked. */
export async function loadMiniProgramQr(): Promise<string> {
  try {
    const reply = await learningApi.getContactInfo()
    return isSuccess(reply) ? normalizeMediaUrl(reply.data?.contact?.miniprogram) : ''
  } catch (err) {
    console.error('获取小程序二维码失败:', err)
    return ''
  }
}
