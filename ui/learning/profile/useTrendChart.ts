import { onBeforeUnmount, type Ref } from 'vue'
import { init, use, type ECharts } from 'echarts/core'
import { LineChart } from 'echarts/charts'
import { GridComponent, TooltipComponent } from 'echarts/components'
import { CanvasRenderer } from 'echarts/renderers'
import type { Theme } from '@core/app/theme'
import { trendChartOption } from './trendChartOption'

use([LineChart, GridComponent, TooltipComponent, CanvasRenderer])

const RETRY_WITHOUT_WIDTH_MS = 200

/**
 * The score-trend chart in `element`: drawn on demand, resized with the
 * window and redrawn in the new colours when the theme changes. Released
 * with the screen.
 */
export function useTrendChart(element: Ref<HTMLElement | null>, data: () => { dates: string[]; values: number[] }) {
  let chart: ECharts | null = null
  let retry: ReturnType<typeof setTimeout> | undefined

  function draw(): void {
    clearTimeout(retry)
    const target = element.value
    if (!target) return
    // A chart drawn into an area without a width stays empty until the next draw.
    if (target.clientWidth === 0) {
      retry = setTimeout(draw, RETRY_WITHOUT_WIDTH_MS)
      return
    }
    if (chart && chart.getDom() !== target) {
      chart.dispose()
      chart = null
    }
    chart ??= init(target)
    const { dates, values } = data()
    chart.setOption(trendChartOption(dates, values, pageTheme()), { notMerge: true })
  }

  const resize = () => chart?.resize()
  window.addEventListener('resize', resize)
  window.addEventListener('theme-change', draw)

  onBeforeUnmount(() => {
    clearTimeout(retry)
    window.removeEventListener('resize', resize)
    window.removeEventListener('theme-change', draw)
    chart?.dispose()
    chart = null
  })

  return { draw }
}

/** The theme on the page now: "theme-change" comes before the choice is stored. */
function pageTheme(): Theme {
  return document.documentElement.classList.contains('dark') ? 'dark' : 'light'
}
