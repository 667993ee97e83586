import { h } from 'vue'
import { ElMessageBox } from 'element-plus'

// The frame of the product's message dialogs: a title, text whose blank
// lines keep paragraphs apart, and one or two buttons.

export interface MessageDialog {
  title: string
  message: string
  confirm: string
  /** A second button that declines; without one the dialog only acknowledges. */
  cancel?: string
  /** False for a dialog that only its buttons close: no ×, Esc or click outside. */
  closable: boolean
  type: 'info' | 'warning'
}

const NOT_CLOSABLE = {
  showClose: false,
  closeOnClickModal: false,
  closeOnPressEscape: false,
  closeOnHashChange: false,
} as const

/** Resolves true for the confirm button, false however else the dialog closed. */
export async function openMessageDialog(dialog: MessageDialog): Promise<boolean> {
  const body = h('div', { style: 'white-space: pre-line' }, dialog.message)
  const options = {
    confirmButtonText: dialog.confirm,
    type: dialog.type,
    ...(dialog.closable ? {} : NOT_CLOSABLE),
  }
  try {
    if (dialog.cancel === undefined) await ElMessageBox.alert(body, dialog.title, options)
    else await ElMessageBox.confirm(body, dialog.title, { ...options, cancelButtonText: dialog.cancel })
    return true
  } catch {
    return false
  }
}
