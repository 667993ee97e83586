import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { VersionData } from '@core/api/endpoints/examTypes'
import { checkForUpdate, choosePackage, type UpdateCheckDeps } from '../updateCheck'
import type { DownloadEvent, PendingUpdate } from '@core/host/updater'

const RUNNING = '2.7.0'

function makeDeps(versionData: VersionData | null) {
  const progressTexts: string[] = []
  const progress = { setText: vi.fn((t: string) => progressTexts.push(t)), close: vi.fn() }
  const deps = {
    inHost: () => true,
    getAppVersion: vi.fn(() => Promise.resolve(RUNNING)),
    getStartupInfo: vi.fn(() => Promise.resolve({ code: 1, data: { versionData } })),
    platformNumber: 2,
    updater: {
      check: vi.fn<() => Promise<PendingUpdate | null>>(() => Promise.resolve(null)),
      relaunch: vi.fn(() => Promise.resolve()),
      exit: vi.fn((_code: number) => Promise.resolve()),
    },
    dialogs: {
      mandatory: vi.fn((_t: string, _m: string, _b: string) => Promise.resolve(true)),
      optional: vi.fn((_t: string, _m: string, _c: string, _x: string) => Promise.resolve(true)),
    },
    toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn(), persistent: vi.fn(() => progress) },
    openUrl: vi.fn((_url: string) => Promise.resolve()),
    closeWindow: vi.fn(),
  }
  return { deps, progress, progressTexts }
}

const newer = (extra: Partial<VersionData> = {}): VersionData => ({
  new_version: '2.8.0',
  enforce: 0,
  upgrade_text: '修复若干问题',
  packages: { full_dmg: 'https://dl.example.cn/a.dmg' },
  ...extra,
})

