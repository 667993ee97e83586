import { onBeforeUnmount, ref } from 'vue'
import { invoke } from '@core/host/bridge'
import { toast } from '@core/app/toast'
import { skippedWithoutHost } from '@core/host/desktopOnly'
import {
  applyAudioDevices,
  applyCameras,
  initialDeviceState,
  parseDeviceData,
  restoreDeviceState,
  type DeviceState,
} from './deviceLists'
import { readSettingsCache, SETTINGS_CACHE_KEYS, writeSettingsCache } from './settingsCache'

/** The "电脑配置" tab: microphones, speakers and cameras, and the volume. */
export function useDevices() {
  const devices = ref<DeviceState>(initialDeviceState())
  const refreshing = ref(false)
  const volume = ref(100)

  async function refresh(): Promise<void> {
    refreshing.value = true
    try {
      const audio = await invoke('get_audio_devices')
      let next = devices.value
      if (audio.success && audio.data) next = applyAudioDevices(next, parseDeviceData(audio.data))
      try {
        const video = await invoke('get_video_devices')
        if (video.success && video.data) next = applyCameras(next, parseDeviceData(video.data))
      } catch (err) {
        // Cameras are a nicety here: the audio lists still count.
        console.warn('获取摄像头列表失败:', err)
      }
      devices.value = next
      writeSettingsCache(SETTINGS_CACHE_KEYS.devices, next)
      toast.success('设备列表已刷新')
    } catch (err) {
      if (skippedWithoutHost(err, '设备检测')) return
      console.error('刷新设备失败:', err)
      toast.error('刷新设备失败')
    } finally {
      refreshing.value = false
    }
  }

  async function start(): Promise<void> {
    const cached = readSettingsCache<Partial<DeviceState>>(SETTINGS_CACHE_KEYS.devices)
    if (cached) {
      devices.value = restoreDeviceState(cached)
      return
    }
    await refresh()
  }

  const labelOf = (list: DeviceState['microphoneList'], id: string) => list.find((entry) => entry.deviceId === id)?.label ?? ''

  // Microphones and speakers are chosen alike: on screen at once, then the host is told.
  const AUDIO_CHOICES = {
    microphone: { list: 'microphoneList', selected: 'selectedMic', current: 'currentMic', command: 'set_audio_input_device', failure: '切换麦克风失败:' },
    speaker: { list: 'speakerList', selected: 'selectedSpeaker', current: 'currentSpeaker', command: 'set_audio_output_device', failure: '切换扬声器失败:' },
  } as const

  async function chooseAudioDevice(kind: keyof typeof AUDIO_CHOICES, id: string): Promise<void> {
    const choice = AUDIO_CHOICES[kind]
    const label = labelOf(devices.value[choice.list], id)
    devices.value = { ...devices.value, [choice.selected]: id, [choice.current]: label }
    try {
      const answer = await invoke(choice.command, { deviceId: id })
      if (answer.success) toast.success(answer.message || `已切换到: ${label}`)
    } catch (err) {
      console.warn(choice.failure, err)
    }
  }

  const chooseMicrophone = (id: string) => chooseAudioDevice('microphone', id)
  const chooseSpeaker = (id: string) => chooseAudioDevice('speaker', id)

  /** The host is not told: only the choice on screen changes. */
  function chooseCamera(id: string): void {
    const label = labelOf(devices.value.cameraList, id)
    devices.value = { ...devices.value, selectedCamera: id, currentCamera: label }
    toast.success(`已切换到: ${label}`)
  }

  // The screen's own output stage; nothing else plays through it.
  let context: AudioContext | null = null
  let gain: GainNode | null = null

  function setVolume(value: number): void {
    volume.value = value
    const AudioContextClass = window.AudioContext ?? (window as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext
    if (!AudioContextClass) {
      toast.error('浏览器不支持 AudioContext')
      return
    }
    if (!context || !gain) {
      context = new AudioContextClass()
      gain = context.createGain()
      gain.connect(context.destination)
    }
    gain.gain.value = value / 100
  }

  onBeforeUnmount(() => {
    void context?.close().catch(() => {})
    context = null
    gain = null
  })

  return { devices, refreshing, volume, refresh, start, chooseMicrophone, chooseSpeaker, chooseCamera, setVolume }
}
