import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { openMessageDialog, type MessageDialog } from '../messageDialog'

// The real component kit's message box, rendered into the test document.

const box = () => document.querySelector('.el-message-box')

function button(text: string): HTMLButtonElement {
  const found = [...document.querySelectorAll<HTMLButtonElement>('.el-message-box button')].find(
    (b) => b.textContent?.trim() === text,
  )
  if (!found) throw new Error(`no button "${text}"`)
  return found
}

/** Opens the dialog and waits until it is on screen; `answer` settles when it closes. */
async function opened(dialog: MessageDialog): Promise<{ answer: Promise<boolean> }> {
  const answer = openMessageDialog(dialog)
  await flushPromises()
  expect(box()).not.toBeNull()
  return { answer }
}

afterEach(() => {
  document.body.innerHTML = ''
})

const mandatory: MessageDialog = {
  title: '发现新版本（强制更新）',
  message: '第一段\n\n第二段',
  confirm: '立即更新',
  closable: false,
  type: 'warning',
}
const optional: MessageDialog = { ...mandatory, cancel: '稍后再说', closable: true, type: 'info' }

describe('message dialog', () => {
  it('shows the title and keeps the paragraphs of the message apart', async () => {
    const { answer } = await opened(mandatory)
    expect(box()?.textContent).toContain('发现新版本（强制更新）')
    // The innermost element holding the whole message is the one that lays it out.
    const body = [...document.querySelectorAll<HTMLElement>('.el-message-box div')]
      .filter((d) => d.textContent === '第一段\n\n第二段')
      .pop()
    expect(body?.style.whiteSpace).toBe('pre-line')
    button('立即更新').click()
    await expect(answer).resolves.toBe(true)
  })

  it.each([
    { name: 'confirm', dialog: optional, press: '立即更新', want: true },
    { name: 'cancel', dialog: optional, press: '稍后再说', want: false },
  ])('resolves $want for the $name button', async ({ dialog, press, want }) => {
    const { answer } = await opened(dialog)
    button(press).click()
    await expect(answer).resolves.toBe(want)
  })

  it('a dialog that is not closable has no × and ignores Escape', async () => {
    const { answer } = await opened(mandatory)
    expect(document.querySelector('.el-message-box__headerbtn')).toBeNull()
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }))
    await flushPromises()
    expect(box()).not.toBeNull()
    button('立即更新').click()
    await expect(answer).resolves.toBe(true)
  })

  it('a closable dialog resolves false when closed by its ×', async () => {
    const { answer } = await opened(optional)
    document.querySelector<HTMLButtonElement>('.el-message-box__headerbtn')?.click()
    await expect(answer).resolves.toBe(false)
  })
})