function updateEmitting(events: DownloadEvent[], fail?: Error): PendingUpdate {
  return {
    version: '2.8.0',
    downloadAndInstall: vi.fn(async (onEvent: (e: DownloadEvent) => void) => {
      for (const event of events) onEvent(event)
      if (fail) throw fail
    }),
  }
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('when nothing is offered', () => {
  it.each([
    { name: 'equal version', data: newer({ new_version: RUNNING }) },
    { name: 'no versionData', data: null },
    { name: 'no new_version', data: newer({ new_version: '' }) },
  ])('$name: no dialog, false', async ({ data }) => {
    const { deps } = makeDeps(data)
    await expect(checkForUpdate(deps)).resolves.toBe(false)
    expect(deps.getStartupInfo).toHaveBeenCalledWith(RUNNING, 2)
    expect(deps.dialogs.optional).not.toHaveBeenCalled()
    expect(deps.dialogs.mandatory).not.toHaveBeenCalled()
  })

  it('outside the host: asks nobody', async () => {
    const { deps } = makeDeps(newer())
    await expect(checkForUpdate({ ...deps, inHost: () => false })).resolves.toBe(false)
    expect(deps.getAppVersion).not.toHaveBeenCalled()
  })

  it.each<{ name: string; over: Partial<UpdateCheckDeps> }>([
    { name: 'version unreadable', over: { getAppVersion: () => Promise.reject('no host') } },
    { name: 'server request failed', over: { getStartupInfo: () => Promise.reject(new Error('HTTP 500')) } },
  ])('$name: false, no dialog', async ({ over }) => {
    const { deps } = makeDeps(newer())
    await expect(checkForUpdate({ ...deps, ...over })).resolves.toBe(false)
    expect(deps.dialogs.optional).not.toHaveBeenCalled()
  })
})

describe('optional update', () => {
  it('offers an older but different version', async () => {
    const { deps } = makeDeps(newer({ new_version: '2.6.9' }))
    await checkForUpdate(deps)
    expect(deps.dialogs.optional).toHaveBeenCalledWith(
      '发现新版本',
      '检测到新版本 v2.6.9。\n\n修复若干问题',
      '立即更新',
      '稍后再说',
    )
  })

  it('uses the default question when the server gives no text', async () => {
    const { deps } = makeDeps(newer({ upgrade_text: '' }))
    await checkForUpdate(deps)
    expect(deps.dialogs.optional.mock.calls[0]?.[1]).toBe('检测到新版本 v2.8.0。\n\n发现新版本，是否立即更新？')
  })

  it('declined: nothing is installed', async () => {
    const { deps } = makeDeps(newer())
    deps.dialogs.optional.mockResolvedValue(false)
    await expect(checkForUpdate(deps)).resolves.toBe(false)
    expect(deps.toast.persistent).not.toHaveBeenCalled()
    expect(deps.updater.check).not.toHaveBeenCalled()
  })
})

describe('mandatory update', () => {
  it.each([1, '1'])('enforce %j shows the blocking dialog', async (enforce) => {
    const { deps } = makeDeps(newer({ enforce }))
    await checkForUpdate(deps)
    expect(deps.dialogs.optional).not.toHaveBeenCalled()
    expect(deps.dialogs.mandatory).toHaveBeenCalledWith(
      '发现新版本（强制更新）',
      '检测到新版本 v2.8.0，必须更新后才能继续使用。\n\n修复若干问题',
      '立即更新',
    )
  })

  it('closed without the button: exits the process', async () => {
    const { deps } = makeDeps(newer({ enforce: 1 }))
    deps.dialogs.mandatory.mockResolvedValue(false)
    await expect(checkForUpdate(deps)).resolves.toBe(false)
    expect(deps.updater.exit).toHaveBeenCalledWith(0)
    expect(deps.closeWindow).not.toHaveBeenCalled()
  })

  it('closes the window when exiting fails', async () => {
    const { deps } = makeDeps(newer({ enforce: 1 }))
    deps.dialogs.mandatory.mockResolvedValue(false)
    deps.updater.exit.mockRejectedValue('not allowed')
    await checkForUpdate(deps)
    expect(deps.closeWindow).toHaveBeenCalled()
  })
})

describe('installation', () => {
  it('downloads with progress that grows and never passes 100, then restarts', async () => {
    const { deps, progress, progressTexts } = makeDeps(newer())
    deps.updater.check.mockResolvedValue(
      updateEmitting([
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 250 } },
        { event: 'Progress', data: { chunkLength: 500 } },
        { event: 'Progress', data: { chunkLength: 400 } },
        { event: 'Finished' },
      ]),
    )
    await expect(checkForUpdate(deps)).resolves.toBe(true)
    expect(deps.toast.persistent).toHaveBeenCalledWith('正在下载更新...')
    const percents = progressTexts.map((t) => Number(/(\d+)%$/.exec(t)?.[1]))
    expect(progressTexts[0]).toBe('正在下载更新... 0%')
    expect(percents).toEqual([0, 25, 75, 100, 100])
    expect(progress.close).toHaveBeenCalled()
    expect(deps.updater.relaunch).toHaveBeenCalled()
  })

  it('shows no percentage while the size is unknown', async () => {
    const { deps, progressTexts } = makeDeps(newer())
    deps.updater.check.mockResolvedValue(
      updateEmitting([{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 10 } }]),
    )
    await checkForUpdate(deps)
    expect(progressTexts).toEqual([])
  })

  it('tells the learner to restart when the restart fails', async () => {
    const { deps } = makeDeps(newer())
    deps.updater.check.mockResolvedValue(updateEmitting([]))
    deps.updater.relaunch.mockRejectedValue(new Error('denied'))
    await expect(checkForUpdate(deps)).resolves.toBe(true)
    expect(deps.toast.success).toHaveBeenCalledWith('更新已安装，请重启应用完成更新')
  })

  it('the shell has no update: opens the download page', async () => {
    const { deps, progress } = makeDeps(newer())
    await expect(checkForUpdate(deps)).resolves.toBe(true)
    expect(progress.close).toHaveBeenCalled()
    expect(deps.openUrl).toHaveBeenCalledWith('https://dl.example.cn/a.dmg')
    expect(deps.toast.success).toHaveBeenCalledWith('已打开下载页面，请手动安装更新')
  })

  it.each([
    { name: 'the host lacks the updater', arrange: (d: ReturnType<typeof makeDeps>['deps']) => d.updater.check.mockRejectedValue('Command plugin:updater|check not found') },
    { name: 'the download fails', arrange: (d: ReturnType<typeof makeDeps>['deps']) => d.updater.check.mockResolvedValue(updateEmitting([], new Error('signature'))) },
  ])('$name: falls back to the download page', async ({ arrange }) => {
    const { deps, progress } = makeDeps(newer())
    arrange(deps)
    await expect(checkForUpdate(deps)).resolves.toBe(false)
    expect(progress.close).toHaveBeenCalled()
    expect(deps.openUrl).toHaveBeenCalledWith('https://dl.example.cn/a.dmg')
    expect(deps.toast.warning).toHaveBeenCalledWith('自动安装失败，已打开下载页面，请手动安装')
  })

  it('fails without a download page: error toast', async () => {
    const { deps } = makeDeps(newer({ packages: undefined }))
    deps.updater.check.mockRejectedValue('Command plugin:updater|check not found')
    await expect(checkForUpdate(deps)).resolves.toBe(false)
    expect(deps.openUrl).not.toHaveBeenCalled()
    expect(deps.toast.error).toHaveBeenCalledWith('自动安装失败，请稍后重试')
  })
})

describe('choosePackage', () => {
  it.each([
    { name: 'macOS prefers the dmg', platform: 2, packages: { full_exe: 'e', full_dmg: 'd' }, want: 'd' },
    { name: 'macOS skips empty addresses', platform: 2, packages: { full_dmg: '', simple_exe: 's' }, want: 's' },
    { name: 'Windows prefers msi', platform: 1, packages: { full_exe: 'e', simple_msi: 'm' }, want: 'm' },
    { name: 'Windows with only simple_exe', platform: 1, packages: { simple_exe: 's' }, want: 's' },
    { name: 'Windows with only apk takes the first value', platform: 1, packages: { apk: 'a' }, want: 'a' },
    { name: 'platform 3 takes the apk', platform: 3, packages: { ipa: 'i', apk: 'a' }, want: 'a' },
    { name: 'platform 4 takes the ipa', platform: 4, packages: { apk: 'a', ipa: 'i' }, want: 'i' },
    { name: 'empty object', platform: 2, packages: {}, want: null },
    { name: 'absent', platform: 2, packages: undefined, want: null },
    { name: 'not an object', platform: 2, packages: 'https://x', want: null },
  ])('$name', ({ platform, packages, want }) => {
    expect(choosePackage(packages, platform)).toBe(want)
  })
})
