// The course list's cards: the server's entries with the badges, labels,
// kind and update texts the cards show.
import type { CourseEntry } from '@core/api/endpoints/learningTypes'
import { serverText } from '@core/api/types'

export interface CourseCard {
  id: string
  title: string
  image: string
  tags: string
  introduction: string
  category_name: string
  weight: number
  visits: number
  type: string
  totalnum: number
  isvideo: number
  update_time: unknown
  /** "严选": recommended or often examined. */
  hot: boolean
  /** "精选": the newest or an upgraded edition. */
  isNew: boolean
  labels: string[]
}

const HOT_TAGS = ['推荐', '常考']
const NEW_TAGS = ['最新', '升级版']

function numberOr(value: unknown, fallback: number): number {
  const number = Number(value)
  return value === null || value === undefined || value === '' || Number.isNaN(number) ? fallback : number
}

export function toCourseCard(entry: CourseEntry): CourseCard {
  const tags = serverText(entry.tags)
  return {
    id: serverText(entry.id),
    title: serverText(entry.title),
    image: serverText(entry.image),
    tags,
    introduction: serverText(entry.introduction),
    category_name: serverText(entry.category_name),
    weight: numberOr(entry.weight, 0),
    visits: numberOr(entry.visits, 0),
    type: serverText(entry.type),
    totalnum: numberOr(entry.totalnum, 0),
    isvideo: numberOr(entry.isvideo, 0),
    update_time: entry.update_time,
    hot: HOT_TAGS.some((tag) => tags.includes(tag)),
    isNew: NEW_TAGS.some((tag) => tags.includes(tag)),
    labels: tags.split(',').filter((part) => part !== ''),
  }
}

/** "视频", "音频", or "课程" for anything else. */
export function kindText(isvideo: unknown): string {
  const kind = Number(isvideo)
  if (kind === 1) return '视频'
  if (kind === 2) return '音频'
  return '课程'
}

/** The line above the title: the tags, else the category, else "普通话". */
export function labelLine(card: Pick<CourseCard, 'tags' | 'category_name'>): string {
  return card.tags || card.category_name || '普通话'
}

const MILLISECONDS_FROM = 1e11
const DAY_MS = 24 * 60 * 60 * 1000

/** "今天更新", "3天前更新", "2周前更新" or the date, from seconds or milliseconds. */
export function updateText(updateTime: unknown, now: Date = new Date()): string {
  if (updateTime === null || updateTime === undefined || updateTime === '') return ''
  const value = Number(updateTime)
  if (!Number.isFinite(value)) return ''
  const time = new Date(value < MILLISECONDS_FROM ? value * 1000 : value)
  const days = Math.floor((now.getTime() - time.getTime()) / DAY_MS)
  if (days <= 0) return '今天更新'
  if (days === 1) return '昨天更新'
  if (days < 7) return `${days}天前更新`
  if (days < 30) return `${Math.floor(days / 7)}周前更新`
  return time.toLocaleDateString('zh-CN')
}
