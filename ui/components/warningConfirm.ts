import { openMessageDialog } from './messageDialog'

// The product's "are you sure" question before a step that cannot be undone:
// a warning with 确定 and 取消 that the × and Esc also decline.

/** Resolves true only for 确定. */
export function confirmWarning(title: string, message: string): Promise<boolean> {
  return openMessageDialog({ title, message, confirm: '确定', cancel: '取消', closable: true, type: 'warning' })
}
