import { describe, expect, it } from 'vitest'
import type { DeviceEntry } from '@core/host/commands'
import { applyAudioDevices, applyCameras, initialDeviceState, parseDeviceData, restoreDeviceState } from '../deviceLists'

const mic = (n: number, isDefault = false): DeviceEntry => ({ deviceId: `input_${n}`, label: `麦克风 ${n}`, kind: 'audioinput', isDefault })
const speaker = (n: number, isDefault = false): DeviceEntry => ({ deviceId: `output_${n}`, label: `扬声器 ${n}`, kind: 'audiooutput', isDefault })

describe('device data', () => {
  it('accepts a list or a single entry and drops entries without an id', () => {
    const camera = { deviceId: 'camera_1', kind: 'videoinput', label: 'USB Camera' }
    expect(parseDeviceData(JSON.stringify([camera, { deviceId: '', label: 'x' }, { label: 'y' }]))).toEqual([camera])
    expect(parseDeviceData(JSON.stringify(camera))).toEqual([camera])
    expect(parseDeviceData('[]')).toEqual([])
    expect(() => parseDeviceData('not json')).toThrow()
  })
})

describe('device preselection', () => {
  it('splits by kind and preselects the defaults', () => {
    const state = applyAudioDevices(initialDeviceState(), [mic(0), mic(1, true), speaker(0), speaker(1, true)])
    expect(state.microphoneList.map((d) => d.deviceId)).toEqual(['input_0', 'input_1'])
    expect(state.speakerList.map((d) => d.deviceId)).toEqual(['output_0', 'output_1'])
    expect(state).toMatchObject({ currentMic: '麦克风 1', selectedMic: 'input_1', currentSpeaker: '扬声器 1', selectedSpeaker: 'output_1' })
  })

  it('takes the first entry when no device is the default', () => {
    const state = applyAudioDevices(initialDeviceState(), [mic(0), mic(1), speaker(0), speaker(1)])
    expect(state).toMatchObject({ currentMic: '麦克风 0', currentSpeaker: '扬声器 0' })
  })

  it('keeps a microphone chosen earlier; a default speaker replaces a chosen one', () => {
    const chosen = { ...initialDeviceState(), currentMic: '麦克风 0', selectedMic: 'input_0', currentSpeaker: '扬声器 0', selectedSpeaker: 'output_0' }
    const state = applyAudioDevices(chosen, [mic(0), mic(1, true), speaker(0), speaker(1, true)])
    expect(state).toMatchObject({ currentMic: '麦克风 0', selectedMic: 'input_0', currentSpeaker: '扬声器 1' })
    // Without a default, a speaker chosen earlier stays.
    expect(applyAudioDevices(chosen, [speaker(0), speaker(1)]).currentSpeaker).toBe('扬声器 0')
  })

  it('with no devices at all the speaker stays "默认输出" and no microphone is chosen', () => {
    expect(applyAudioDevices(initialDeviceState(), [])).toMatchObject({ currentMic: '', currentSpeaker: '默认输出' })
  })

  it('the first camera becomes the current one', () => {
    const cameras = parseDeviceData(JSON.stringify({ deviceId: 'camera_1', kind: 'videoinput', label: 'FaceTime HD Camera' }))
    expect(applyCameras(initialDeviceState(), cameras)).toMatchObject({ currentCamera: 'FaceTime HD Camera', selectedCamera: 'camera_1' })
  })

  it('a cached state fills absent labels, with "默认输出" for the speaker', () => {
    expect(restoreDeviceState({ microphoneList: [mic(0)], currentMic: '麦克风 0' })).toEqual({
      ...initialDeviceState(),
      microphoneList: [mic(0)],
      currentMic: '麦克风 0',
    })
  })
})
