import { afterEach, describe, expect, it } from 'vitest'
import { hostUpdater } from '../updater'
import { clearGlobals, installHost } from './globalsFixture'

describe('host updater', () => {
  afterEach(clearGlobals)

  it('reads "no update" from a null answer', async () => {
    installHost(() => Promise.resolve(null))
    await expect(hostUpdater.check()).resolves.toBeNull()
  })

  it('installs the offered update by its resource id', async () => {
    const { channel } = installHost((cmd) =>
      Promise.resolve(cmd === 'plugin:updater|check' ? { version: '2.8.0', rid: 4 } : null),
    )
    const update = await hostUpdater.check()
    expect(update?.version).toBe('2.8.0')
    await update?.downloadAndInstall(() => {})
    expect(channel.invoke).toHaveBeenLastCalledWith('plugin:updater|download_and_install', { rid: 4 })
  })

  it('hands download events to the caller through a registered listener', async () => {
    const listeners = new Map<number, (event: unknown) => void>()
    const { channel } = installHost((cmd, args) => {
      if (cmd === 'plugin:updater|check') return Promise.resolve({ version: '2.8.0' })
      const listener = listeners.get(args.onEvent as number)
      listener?.({ event: 'Started', data: { contentLength: 10 } })
      listener?.({ event: 'Progress', data: { chunkLength: 10 } })
      return Promise.resolve(null)
    })
    Object.assign(channel, {
      registerUpdaterListener: (listener: (event: unknown) => void) => {
        listeners.set(7, listener)
        return 7
      },
      unregisterUpdaterListener: (id: number) => listeners.delete(id),
    })
    const seen: unknown[] = []
    const update = await hostUpdater.check()
    await update?.downloadAndInstall((event) => seen.push(event.event))
    expect(channel.invoke).toHaveBeenLastCalledWith('plugin:updater|download_and_install', { onEvent: 7 })
    expect(seen).toEqual(['Started', 'Progress'])
    expect(listeners.size).toBe(0)
  })

  it('passes the host error on, so the check can fall back', async () => {
    installHost(() => Promise.reject('Command plugin:updater|check not found'))
    await expect(hostUpdater.check()).rejects.toBe('Command plugin:updater|check not found')
  })
})
