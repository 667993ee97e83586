import { describe, expect, it } from 'vitest'
import { mediaHost2 } from '@core/app/config'
import { normalizeMediaUrl, normalizeMediaUrlWithBase } from '../mediaUrl'

describe('media URL normaliser', () => {
  const base = 'https://cdn.example.cn'

  it.each([
    { input: undefined, want: '' },
    { input: '', want: '' },
    { input: '   ', want: '' },
    { input: '  https://a.cn/x.png  ', want: 'https://a.cn/x.png' },
    { input: '//a.cn/x.mp3', want: 'https://a.cn/x.mp3' },
    { input: 'http//a.cn/x', want: 'https://a.cn/x' },
    { input: 'HTTPS//a.cn/x', want: 'https://a.cn/x' },
    { input: 'https://https://a.cn/x', want: 'https:///a.cn/x' },
    { input: 'http://https://a.cn/x', want: 'https:///a.cn/x' },
    { input: '//http://a.cn/x', want: 'https:///a.cn/x' },
    { input: 'https://http:/a.cn/x', want: 'https://a.cn/x' },
    { input: '/uploads/a.png', want: `${base}/uploads/a.png` },
    { input: './uploads/a.png', want: `${base}/uploads/a.png` },
    { input: 'uploads/a.png', want: 'uploads/a.png' },
    { input: 'data:image/png;base64,AAA', want: 'data:image/png;base64,AAA' },
  ])('"$input" → "$want"', ({ input, want }) => {
    expect(normalizeMediaUrlWithBase(input, base)).toBe(want)
  })

  it('leaves relative addresses relative with an empty base', () => {
    expect(normalizeMediaUrlWithBase('/a.png', '')).toBe('/a.png')
  })

  it('does not double the slash of a base that ends in one', () => {
    expect(normalizeMediaUrlWithBase('/a.png', 'https://cdn.cn/')).toBe('https://cdn.cn/a.png')
  })

  it('uses the configured media host when no base is given', () => {
    expect(normalizeMediaUrl('/a.png')).toBe(`${mediaHost2}/a.png`)
    expect(normalizeMediaUrl('/a.png', '')).toBe('/a.png')
  })
})
