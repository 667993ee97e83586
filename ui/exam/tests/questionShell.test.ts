import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { describe, expect, it } from 'vitest'
import ExamQuestionShell from '../frame/ExamQuestionShell.vue'
import { litBlocks, levelOf, meterColour, panelColour } from '../frame/levelMeter'
import { shellAction, shownSeconds, TimeUpLatch, type ShellState } from '../frame/shellRules'

const idle: ShellState = {
  isRecording: false,
  recordedSeconds: 0,
  minSeconds: 30,
  canSubmit: false,
  hasRecording: false,
  submitText: '下一题',
}

describe('the question shell button', () => {
  it.each([
    { name: 'nothing before any answer', state: {}, action: null },
    { name: 'nothing while a recording is shorter than the minimum', state: { isRecording: true, recordedSeconds: 29, canSubmit: true }, action: null },
    { name: 'next once the recording reaches the minimum', state: { isRecording: true, recordedSeconds: 30 }, action: { request: 'next', text: '下一题' } },
    { name: 'nothing while recording without a minimum', state: { isRecording: true, recordedSeconds: 90, minSeconds: 0 }, action: null },
    { name: 'submit for a finished answer', state: { canSubmit: true, hasRecording: true }, action: { request: 'submit', text: '下一题' } },
    { name: 'a new recording for an answer it cannot submit', state: { hasRecording: true }, action: { request: 'toggle', text: '重新录音' } },
    { name: 'the item\'s own text', state: { canSubmit: true, submitText: '提交' }, action: { request: 'submit', text: '提交' } },
  ])('offers $name', ({ state, action }) => {
    expect(shellAction({ ...idle, ...state })).toEqual(action)
  })

  it('shows recorded time capped at the maximum', () => {
    expect(shownSeconds(212.7, 210)).toBe(210)
    expect(shownSeconds(12.7, 0)).toBe(12)
    expect(shownSeconds(-3, 210)).toBe(0)
  })
})

describe('time-up', () => {
  it('fires once per recording at the maximum, and again for the next recording', () => {
    const latch = new TimeUpLatch()
    const fired = (recording: boolean, seconds: number, max = 150) => latch.update(recording, seconds, max)
    expect(fired(true, 0)).toBe(false)
    expect(fired(true, 149)).toBe(false)
    expect(fired(true, 150)).toBe(true)
    expect(fired(true, 151)).toBe(false)
    expect(fired(false, 151)).toBe(false)
    expect(fired(true, 0)).toBe(false)
    expect(fired(true, 150)).toBe(true)
    expect(fired(true, 500, 0)).toBe(false)
  })

  it('is requested by the mounted shell once when the recording reaches its maximum', async () => {
    const wrapper = mount(ExamQuestionShell, {
      props: {
        title: 't',
        mode: 'recording',
        progress: 0,
        recordedSeconds: 0,
        avatar: '',
        name: '',
        ticket: '',
        volume: 0,
        isRecording: true,
        canSubmit: false,
        hasRecording: false,
        minSeconds: 3,
        maxSeconds: 15,
      },
      global: { plugins: [ElementPlus] },
    })
    for (const seconds of [5, 14, 15, 16, 17]) await wrapper.setProps({ recordedSeconds: seconds })
    expect(wrapper.emitted('time-up')).toHaveLength(1)
    expect(wrapper.find('[data-testid="recorded-time"]').text()).toBe('您已录制00:15')
    await wrapper.setProps({ recordedSeconds: 0 })
    await wrapper.setProps({ recordedSeconds: 15 })
    expect(wrapper.emitted('time-up')).toHaveLength(2)
  })
})

describe('microphone levels', () => {
  it('averages the frequency bins as a share of 255', () => {
    expect(levelOf(new Uint8Array([0, 255]))).toBe(50)
    expect(levelOf(new Uint8Array(128).fill(255))).toBe(100)
    expect(levelOf([])).toBe(0)
  })

  it.each([
    [29, '#67c23a', '#f56c6c', 3],
    [30, '#e6a23c', '#67c23a', 3],
    [60, '#f56c6c', '#67c23a', 6],
    [70, '#f56c6c', '#e6a23c', 7],
    [100, '#f56c6c', '#e6a23c', 10],
  ])('at %s the meter is %s, the panel %s with %s blocks lit', (level, meter, panel, blocks) => {
    expect(meterColour(level)).toBe(meter)
    expect(panelColour(level)).toBe(panel)
    expect(litBlocks(level)).toBe(blocks)
  })
})
