import { beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@core/app/toast'
import { DESKTOP_ONLY_TEXT, resetDesktopOnlyNotice } from '@core/host/desktopOnly'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import { useDevices } from '../useDevices'
import { useEnvironment } from '../useEnvironment'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))

beforeEach(() => {
  clearGlobals()
  localStorage.clear()
  resetDesktopOnlyNotice()
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  vi.spyOn(console, 'info').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

describe('settings in a browser without the desktop host', () => {
  it('skip the environment and device checks quietly and say once what only the desktop offers', async () => {
    const env = useEnvironment()
    await env.start()
    await useDevices().start()
    expect(env.available.value).toBe(false)
    expect(toast.error).not.toHaveBeenCalled()
    expect(vi.mocked(toast.info).mock.calls).toEqual([[DESKTOP_ONLY_TEXT]])
    expect(console.info).toHaveBeenCalledWith('[桌面功能] 浏览器中跳过：系统环境检测')
    expect(console.info).toHaveBeenCalledWith('[桌面功能] 浏览器中跳过：设备检测')
  })

  it('still report a host that fails the check', async () => {
    installHost(() => Promise.reject('WMI 不可用'))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const env = useEnvironment()
    await env.detect()
    expect(env.available.value).toBe(true)
    expect(toast.error).toHaveBeenCalledWith('获取系统信息失败')
    expect(toast.info).not.toHaveBeenCalled()
  })
})
