import { describe, expect, it, vi } from 'vitest'
import { wavFile, wavHeader } from '../recording/wavFile'
import { AnswerRecording, currentAnswerRecording, freshAnswerRecording } from '../recording/answerRecording'

async function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer())
}

describe('WAV file', () => {
  it('describes a 30-second answer in the canonical 44-byte header', () => {
    const header = wavHeader(30 * 32000)
    const view = new DataView(header.buffer)
    const text = (offset: number) => String.fromCharCode(...header.subarray(offset, offset + 4))
    expect(header.length).toBe(44)
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data'])
    expect(view.getUint32(4, true)).toBe(36 + 960000)
    expect(view.getUint32(16, true)).toBe(16)
    expect(view.getUint16(20, true)).toBe(1)
    expect(view.getUint16(22, true)).toBe(1)
    expect(view.getUint32(24, true)).toBe(16000)
    expect(view.getUint32(28, true)).toBe(32000)
    expect(view.getUint16(32, true)).toBe(2)
    expect(view.getUint16(34, true)).toBe(16)
    expect(view.getUint32(40, true)).toBe(960000)
  })

  it('puts the pieces behind the header in the order received', async () => {
    const file = wavFile([new Blob([new Uint8Array([1, 2])]), new Blob([new Uint8Array([3, 4, 5, 6])])])
    expect(file.type).toBe('audio/wav')
    const bytes = await bytesOf(file)
    expect(bytes.length).toBe(44 + 6)
    expect(new DataView(bytes.buffer).getUint32(40, true)).toBe(6)
    expect([...bytes.subarray(44)]).toEqual([1, 2, 3, 4, 5, 6])
  })
})

describe('full-answer recording', () => {
  const piece = (...values: number[]) => new Blob([new Uint8Array(values)])

  it('keeps only the pieces that arrive while recording', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const recording = new AnswerRecording()
    recording.addAudioChunk(piece(9))
    expect(warn).toHaveBeenCalledWith('⚠️ 不在录音状态，忽略音频片段')
    recording.startRecording()
    recording.addAudioChunk(piece(1, 2))
    recording.addAudioChunk(piece(3, 4))
    expect(recording.getRecordingInfo()).toMatchObject({ chunkCount: 2, totalSize: 4, isRecording: true, duration: 0 })
    const file = recording.stopRecording()
    expect([...(await bytesOf(file!)).subarray(44)]).toEqual([1, 2, 3, 4])
    recording.addAudioChunk(piece(5))
    expect(recording.getRecordingInfo()).toMatchObject({ chunkCount: 2, isRecording: false })
    expect(recording.getDuration()).toBeGreaterThanOrEqual(0)
    expect(recording.stopRecording()).toBeNull()
    expect(warn).toHaveBeenCalledWith('⚠️ 不在录音状态')
  })

  it('gives no file when no piece arrived', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const recording = new AnswerRecording()
    recording.startRecording()
    expect(recording.stopRecording()).toBeNull()
    expect(warn).toHaveBeenCalledWith('⚠️ 没有音频片段')
  })

  it('replaces the shared manager by a fresh one, clearing the old', () => {
    const first = currentAnswerRecording()
    expect(currentAnswerRecording()).toBe(first)
    first.startRecording()
    first.addAudioChunk(piece(1))
    const second = freshAnswerRecording()
    expect(second).not.toBe(first)
    expect(first.getRecordingInfo()).toMatchObject({ chunkCount: 0, isRecording: false, startTime: null })
    expect(currentAnswerRecording()).toBe(second)
  })
})
