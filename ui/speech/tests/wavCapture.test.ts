import { afterEach, describe, expect, it, vi } from 'vitest'
import { WavCapture } from '../recording/wavCapture'

// The page's recorder library as the capture drives it: what it was asked for, and a stop
// that hands back raw 16-bit samples.
function fakeLibrary({ openFails = false } = {}) {
  const asked: Record<string, unknown>[] = []
  const calls: string[] = []
  const library = vi.fn((settings: Record<string, unknown>) => {
    asked.push(settings)
    return {
      CLog: () => {},
      open: (ok: () => void, failed: (message: string) => void) => (openFails ? failed('设备被占用') : ok()),
      start: () => calls.push('start'),
      stop: (done: (file: Blob) => void) => done(new Blob([new Uint8Array([1, 0, 2, 0])])),
      close: () => calls.push('close'),
    }
  })
  vi.stubGlobal('Recorder', library)
  return { asked, calls }
}

afterEach(() => vi.unstubAllGlobals())

describe('WAV capture of an open stream', () => {
  it('records the given stream as 16 kHz 16-bit samples and hands back a WAV file', async () => {
    const { asked, calls } = fakeLibrary()
    const stream = {} as MediaStream
    const capture = await WavCapture.open(stream)
    expect(asked).toEqual([expect.objectContaining({ type: 'pcm', sampleRate: 16000, bitRate: 16, sourceStream: stream })])
    capture.start()
    const file = await capture.stop()
    capture.close()
    expect(calls).toEqual(['start', 'close'])
    const bytes = new Uint8Array(await file.arrayBuffer())
    expect(file.type).toBe('audio/wav')
    expect(String.fromCharCode(...bytes.subarray(0, 4))).toBe('RIFF')
    expect([...bytes.subarray(44)]).toEqual([1, 0, 2, 0])
  })

  it('rejects when the library is missing or cannot open the stream', async () => {
    await expect(WavCapture.open({} as MediaStream)).rejects.toThrow('录音组件未加载')
    fakeLibrary({ openFails: true })
    await expect(WavCapture.open({} as MediaStream)).rejects.toThrow('设备被占用')
  })
})
