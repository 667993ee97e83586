import type { FormItemRule } from 'element-plus'

// Field rules of the account forms. Each check answers the message to show,
// or null when the value passes; rules run on blur and again on submit.

export type Check = (value: string) => string | null

export const MOBILE_PATTERN = /^1[3-9]\d{9}$/
const TICKET_PATTERN = /^\d{6,20}$/

export const requiredCheck =
  (message: string): Check =>
  (value) =>
    value.trim() === '' ? message : null

export const minLengthCheck =
  (min: number, message: string): Check =>
  (value) =>
    // Counted in characters as the learner sees them, not UTF-16 units.
    value !== '' && [...value].length < min ? message : null

export const patternCheck =
  (pattern: RegExp, message: string): Check =>
  (value) =>
    value !== '' && !pattern.test(value) ? message : null

/** Equal to another field of the same form, read when the rule runs. */
export const sameAsCheck =
  (other: () => string, message: string): Check =>
  (value) =>
    value !== '' && value !== other() ? message : null

/** The first problem of a value, or null. */
export function firstProblem(checks: readonly Check[], value: string): string | null {
  for (const check of checks) {
    const problem = check(value)
    if (problem !== null) return problem
  }
  return null
}

/** Element Plus rules for a field; the first check marks the field as required. */
export function toRules(checks: readonly Check[], required = true): FormItemRule[] {
  return checks.map((check, index) => ({
    required: required && index === 0,
    trigger: 'blur',
    validator: (_rule: unknown, value: unknown, callback: (error?: Error) => void) => {
      const problem = check(value === null || value === undefined ? '' : String(value))
      if (problem === null) callback()
      else callback(new Error(problem))
    },
  }))
}

const passwordChecks = (requiredText: string, tooShort: string): Check[] => [
  requiredCheck(requiredText),
  minLengthCheck(6, tooShort),
]

/** The sign-in form. */
export const loginChecks = {
  username: [requiredCheck('请输入手机号'), patternCheck(MOBILE_PATTERN, '请输入正确的手机号')],
  password: passwordChecks('请输入密码', '密码长度不能少于6位'),
}

const codeChecks = [requiredCheck('请输入验证码')]
const newMobileChecks = [requiredCheck('请输入手机号'), patternCheck(MOBILE_PATTERN, '手机号格式不正确')]
const confirmChecks = (password: () => string) => [
  requiredCheck('请确认密码'),
  sameAsCheck(password, '两次输入的密码不一致'),
]

/** The password-reset dialog of the sign-in screen. */
export const resetPasswordChecks = (newPassword: () => string) => ({
  mobile: newMobileChecks,
  code: codeChecks,
  newPassword: passwordChecks('请输入新密码', '密码长度不能少于6位'),
  confirmPassword: confirmChecks(newPassword),
})

/** The registration dialog of the sign-in screen. */
export const registerChecks = (password: () => string) => ({
  mobile: newMobileChecks,
  code: codeChecks,
  password: passwordChecks('请输入密码', '密码长度不能少于6位'),
  confirmPassword: confirmChecks(password),
})

/** Changing the account's number. */
export const changeMobileChecks = {
  mobile: [requiredCheck('请输入手机号'), patternCheck(MOBILE_PATTERN, '请输入正确的手机号')],
  code: codeChecks,
}

/** Changing the password of the signed-in account. */
export const changePasswordChecks = (newPassword: () => string) => ({
  oldPassword: [requiredCheck('请输入原密码')],
  newPassword: passwordChecks('请输入新密码', '密码至少6位'),
  confirmPassword: [requiredCheck('请再次输入新密码'), sameAsCheck(newPassword, '两次密码不一致')],
})

/** The one field of the name and admission-ticket dialogs; both are sent trimmed. */
export const profileFieldChecks = {
  nickname: [requiredCheck('请输入名称'), (value: string) => minLengthCheck(2, '名称至少 2 个字')(value.trim())],
  admission_ticket: [
    requiredCheck('请输入准考证号'),
    (value: string) => patternCheck(TICKET_PATTERN, '准考证号请填 6-20 位数字')(value.trim()),
  ],
} satisfies Record<string, Check[]>

/** Rules for every field of a table of checks. */
export function rulesOf<K extends string>(checks: Record<K, readonly Check[]>): Record<K, FormItemRule[]> {
  const rules = {} as Record<K, FormItemRule[]>
  for (const key of Object.keys(checks) as K[]) rules[key] = toRules(checks[key])
  return rules
}
