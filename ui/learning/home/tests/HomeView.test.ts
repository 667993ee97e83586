import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import HomeView from '../HomeView.vue'
import { clearGlobals, installHost, setGlobal } from '@core/host/tests/globalsFixture'

afterEach(clearGlobals)

async function shownVersion(): Promise<string> {
  const wrapper = mount(HomeView)
  await flushPromises()
  const text = wrapper.get('[data-testid="app-version"]').text()
  wrapper.unmount()
  return text
}

describe('home version line', () => {
  it('shows browser mode outside the host', async () => {
    expect(await shownVersion()).toBe('浏览器模式')
  })

  it('asks the host for the version and shows it', async () => {
    const { channel } = installHost(() => Promise.resolve('2.7.0'))
    expect(await shownVersion()).toBe('版本 2.7.0')
    expect(channel.invoke).toHaveBeenCalledWith('get_app_version', {})
  })

  const failures: Array<{ name: string; arrange: () => void }> = [
    { name: 'host rejects', arrange: () => installHost(() => Promise.reject('内部错误')) },
    { name: 'host returns a non-string', arrange: () => installHost(() => Promise.resolve({ v: 1 })) },
    { name: 'host returns an empty string', arrange: () => installHost(() => Promise.resolve('  ')) },
    // Older hosts count as "in host" but have no command channel.
    { name: 'only the older IPC global', arrange: () => setGlobal('__KESTRIX_IPC__', {}) },
  ]

  it.each(failures)('$name: says the version could not be read', async ({ arrange }) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    arrange()
    expect(await shownVersion()).toBe('版本 读取失败')
    expect(logged).toHaveBeenCalled()
  })
})
