// The answer's WAV file: 16 kHz mono 16-bit PCM behind the canonical 44-byte header.

export const WAV_SAMPLE_RATE = 16000
export const WAV_HEADER_BYTES = 44

/** The header for `dataBytes` bytes of samples. */
export function wavHeader(dataBytes: number, sampleRate = WAV_SAMPLE_RATE): Uint8Array {
  const channels = 1
  const bitsPerSample = 16
  const blockAlign = (channels * bitsPerSample) / 8
  const header = new Uint8Array(WAV_HEADER_BYTES)
  const view = new DataView(header.buffer)
  const ascii = (offset: number, text: string) => {
    for (let index = 0; index < text.length; index++) header[offset + index] = text.charCodeAt(index)
  }
  ascii(0, 'RIFF')
  view.setUint32(4, 36 + dataBytes, true)
  ascii(8, 'WAVE')
  ascii(12, 'fmt ')
  view.setUint32(16, 16, true)
  view.setUint16(20, 1, true)
  view.setUint16(22, channels, true)
  view.setUint32(24, sampleRate, true)
  view.setUint32(28, sampleRate * blockAlign, true)
  view.setUint16(32, blockAlign, true)
  view.setUint16(34, bitsPerSample, true)
  ascii(36, 'data')
  view.setUint32(40, dataBytes, true)
  return header
}

/** The pieces, concatenated in order, as one WAV file; nothing is copied until it is read. */
export function wavFile(pieces: readonly Blob[]): Blob {
  const dataBytes = pieces.reduce((total, piece) => total + piece.size, 0)
  return new Blob([wavHeader(dataBytes) as BlobPart, ...pieces], { type: 'audio/wav' })
}
