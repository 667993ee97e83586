// Keeps the whole of one spoken answer: every PCM piece the speech engine hands out,
// turned into one WAV file when the answer ends.

import { wavFile } from './wavFile'

export interface RecordingInfo {
  chunkCount: number
  totalSize: number
  startTime: Date | null
  endTime: Date | null
  duration: number
  isRecording: boolean
}

export class AnswerRecording {
  audioChunks: Blob[] = []
  isRecording = false
  recordingStartTime: Date | null = null
  recordingEndTime: Date | null = null

  startRecording(): void {
    this.audioChunks = []
    this.isRecording = true
    this.recordingStartTime = new Date()
    this.recordingEndTime = null
  }

  addAudioChunk(piece: Blob): void {
    if (!this.isRecording) {
      console.warn('⚠️ 不在录音状态，忽略音频片段')
      return
    }
    this.audioChunks.push(piece)
  }

  /** The answer as a WAV file, or null when nothing was recorded. */
  stopRecording(): Blob | null {
    if (!this.isRecording) {
      console.warn('⚠️ 不在录音状态')
      return null
    }
    this.isRecording = false
    this.recordingEndTime = new Date()
    if (this.audioChunks.length === 0) {
      console.warn('⚠️ 没有音频片段')
      return null
    }
    try {
      return wavFile(this.audioChunks)
    } catch (error) {
      console.error('❌ 音频转换失败:', error)
      throw error
    }
  }

  /** Milliseconds from start to end; 0 until both are known. */
  getDuration(): number {
    if (!this.recordingStartTime || !this.recordingEndTime) return 0
    return this.recordingEndTime.getTime() - this.recordingStartTime.getTime()
  }

  getRecordingInfo(): RecordingInfo {
    return {
      chunkCount: this.audioChunks.length,
      totalSize: this.audioChunks.reduce((total, piece) => total + piece.size, 0),
      startTime: this.recordingStartTime,
      endTime: this.recordingEndTime,
      duration: this.getDuration(),
      isRecording: this.isRecording,
    }
  }

  clear(): void {
    this.audioChunks = []
    this.isRecording = false
    this.recordingStartTime = null
    this.recordingEndTime = null
  }
}

let current: AnswerRecording | null = null

/** The manager of the answer being recorded, made on first use. */
export function currentAnswerRecording(): AnswerRecording {
  current ??= new AnswerRecording()
  return current
}

/** A fresh manager for a new answer; the old one is cleared first. */
export function freshAnswerRecording(): AnswerRecording {
  current?.clear()
  current = new AnswerRecording()
  return current
}
