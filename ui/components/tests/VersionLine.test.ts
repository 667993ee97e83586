import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { buildVersion } from '@core/app/config'
import { clearGlobals, installHost, setGlobal } from '@core/host/tests/globalsFixture'
import VersionLine from '../VersionLine.vue'

afterEach(clearGlobals)

async function shown(variant: 'hero' | 'card', settle = true): Promise<string> {
  const wrapper = mount(VersionLine, { props: { variant } })
  if (settle) await flushPromises()
  const text = wrapper.get('[data-testid="app-version"]').text()
  wrapper.unmount()
  return text
}

describe('version line on the sign-in screen', () => {
  it.each([
    { name: 'outside the host', arrange: () => {}, want: `体验版本 V${buildVersion}` },
    { name: 'host answers', arrange: () => installHost(() => Promise.resolve(' 2.9.1 ')), want: '体验版本 V2.9.1' },
    {
      name: 'host rejects',
      arrange: () => installHost(() => Promise.reject('内部错误')),
      want: `体验版本 V${buildVersion}`,
    },
  ])('$name: $want', async ({ arrange, want }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    arrange()
    expect(await shown('hero')).toBe(want)
  })
})

describe('version line on a card', () => {
  it('says it is reading until the host answers', async () => {
    installHost(() => new Promise(() => {}))
    expect(await shown('card', false)).toBe('版本 读取中…')
  })

  it('shows browser mode outside the host', async () => {
    expect(await shown('card')).toBe('浏览器模式')
  })

  it('asks the host for the version and shows it', async () => {
    const { channel } = installHost(() => Promise.resolve('2.7.0'))
    expect(await shown('card')).toBe('版本 2.7.0')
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
    expect(await shown('card')).toBe('版本 读取失败')
    expect(logged).toHaveBeenCalled()
  })
})
