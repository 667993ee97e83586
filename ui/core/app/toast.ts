import { h, ref } from 'vue'
import { ElMessage } from 'element-plus'

// One seam between the UI's logic and the component kit's toasts, so that
// logic modules can be tested without rendering any.

export interface PersistentToast {
  setText(text: string): void
  close(): void
}

export const toast = {
  success: (text: string) => void ElMessage.success(text),
  warning: (text: string) => void ElMessage.warning(text),
  info: (text: string) => void ElMessage.info(text),
  error: (text: string) => void ElMessage.error(text),

  /** A toast that stays until closed and whose text can change meanwhile. */
  persistent(text: string): PersistentToast {
    const current = ref(text)
    const handle = ElMessage({
      type: 'info',
      duration: 0,
      // A render function keeps the text reactive after the toast is shown.
      message: () => h('span', current.value),
    })
    return {
      setText: (next) => {
        current.value = next
      },
      close: () => handle.close(),
    }
  },
}
