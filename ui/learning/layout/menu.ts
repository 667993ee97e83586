// The main layout's menu and the header texts that follow the marked item.

export type MenuKey =
  | 'real-exam'
  | 'course'
  | 'daily'
  | 'practice'
  | 'special-practice'
  | 'ranking'
  | 'setting'
  | 'profile'
  | 'about'

export interface MenuItem {
  key: MenuKey
  label: string
  path: string
}

/** In the sidebar's order; "about" is a key without an item of its own. */
export const MENU: readonly MenuItem[] = [
  { key: 'real-exam', label: '真实考场', path: '/real-exam' },
  { key: 'course', label: '在线课程', path: '/course' },
  { key: 'daily', label: '每日训练', path: '/daily' },
  { key: 'practice', label: '练习中心', path: '/practice' },
  { key: 'special-practice', label: '专项练习', path: '/special-practice' },
  { key: 'ranking', label: '排行榜', path: '/ranking' },
  { key: 'setting', label: '设置/配置', path: '/setting' },
  { key: 'profile', label: '个人中心', path: '/profile' },
]

/** Where a menu key leads; anything unknown goes home. */
export function menuPath(key: string): string {
  return MENU.find((item) => item.key === key)?.path ?? '/index'
}

// The first of these that the path contains names the item; "special-practice"
// comes before "practice" so that it is not taken for the practice centre.
const MARKERS: readonly MenuKey[] = [
  'real-exam',
  'course',
  'daily',
  'special-practice',
  'practice',
  'ranking',
  'profile',
  'setting',
  'about',
]

const ACCOUNT_SETTINGS = 'account-settings'

/** The item marked for a route path, or '' for none (home, account settings). */
export function activeMenuKey(path: string): MenuKey | '' {
  if (path.includes(ACCOUNT_SETTINGS)) return ''
  return MARKERS.find((marker) => path.includes(marker)) ?? ''
}

const HEADERS: Record<MenuKey, { title: string; subtitle: string }> = {
  'real-exam': { title: '真实考场', subtitle: '进入真实考场，开始正式测试' },
  course: { title: '学习课程', subtitle: '选择适合您的学习课程' },
  daily: { title: '每日训练', subtitle: '按测试报告弱项，每天练一组' },
  practice: { title: '练习中心', subtitle: '声调 / 对比 / 跟读 / 朗读 / 命题说话 专项练习' },
  'special-practice': { title: '专项练习', subtitle: '按题型选卷练习，录音由服务端评分并保存记录' },
  ranking: { title: '排行榜', subtitle: '查看学习排行榜' },
  profile: { title: '个人中心', subtitle: '查看个人考试记录和统计' },
  setting: { title: '系统设置', subtitle: '自定义您的应用设置' },
  about: { title: '关于我们', subtitle: '了解更多关于我们的信息' },
}

/** The header's title and subtitle for the marked item on a path. */
export function headerTexts(key: MenuKey | '', path: string, routeTitle: string): { title: string; subtitle: string } {
  if (path.includes(ACCOUNT_SETTINGS)) return { title: '账号设置', subtitle: '管理您的账号信息和安全设置' }
  return key ? HEADERS[key] : { title: routeTitle, subtitle: '' }
}
