import { ref, useTemplateRef } from 'vue'
import type { FormInstance } from 'element-plus'

/** The template ref the form element must carry: `<el-form ref="formEl">`. */
export const FORM_REF = 'formEl'

/**
 * A form's submit: every rule is checked first, and the request runs with
 * the submit button busy, at most once at a time.
 */
export function useFormSubmit(run: () => Promise<void>) {
  const formRef = useTemplateRef<FormInstance>(FORM_REF)
  const busy = ref(false)

  async function submit(): Promise<void> {
    if (busy.value || !formRef.value) return
    const valid = await formRef.value.validate().catch(() => false)
    if (!valid) return
    busy.value = true
    try {
      await run()
    } finally {
      busy.value = false
    }
  }

  /** Removes the rule messages, as when the form is closed. */
  function clearValidation(): void {
    formRef.value?.clearValidate()
  }

  return { busy, submit, clearValidation }
}
