// The feedback tab's frequently asked questions, answers line by line.
export const FAQ: ReadonlyArray<{ question: string; answer: readonly string[] }> = [
  {
    question: '录音没有声音 / 麦克风没反应怎么办？',
    answer: [
      '1. 打开「设置 → 电脑配置」，确认当前麦克风选择正确；',
      '2. 在 Windows「设置 → 系统 → 声音」中检查输入设备；',
      '3. 在「设置 → 隐私和安全性 → 麦克风」中允许桌面应用访问麦克风；',
      '4. 如果使用外接耳机，拔插一次后点「刷新设备列表」。',
    ],
  },
  {
    question: '更新失败或下载很慢怎么办？',
    answer: ['自动更新失败时，可在「版本更新」里点「下载新版本」手动安装；下载慢通常是网络原因，可换网络或稍后重试。'],
  },
  {
    question: '登录状态总是失效？',
    answer: ['请确认网络稳定、系统时间正确。若频繁出现，请在下方提交反馈，并附上日志文件，我们会尽快排查。'],
  },
  {
    question: '日志文件在哪里？',
    answer: ['点下方「打开日志目录」，把当天的 app-日期.log 文件发给客服即可。日志不包含密码等敏感信息。'],
  },
]

export const FEEDBACK_TYPES = [
  { key: 'bug', label: '功能异常' },
  { key: 'question', label: '使用疑问' },
  { key: 'content', label: '内容错误' },
  { key: 'suggest', label: '功能建议' },
  { key: 'other', label: '其他' },
] as const
