// The invitation dialog's copying and saving of the QR picture.

/** Copies through the clipboard interface, else a hidden read-only field and the copy command. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text)
      return true
    }
  } catch {
    // Refused (no focus, no permission): the older way may still work.
  }
  const field = document.createElement('textarea')
  field.value = text
  field.readOnly = true
  field.style.position = 'fixed'
  field.style.opacity = '0'
  document.body.appendChild(field)
  try {
    field.select()
    return document.execCommand('copy')
  } catch {
    return false
  } finally {
    field.remove()
  }
}

/** "邀请二维码_{share code}.png", or the time in milliseconds without a code. */
export function qrFileName(shareCode: string, now: number = Date.now()): string {
  return `邀请二维码_${shareCode || now}.png`
}

/** A data address as a file object of its media type (image/png when none); null for other addresses. */
export function dataAddressBlob(address: string): Blob | null {
  const found = /^data:([^,]*?),(.*)$/s.exec(address)
  if (!found) return null
  const header = found[1]!
  const payload = found[2]!
  const parameters = header.split(';')
  const type = parameters[0] || 'image/png'
  if (parameters.slice(1).some((parameter) => parameter.toLowerCase() === 'base64')) {
    const binary = atob(payload.replace(/\s/g, ''))
    const bytes = new Uint8Array(binary.length)
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
    return new Blob([bytes], { type })
  }
  return new Blob([new TextEncoder().encode(decodeURIComponent(payload))], { type })
}

/** Side of a saved picture that is not PNG already: a QR code stays sharp when printed. */
const PNG_SIDE_PX = 512

/**
 * The picture as a PNG data address. The server draws its QR codes as SVG, but the file is
 * saved as a .png that every viewer must open; a picture that is PNG already stays as it is.
 */
export async function pngAddress(address: string): Promise<string> {
  if (/^data:image\/png[;,]/i.test(address)) return address
  const image = new Image()
  image.src = address
  await image.decode()
  const canvas = document.createElement('canvas')
  canvas.width = PNG_SIDE_PX
  canvas.height = PNG_SIDE_PX
  const context = canvas.getContext('2d')
  if (!context) throw new Error('无法绘制图片')
  // A white ground: a transparent QR code reads as black on black in dark viewers.
  context.fillStyle = '#ffffff'
  context.fillRect(0, 0, PNG_SIDE_PX, PNG_SIDE_PX)
  context.imageSmoothingEnabled = false
  context.drawImage(image, 0, 0, PNG_SIDE_PX, PNG_SIDE_PX)
  return canvas.toDataURL('image/png')
}

const RELEASE_AFTER_MS = 10_000

export type SaveOutcome = 'downloaded' | 'opened'

/**
 * Downloads the picture under `fileName`. When the download cannot be
 * started the picture opens in a new window instead.
 */
export function savePicture(address: string, fileName: string): SaveOutcome {
  let href = address
  let local: string | null = null
  try {
    const blob = dataAddressBlob(address)
    if (blob) href = local = URL.createObjectURL(blob)
    const link = document.createElement('a')
    link.href = href
    link.download = fileName
    link.rel = 'noopener'
    link.style.display = 'none'
    document.body.appendChild(link)
    link.click()
    link.remove()
    return 'downloaded'
  } catch (err) {
    console.warn('下载二维码失败:', err)
    window.open(href, '_blank', 'noopener')
    return 'opened'
  } finally {
    if (local) {
      const url = local
      setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS)
    }
  }
}
