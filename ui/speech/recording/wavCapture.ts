import { recorderLibrary, type RecorderInstance } from '../engine/recorderLibrary'
import { WAV_SAMPLE_RATE, wavFile } from './wavFile'

// A recording of an open microphone stream in the answers' WAV format (16 kHz mono 16-bit),
// through the page's web-audio recorder library: web audio works in every web view the client
// runs in, where a MediaRecorder does not (WebKitGTK has none).

export class WavCapture {
  private constructor(private readonly recorder: RecorderInstance) {}

  /** Opens the capture on `stream`; rejects when the library is missing or cannot use it. */
  static open(stream: MediaStream): Promise<WavCapture> {
    const library = recorderLibrary()
    if (!library) return Promise.reject(new Error('录音组件未加载'))
    const recorder = library({ type: 'pcm', sampleRate: WAV_SAMPLE_RATE, bitRate: 16, sourceStream: stream })
    recorder.CLog = () => {}
    return new Promise((resolve, reject) => {
      recorder.open(
        () => resolve(new WavCapture(recorder)),
        (message) => reject(new Error(message)),
      )
    })
  }

  start(): void {
    this.recorder.start()
  }

  /** Ends the recording: everything since `start` as one WAV file. */
  stop(): Promise<Blob> {
    return new Promise((resolve, reject) => {
      this.recorder.stop(
        (samples) => resolve(wavFile([samples instanceof Blob ? samples : new Blob([samples])])),
        (message) => reject(new Error(message)),
      )
    })
  }

  /** Lets the stream go; the stream itself stays open for its owner to release. */
  close(): void {
    this.recorder.close()
  }
}
