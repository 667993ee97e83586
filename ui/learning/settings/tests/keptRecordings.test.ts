import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { toast } from '@core/app/toast'
import { confirmWarning } from '@components/warningConfirm'
import { DESKTOP_ONLY_TEXT, resetDesktopOnlyNotice } from '@core/host/desktopOnly'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import KeptRecordingsGroup from '../KeptRecordingsGroup.vue'
import { formatBytes, useKeptRecordings } from '../useKeptRecordings'

vi.mock('@core/app/toast', () => ({
  toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn(), error: vi.fn(), persistent: vi.fn() },
}))
vi.mock('@components/warningConfirm', () => ({ confirmWarning: vi.fn() }))

const MB = 1024 * 1024

beforeEach(() => {
  resetDesktopOnlyNotice()
  vi.spyOn(console, 'info').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  clearGlobals()
  vi.clearAllMocks()
})

describe('sizes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [180.5 * MB, '180.5 MB'],
    [1024 * MB, '1.0 GB'],
    [5000 * 1024 * MB, '5000.0 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

/** A host that keeps `kept` recordings until they are cleared (or refuses to clear them). */
function hostKeeping(kept: { count: number; bytes: number; unsentCount: number }, clearing: 'works' | 'fails' = 'works') {
  let summary = { ...kept }
  const calls: string[] = []
  installHost(async (cmd) => {
    calls.push(cmd)
    if (cmd === 'get_recordings_summary') return summary
    if (cmd === 'clear_recordings') {
      if (clearing === 'fails') throw '删除失败'
      const cleared = { removedCount: summary.count, removedBytes: summary.bytes }
      summary = { count: 0, bytes: 0, unsentCount: 0 }
      return cleared
    }
    return null
  })
  return calls
}

async function shown() {
  const recordings = reactive(useKeptRecordings())
  await recordings.load()
  const wrapper = mount(KeptRecordingsGroup, { props: { recordings }, global: { plugins: [ElementPlus] } })
  await flushPromises()
  return wrapper
}

const keptText = (wrapper: Awaited<ReturnType<typeof shown>>) => wrapper.get('[data-testid="kept-recordings"]').text()
const clearButton = (wrapper: Awaited<ReturnType<typeof shown>>) => wrapper.get('[data-testid="clear-recordings"]')

describe('the recordings kept on this computer', () => {
  it.each([
    [{ count: 23, bytes: 180.5 * MB, unsentCount: 0 }, '23 个，共 180.5 MB'],
    [{ count: 3, bytes: 2 * MB, unsentCount: 2 }, '3 个，共 2.0 MB（2 个待上传）'],
    [{ count: 0, bytes: 0, unsentCount: 0 }, '0 个，共 0 B'],
  ])('%j reads "%s"', async (kept, text) => {
    hostKeeping(kept)
    const wrapper = await shown()
    expect(keptText(wrapper)).toBe(text)
    expect(clearButton(wrapper).attributes('disabled') !== undefined).toBe(kept.count === 0)
  })

  it('clears them only once the learner confirms, then shows what is left', async () => {
    const calls = hostKeeping({ count: 3, bytes: 2 * MB, unsentCount: 1 })
    const wrapper = await shown()

    vi.mocked(confirmWarning).mockResolvedValueOnce(false)
    await clearButton(wrapper).trigger('click')
    await flushPromises()
    expect(calls).not.toContain('clear_recordings')
    expect(keptText(wrapper)).toBe('3 个，共 2.0 MB（1 个待上传）')

    vi.mocked(confirmWarning).mockResolvedValueOnce(true)
    await clearButton(wrapper).trigger('click')
    await flushPromises()
    expect(vi.mocked(confirmWarning).mock.calls[1]).toEqual([
      '清空本地录音',
      '将删除本机保存的 3 个答题录音（共 2.0 MB），删除后无法恢复。其中 1 个尚未上传，删除后不再上传。',
    ])
    expect(calls.filter((cmd) => cmd === 'clear_recordings')).toHaveLength(1)
    expect(keptText(wrapper)).toBe('0 个，共 0 B')
    expect(toast.success).toHaveBeenCalledWith('本地录音已清空')
  })

  it('says so when clearing fails, and still shows what is kept', async () => {
    hostKeeping({ count: 2, bytes: 1024, unsentCount: 0 }, 'fails')
    const wrapper = await shown()
    vi.mocked(confirmWarning).mockResolvedValueOnce(true)
    await clearButton(wrapper).trigger('click')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('清空本地录音失败')
    expect(keptText(wrapper)).toBe('2 个，共 1.0 KB')
  })

  it('outside the desktop host, is skipped quietly and offers no clearing', async () => {
    const wrapper = await shown()
    expect(keptText(wrapper)).toBe('仅在桌面客户端中提供')
    expect(wrapper.find('[data-testid="clear-recordings"]').exists()).toBe(false)
    expect(console.info).toHaveBeenCalledWith('[桌面功能] 浏览器中跳过：本地录音统计')
    expect(vi.mocked(toast.info).mock.calls).toEqual([[DESKTOP_ONLY_TEXT]])
    expect(toast.error).not.toHaveBeenCalled()
  })
})
