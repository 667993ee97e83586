import { describe, expect, it } from 'vitest'
import { safeLinkAddress, sanitizeHtml } from '../sanitizeHtml'

describe('rich text cleaning', () => {
  it.each([
    { name: 'keeps formatting', html: '<p>一<strong>二</strong><br>三</p>', want: '<p>一<strong>二</strong><br>三</p>' },
    { name: 'drops scripts with their text', html: '<p>a</p><script>alert(1)</script>', want: '<p>a</p>' },
    { name: 'drops event handlers and styles', html: '<p onclick="x()" style="position:fixed">a</p>', want: '<p>a</p>' },
    { name: 'drops script addresses of links', html: '<a href="javascript:alert(1)">a</a>', want: '<a>a</a>' },
    { name: 'keeps web links', html: '<a href="https://x.cn/a" target="_top">a</a>', want: '<a href="https://x.cn/a">a</a>' },
    { name: 'drops pictures from data addresses', html: '<img src="data:image/png;base64,AA" onerror="x()">', want: '<img>' },
    { name: 'unwraps unknown elements', html: '<font color="red">红</font>', want: '红' },
    { name: 'drops frames and forms', html: '<iframe src="https://x"></iframe><form><input></form>b', want: 'b' },
    { name: 'drops comments', html: 'a<!-- x -->b', want: 'ab' },
    { name: 'nested dangers inside kept elements', html: '<ul><li><svg onload="x()"></svg>ok</li></ul>', want: '<ul><li>ok</li></ul>' },
    { name: 'empty', html: '', want: '' },
  ])('$name', ({ html, want }) => {
    expect(sanitizeHtml(html)).toBe(want)
  })

  it.each([
    { address: ' https://a.cn/x ', mail: false, want: 'https://a.cn/x' },
    { address: 'HTTP://a.cn', mail: false, want: 'HTTP://a.cn' },
    { address: 'mailto:a@b.cn', mail: true, want: 'mailto:a@b.cn' },
    { address: 'mailto:a@b.cn', mail: false, want: null },
    { address: 'file:///etc/passwd', mail: true, want: null },
    { address: 'JavaScript:alert(1)', mail: true, want: null },
    { address: '//evil.cn/x', mail: true, want: null },
    { address: '/media/a.pdf', mail: true, want: null },
  ])('link address $address (mail $mail) → $want', ({ address, mail, want }) => {
    expect(safeLinkAddress(address, mail)).toBe(want)
  })
})
