import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { buildVersion } from '@core/app/config'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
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
})
