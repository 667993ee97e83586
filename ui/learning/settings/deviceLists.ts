// The device tab's lists from the host's answers, and which device is the
// current one after a refresh.
import type { DeviceEntry } from '@core/host/commands'

export const DEFAULT_SPEAKER_LABEL = '默认输出'

export interface DeviceState {
  microphoneList: DeviceEntry[]
  speakerList: DeviceEntry[]
  cameraList: DeviceEntry[]
  currentMic: string
  selectedMic: string
  currentSpeaker: string
  selectedSpeaker: string
  currentCamera: string
  selectedCamera: string
}

export function initialDeviceState(): DeviceState {
  return {
    microphoneList: [],
    speakerList: [],
    cameraList: [],
    currentMic: '',
    selectedMic: '',
    currentSpeaker: DEFAULT_SPEAKER_LABEL,
    selectedSpeaker: '',
    currentCamera: '',
    selectedCamera: '',
  }
}

function isEntry(value: unknown): value is DeviceEntry {
  if (typeof value !== 'object' || value === null) return false
  const { deviceId } = value as { deviceId?: unknown }
  return typeof deviceId === 'string' && deviceId !== ''
}

/** The entries with an id; a single entry counts as a list of one. Throws on text that is no JSON. */
export function parseDeviceData(data: string): DeviceEntry[] {
  const parsed: unknown = JSON.parse(data)
  const list = Array.isArray(parsed) ? parsed : [parsed]
  return list.filter(isEntry).map((entry) => ({ ...entry, label: String(entry.label ?? '') }))
}

const defaultOrFirst = (list: DeviceEntry[]) => list.find((entry) => entry.isDefault === true) ?? list[0]

/**
 * The audio lists into the state. A microphone chosen earlier stays; a
 * default speaker replaces a speaker chosen earlier.
 */
export function applyAudioDevices(state: DeviceState, entries: DeviceEntry[]): DeviceState {
  const next = {
    ...state,
    microphoneList: entries.filter((entry) => entry.kind === 'audioinput'),
    speakerList: entries.filter((entry) => entry.kind === 'audiooutput'),
  }
  if (!next.currentMic) {
    const mic = defaultOrFirst(next.microphoneList)
    if (mic) {
      next.currentMic = mic.label
      next.selectedMic = mic.deviceId
    }
  }
  const defaultSpeaker = next.speakerList.find((entry) => entry.isDefault === true)
  const speaker = defaultSpeaker ?? (next.currentSpeaker === DEFAULT_SPEAKER_LABEL ? next.speakerList[0] : undefined)
  if (speaker) {
    next.currentSpeaker = speaker.label
    next.selectedSpeaker = speaker.deviceId
  }
  return next
}

/** The cameras into the state; the first becomes the current one (none without cameras). */
export function applyCameras(state: DeviceState, cameras: DeviceEntry[]): DeviceState {
  return { ...state, cameraList: cameras, currentCamera: cameras[0]?.label ?? '', selectedCamera: cameras[0]?.deviceId ?? '' }
}

/** A cached state, its absent labels and ids empty and the speaker label "默认输出". */
export function restoreDeviceState(cached: Partial<DeviceState>): DeviceState {
  const text = (value: unknown) => (typeof value === 'string' ? value : '')
  const list = (value: unknown) => (Array.isArray(value) ? value.filter(isEntry) : [])
  return {
    microphoneList: list(cached.microphoneList),
    speakerList: list(cached.speakerList),
    cameraList: list(cached.cameraList),
    currentMic: text(cached.currentMic),
    selectedMic: text(cached.selectedMic),
    currentSpeaker: text(cached.currentSpeaker) || DEFAULT_SPEAKER_LABEL,
    selectedSpeaker: text(cached.selectedSpeaker),
    currentCamera: text(cached.currentCamera),
    selectedCamera: text(cached.selectedCamera),
  }
}
