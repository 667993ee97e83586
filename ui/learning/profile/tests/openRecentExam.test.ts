import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'
import { toast } from '@core/app/toast'
import { lockNavigation, resetNavigationLock } from '@core/router/navigationLock'
import { openRecentExam } from '../openRecentExam'

vi.mock('@core/app/toast', () => ({ toast: { warning: vi.fn() } }))

afterEach(() => {
  resetNavigationLock()
  localStorage.clear()
})

describe('opening a recent exam from the profile', () => {
  const router = () => ({ push: vi.fn(() => Promise.resolve()) }) as unknown as Router & { push: ReturnType<typeof vi.fn> }

  it('opens it though a menu click has just locked navigation', () => {
    const target = router()
    lockNavigation()
    openRecentExam(target, '17')
    expect(target.push).toHaveBeenCalledWith({ name: 'Result', query: { record_id: '17', type: '2' } })
    expect(localStorage.getItem('examSource')).toBe('profile')
    expect(JSON.parse(localStorage.getItem('examResults') ?? '{}')).toMatchObject({ record_id: '17' })
  })

  it('says so for a record without an id, and goes nowhere', () => {
    const target = router()
    openRecentExam(target, '')
    expect(toast.warning).toHaveBeenCalledWith('该记录缺少 ID，无法查看详情')
    expect(target.push).not.toHaveBeenCalled()
  })
})
