import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { learningApi } from '@core/api/endpoints/learningApi'
import { toast } from '@core/app/toast'
import { readSettingsCache, writeSettingsCache } from '../settingsCache'
import { choosePackage, offersUpdate, sortHistory } from '../versionUpdates'
import { clearGlobals, installHost } from '@core/host/tests/globalsFixture'
import { useFeedback } from '../useFeedback'

describe('settings cache', () => {
  afterEach(() => localStorage.clear())
  const now = 1_700_000_000_000

  it('an entry saved 299 seconds ago is used; one saved 301 seconds ago is removed', () => {
    writeSettingsCache('setting_env_cache', { a: 1 }, now - 299_000)
    expect(readSettingsCache('setting_env_cache', now)).toEqual({ a: 1 })
    writeSettingsCache('setting_env_cache', { a: 2 }, now - 301_000)
    expect(readSettingsCache('setting_env_cache', now)).toBeNull()
    expect(localStorage.getItem('setting_env_cache')).toBeNull()
  })

  it('unreadable text counts as absent', () => {
    localStorage.setItem('setting_device_cache', '{not json')
    expect(readSettingsCache('setting_device_cache', now)).toBeNull()
  })
})

describe('update packages', () => {
  it.each([
    { platform: 1, packages: { full_msi: 'm', full_exe: 'e' }, chosen: 'e' },
    { platform: 1, packages: { apk: 'a' }, chosen: 'a' },
    { platform: 2, packages: { full_exe: 'e', full_dmg: 'd' }, chosen: 'd' },
    { platform: 2, packages: {}, chosen: null },
  ])('platform $platform with $packages opens $chosen', ({ platform, packages, chosen }) => {
    expect(choosePackage({ new_version: '2.8.0', packages }, platform)).toBe(chosen)
  })

  it('no packages, no package', () => {
    expect(choosePackage({ new_version: '2.8.0' }, 1)).toBeNull()
    expect(choosePackage(null, 1)).toBeNull()
  })

  it('an offered version equal to the current one is no update', () => {
    expect(offersUpdate({ new_version: '2.7.0' }, '2.7.0')).toBe(false)
    expect(offersUpdate({ new_version: '' }, '2.7.0')).toBe(false)
    expect(offersUpdate({ new_version: '2.8.0' }, '2.7.0')).toBe(true)
  })

  it('history is sorted by id as a number, newest first', () => {
    expect(sortHistory([{ id: '9', version: 'a' }, { id: 10, version: 'b' }, { id: 2, version: 'c' }]).map((e) => e.version)).toEqual([
      'b',
      'a',
      'c',
    ])
  })
})

describe('feedback', () => {
  beforeEach(() => {
    vi.spyOn(toast, 'warning').mockImplementation(() => {})
    vi.spyOn(toast, 'success').mockImplementation(() => {})
    vi.spyOn(toast, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(learningApi, 'listMyFeedback').mockResolvedValue({ code: 1, data: { list: [] } })
  })

  it('refuses a description of four characters plus blanks', async () => {
    const submit = vi.spyOn(learningApi, 'submitFeedback')
    const feedback = useFeedback(() => '2.7.0')
    feedback.form.value.content = '  录音没声  \n'
    await feedback.submit()
    expect(toast.warning).toHaveBeenCalledWith('请至少填写 5 个字的描述')
    expect(submit).not.toHaveBeenCalled()
  })

  it('sends the trimmed form with an empty log outside the host, then empties the form', async () => {
    const submit = vi.spyOn(learningApi, 'submitFeedback').mockResolvedValue({ code: 1, msg: '收到' })
    const feedback = useFeedback(() => '2.7.0')
    feedback.form.value = { type: 'question', content: ' 麦克风没有反应 ', contact: ' qq 123 ' }
    await feedback.submit()
    expect(submit).toHaveBeenCalledWith(
      expect.objectContaining({ type: 'question', content: '麦克风没有反应', contact: 'qq 123', app_version: '2.7.0', log: '' }),
    )
    expect(toast.success).toHaveBeenCalledWith('收到')
    expect(feedback.form.value).toEqual({ type: 'bug', content: '', contact: '' })
  })

  it("inside the host today's log goes with the report, at most 262144 bytes", async () => {
    const host = installHost(async (cmd) => (cmd === 'read_today_log' ? '[INFO] [ui] 打开设置\n' : null))
    try {
      const submit = vi.spyOn(learningApi, 'submitFeedback').mockResolvedValue({ code: 1 })
      const feedback = useFeedback(() => '2.7.0')
      feedback.form.value.content = '设备列表是空的'
      await feedback.submit()
      expect(host.channel.invoke).toHaveBeenCalledWith('read_today_log', { maxBytes: 262144 })
      expect(submit).toHaveBeenCalledWith(expect.objectContaining({ log: '[INFO] [ui] 打开设置\n' }))
      expect(toast.success).toHaveBeenCalledWith('反馈已提交，感谢你的反馈')
    } finally {
      clearGlobals()
    }
  })

  it('a refused report keeps the form as typed', async () => {
    vi.spyOn(learningApi, 'submitFeedback').mockResolvedValue({ code: 0, msg: '反馈太频繁' })
    const feedback = useFeedback(() => '2.7.0')
    feedback.form.value.content = '设备列表是空的'
    await feedback.submit()
    expect(toast.error).toHaveBeenCalledWith('反馈太频繁')
    expect(feedback.form.value.content).toBe('设备列表是空的')
  })
})
