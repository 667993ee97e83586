import { describe, expect, it } from 'vitest'
import { activeMenuKey, headerTexts, menuPath } from '../menu'

describe('active menu item', () => {
  it.each([
    { path: '/real-exam', key: 'real-exam' },
    { path: '/course', key: 'course' },
    { path: '/course-detail', key: 'course' },
    { path: '/daily', key: 'daily' },
    { path: '/practice', key: 'practice' },
    { path: '/special-practice', key: 'special-practice' },
    { path: '/ranking', key: 'ranking' },
    { path: '/profile', key: 'profile' },
    { path: '/setting', key: 'setting' },
    // /about has been redirected to the settings address by the time it is marked.
    { path: '/setting?tab=about', key: 'setting' },
    { path: '/about', key: 'about' },
    { path: '/account-settings', key: '' },
    { path: '/index', key: '' },
    { path: '/', key: '' },
  ])('$path marks "$key"', ({ path, key }) => {
    expect(activeMenuKey(path)).toBe(key)
  })
})

describe('menu navigation', () => {
  it.each([
    { key: 'real-exam', path: '/real-exam' },
    { key: 'special-practice', path: '/special-practice' },
    { key: 'profile', path: '/profile' },
    { key: 'nonsense', path: '/index' },
    { key: 'about', path: '/index' },
  ])('$key leads to $path', ({ key, path }) => {
    expect(menuPath(key)).toBe(path)
  })
})

describe('header texts', () => {
  it.each([
    { path: '/account-settings', route: '账号设置', title: '账号设置', subtitle: '管理您的账号信息和安全设置' },
    { path: '/real-exam', route: '真实考场', title: '真实考场', subtitle: '进入真实考场，开始正式测试' },
    { path: '/course-detail', route: '课程详情', title: '学习课程', subtitle: '选择适合您的学习课程' },
    { path: '/special-practice', route: '专项练习', title: '专项练习', subtitle: '按题型选卷练习，录音由服务端评分并保存记录' },
    { path: '/practice', route: '练习中心', title: '练习中心', subtitle: '声调 / 对比 / 跟读 / 朗读 / 命题说话 专项练习' },
    { path: '/setting', route: '系统设置', title: '系统设置', subtitle: '自定义您的应用设置' },
    { path: '/index', route: '真实考场', title: '真实考场', subtitle: '' },
  ])('$path: "$title" / "$subtitle"', ({ path, route, title, subtitle }) => {
    expect(headerTexts(activeMenuKey(path), path, route)).toEqual({ title, subtitle })
  })
})
