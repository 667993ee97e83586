// The score-trend chart's options for the chart kit, in the theme's colours.
import type { Theme } from '@core/app/theme'

export interface ThemeColours {
  axis: string
  grid: string
  label: string
}

export function chartColours(theme: Theme): ThemeColours {
  return theme === 'dark'
    ? { axis: 'rgba(255,255,255,0.16)', grid: 'rgba(255,255,255,0.08)', label: '#8592a8' }
    : { axis: '#e0e0e0', grid: '#f0f0f0', label: '#909399' }
}

interface TooltipPoint {
  axisValueLabel?: string
  name?: string
  value?: unknown
}

/** "03-07 09:05", a line break, "得分: 92.5". */
export function tooltipText(points: TooltipPoint | TooltipPoint[]): string {
  const point = Array.isArray(points) ? points[0] : points
  if (!point) return ''
  return `${point.axisValueLabel ?? point.name ?? ''}<br/>得分: ${String(point.value ?? '')}`
}

export function trendChartOption(dates: string[], values: number[], theme: Theme) {
  const colours = chartColours(theme)
  const labelStyle = { color: colours.label, fontSize: 12 }
  return {
    animationDuration: 1000,
    grid: { left: 44, right: 24, top: 24, bottom: 36 },
    tooltip: { trigger: 'axis' as const, formatter: tooltipText },
    xAxis: {
      type: 'category' as const,
      data: dates,
      boundaryGap: false,
      axisLine: { lineStyle: { color: colours.axis } },
      axisTick: { show: false },
      // Labels that would overlap are left out.
      axisLabel: { ...labelStyle, hideOverlap: true },
    },
    yAxis: {
      type: 'value' as const,
      min: 0,
      max: 100,
      axisLine: { show: false },
      axisLabel: labelStyle,
      splitLine: { lineStyle: { color: colours.grid, type: 'dashed' as const } },
    },
    series: [
      {
        type: 'line' as const,
        data: values,
        smooth: true,
        symbol: 'circle',
        symbolSize: 6,
        lineStyle: { width: 3, color: '#409eff' },
        itemStyle: { color: '#409eff' },
        areaStyle: {
          color: {
            type: 'linear' as const,
            x: 0,
            y: 0,
            x2: 0,
            y2: 1,
            colorStops: [
              { offset: 0, color: 'rgba(64,158,255,0.3)' },
              { offset: 1, color: 'rgba(64,158,255,0.02)' },
            ],
          },
        },
      },
    ],
  }
}
