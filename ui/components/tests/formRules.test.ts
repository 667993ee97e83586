import { describe, expect, it } from 'vitest'
import {
  changeMobileChecks,
  changePasswordChecks,
  firstProblem,
  loginChecks,
  profileFieldChecks,
  registerChecks,
  resetPasswordChecks,
  toRules,
  type Check,
} from '../formRules'

describe('form rules', () => {
  const other = { value: 'secret1' }
  const register = registerChecks(() => other.value)
  const reset = resetPasswordChecks(() => other.value)
  const changePassword = changePasswordChecks(() => other.value)

  const cases: Array<{ field: string; checks: readonly Check[]; value: string; want: string | null }> = [
    { field: 'login mobile', checks: loginChecks.username, value: '', want: '请输入手机号' },
    { field: 'login mobile', checks: loginChecks.username, value: '13800138000', want: null },
    { field: 'login mobile', checks: loginChecks.username, value: '12800138000', want: '请输入正确的手机号' },
    { field: 'login mobile', checks: loginChecks.username, value: '1380013800', want: '请输入正确的手机号' },
    { field: 'login mobile', checks: loginChecks.username, value: ' 13800138000', want: '请输入正确的手机号' },
    { field: 'login password', checks: loginChecks.password, value: '', want: '请输入密码' },
    { field: 'login password', checks: loginChecks.password, value: '12345', want: '密码长度不能少于6位' },
    { field: 'login password', checks: loginChecks.password, value: '123456', want: null },
    { field: 'register mobile', checks: register.mobile, value: '1380013800a', want: '手机号格式不正确' },
    { field: 'register code', checks: register.code, value: '', want: '请输入验证码' },
    { field: 'register password', checks: register.password, value: '12345', want: '密码长度不能少于6位' },
    { field: 'register confirmation', checks: register.confirmPassword, value: '', want: '请确认密码' },
    { field: 'register confirmation', checks: register.confirmPassword, value: 'secret2', want: '两次输入的密码不一致' },
    { field: 'register confirmation', checks: register.confirmPassword, value: 'secret1', want: null },
    { field: 'reset mobile', checks: reset.mobile, value: '', want: '请输入手机号' },
    { field: 'reset new password', checks: reset.newPassword, value: '', want: '请输入新密码' },
    { field: 'reset new password', checks: reset.newPassword, value: '12345', want: '密码长度不能少于6位' },
    { field: 'reset confirmation', checks: reset.confirmPassword, value: 'other!', want: '两次输入的密码不一致' },
    { field: 'change mobile', checks: changeMobileChecks.mobile, value: '19912345678', want: null },
    { field: 'change mobile', checks: changeMobileChecks.mobile, value: '1991234567', want: '请输入正确的手机号' },
    { field: 'change mobile code', checks: changeMobileChecks.code, value: '', want: '请输入验证码' },
    { field: 'old password', checks: changePassword.oldPassword, value: '', want: '请输入原密码' },
    { field: 'new password', checks: changePassword.newPassword, value: '12345', want: '密码至少6位' },
    { field: 'new password', checks: changePassword.newPassword, value: '', want: '请输入新密码' },
    { field: 'new password confirmation', checks: changePassword.confirmPassword, value: '', want: '请再次输入新密码' },
    { field: 'new password confirmation', checks: changePassword.confirmPassword, value: 'secret9', want: '两次密码不一致' },
    { field: 'name', checks: profileFieldChecks.nickname, value: '  ', want: '请输入名称' },
    { field: 'name', checks: profileFieldChecks.nickname, value: '明', want: '名称至少 2 个字' },
    { field: 'name', checks: profileFieldChecks.nickname, value: ' 明 ', want: '名称至少 2 个字' },
    { field: 'name', checks: profileFieldChecks.nickname, value: '小明', want: null },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '', want: '请输入准考证号' },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '12345', want: '准考证号请填 6-20 位数字' },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '1'.repeat(21), want: '准考证号请填 6-20 位数字' },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '12345a', want: '准考证号请填 6-20 位数字' },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '123456', want: null },
    { field: 'ticket', checks: profileFieldChecks.admission_ticket, value: '1'.repeat(20), want: null },
  ]

  it.each(cases)('$field "$value" → $want', ({ checks, value, want }) => {
    expect(firstProblem(checks, value)).toBe(want)
  })

  it('the confirmation compares with the password as it is when the rule runs', () => {
    const form = { password: 'first1' }
    const checks = registerChecks(() => form.password).confirmPassword
    expect(firstProblem(checks, 'second')).toBe('两次输入的密码不一致')
    form.password = 'second'
    expect(firstProblem(checks, 'second')).toBeNull()
  })

  it('component-kit rules run on blur, mark the field required and report the message', async () => {
    const rules = toRules(loginChecks.password)
    expect(rules.map((r) => [r.required, r.trigger])).toEqual([
      [true, 'blur'],
      [false, 'blur'],
    ])
    const outcome = await new Promise<Error | undefined>((resolve) =>
      (rules[1]?.validator as (r: unknown, v: unknown, cb: (e?: Error) => void) => void)({}, '123', resolve),
    )
    expect(outcome?.message).toBe('密码长度不能少于6位')
  })
})
