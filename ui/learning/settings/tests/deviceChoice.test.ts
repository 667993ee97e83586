import { mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import { invoke } from '@core/host/bridge'
import { toast } from '@core/app/toast'
import { useDevices } from '../useDevices'

vi.mock('@core/host/bridge', () => ({ invoke: vi.fn(async () => ({ success: true, message: '' })) }))
vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

// The composable as the devices tab holds it.
function mountedDevices(): ReturnType<typeof useDevices> {
  let devices: ReturnType<typeof useDevices> | undefined
  mount(defineComponent({ setup: () => ((devices = useDevices()), () => null) }))
  return devices!
}

const entry = (deviceId: string, label: string, kind: 'audioinput' | 'audiooutput') => ({ deviceId, label, kind })

describe('choosing an audio device', () => {
  it.each([
    { kind: 'microphone', choose: 'chooseMicrophone', command: 'set_audio_input_device', selected: 'selectedMic', current: 'currentMic', label: '耳麦' },
    { kind: 'speaker', choose: 'chooseSpeaker', command: 'set_audio_output_device', selected: 'selectedSpeaker', current: 'currentSpeaker', label: '音箱' },
  ] as const)('shows the $kind at once and tells the host', async ({ choose, command, selected, current, label }) => {
    vi.mocked(invoke).mockClear()
    const devices = mountedDevices()
    devices.devices.value = {
      ...devices.devices.value,
      microphoneList: [entry('mic-1', '内置麦克风', 'audioinput'), entry('two', '耳麦', 'audioinput')],
      speakerList: [entry('out-1', '内置扬声器', 'audiooutput'), entry('two', '音箱', 'audiooutput')],
    }
    await devices[choose]('two')
    expect(devices.devices.value[selected]).toBe('two')
    expect(devices.devices.value[current]).toBe(label)
    expect(vi.mocked(invoke).mock.calls).toEqual([[command, { deviceId: 'two' }]])
    expect(toast.success).toHaveBeenCalledWith(`已切换到: ${label}`)
  })
})
