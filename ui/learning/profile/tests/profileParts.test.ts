import { describe, expect, it } from 'vitest'
import { studyBarHeights, mergeStudySummary } from '../studySummary'
import { chartColours, tooltipText, trendChartOption } from '../trendChartOption'
import { dataAddressBlob, qrFileName } from '../shareMaterial'

describe('study bars', () => {
  it('scale by the busiest day, at least 30 minutes, within 8 and 100 percent, 3 for none', () => {
    expect(studyBarHeights([{ date: 'a', minutes: 45 }, { date: 'b', minutes: 90 }])).toEqual([50, 100])
    expect(studyBarHeights([{ date: 'a', minutes: 1 }, { date: 'b', minutes: 0 }, { date: 'c', minutes: 12 }])).toEqual([8, 3, 40])
    expect(studyBarHeights([{ date: 'a', minutes: 0 }, { date: 'b' }, { date: 'c', minutes: -5 }])).toEqual([3, 3, 3])
  })

  it('a summary without recent days keeps an empty list and the default texts', () => {
    expect(mergeStudySummary({ total_hours: 2 })).toMatchObject({ today_text: '0分钟', total_hours: 2, recent: [] })
  })
})

describe('trend chart', () => {
  it('follows the theme in its axis, grid and label colours', () => {
    const dark = trendChartOption(['03-07'], [92], 'dark')
    expect(dark.xAxis.axisLine.lineStyle.color).toBe('rgba(255,255,255,0.16)')
    expect(dark.yAxis.splitLine.lineStyle).toEqual({ color: 'rgba(255,255,255,0.08)', type: 'dashed' })
    expect(dark.yAxis.axisLabel).toEqual({ color: '#8592a8', fontSize: 12 })
    expect(chartColours('light')).toEqual({ axis: '#e0e0e0', grid: '#f0f0f0', label: '#909399' })
    expect(trendChartOption([], [], 'light').yAxis).toMatchObject({ min: 0, max: 100 })
  })

  it('tooltip reads the date, a line break and the score', () => {
    expect(tooltipText([{ axisValueLabel: '03-07 09:05', value: 92.5 }])).toBe('03-07 09:05<br/>得分: 92.5')
  })
})

describe('invitation QR picture', () => {
  it('is named by the share code, else the time', () => {
    expect(qrFileName('ABC123')).toBe('邀请二维码_ABC123.png')
    expect(qrFileName('', 1700000000000)).toBe('邀请二维码_1700000000000.png')
  })

  it('decodes base64 and percent-encoded data addresses; other addresses are no file', async () => {
    const png = dataAddressBlob('data:image/png;base64,iVBORw0=')!
    expect(png.type).toBe('image/png')
    expect([...new Uint8Array(await png.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d])
    const svg = dataAddressBlob('data:image/svg+xml,%3Csvg%2F%3E')!
    expect(svg.type).toBe('image/svg+xml')
    expect(await svg.text()).toBe('<svg/>')
    expect(dataAddressBlob('data:,x')!.type).toBe('image/png')
    expect(dataAddressBlob('https://cdn.example.cn/qr.png')).toBeNull()
  })
})
