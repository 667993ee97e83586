// The course screens' requests with the toasts the screens show for them.
import { learningApi } from '@core/api/endpoints/learningApi'
import type { CourseLesson } from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess, serverText, type ApiEnvelope } from '@core/api/types'
import { toast } from '@core/app/toast'
import { toCourseCard, type CourseCard } from './courseCards'

/** A server whose total never adds up must not keep a screen asking for ever. */
const MAX_PAGES = 50

/**
 * The first page's entries followed by those of the later pages, asked while the server's total
 * says more exist. A later page that fails or comes back empty ends the list where it stands.
 */
async function withLaterPages<T>(first: T[], total: unknown, page: (n: number) => Promise<T[] | undefined>): Promise<T[]> {
  const all = [...first]
  const expected = Number(total)
  for (let n = 2; Number.isFinite(expected) && all.length < expected && n <= MAX_PAGES; n++) {
    let more: T[] | undefined
    try {
      more = await page(n)
    } catch (err) {
      console.error(`获取第 ${n} 页失败:`, err)
      break
    }
    if (!more || more.length === 0) break
    all.push(...more)
  }
  return all
}

/** The entries of a successful page; undefined for a refusal or a list that is none. */
function listOf<T>(reply: ApiEnvelope<{ lists?: T[] }> | null | undefined): T[] | undefined {
  const lists = isSuccess(reply) ? reply.data?.lists : undefined
  return Array.isArray(lists) ? lists : undefined
}

/** The cards in the server's order; none after a failure (toasted). */
export async function loadCourseCards(): Promise<CourseCard[]> {
  try {
    const reply = await learningApi.listCourses()
    const first = listOf(reply)
    if (!first) return []
    const courses = await withLaterPages(first, reply.data?.total, async (n) => listOf(await learningApi.listCourses(n)))
    return courses.map(toCourseCard)
  } catch (err) {
    console.error('获取课程列表失败:', err)
    toast.error('获取课程列表失败')
    return []
  }
}

export interface Lesson {
  id: string
  title: string
  video: string
  thumbnail: string
  video_time: string
}

export interface CourseDetailData {
  title: string
  tags: string
  lessons: Lesson[]
}

function toLesson(lesson: CourseLesson): Lesson {
  return {
    id: serverText(lesson.id),
    title: serverText(lesson.title),
    video: serverText(lesson.video),
    thumbnail: serverText(lesson.thumbnail),
    video_time: serverText(lesson.video_time),
  }
}

/** The course with its lessons; null after a failure (toasted). */
export async function loadCourseDetail(id: string): Promise<CourseDetailData | null> {
  try {
    const reply = await learningApi.getCourseDetail(id)
    if (!isSuccess(reply)) {
      toast.error(envelopeText(reply, '获取课程详情失败'))
      return null
    }
    const lessons = await withLaterPages(listOf(reply) ?? [], reply.data?.total, async (n) => listOf(await learningApi.getCourseDetail(id, n)))
    return {
      title: serverText(reply.data?.details?.title),
      tags: serverText(reply.data?.details?.tags),
      lessons: lessons.map(toLesson),
    }
  } catch (err) {
    console.error('获取课程详情失败:', err)
    toast.error('获取课程详情失败')
    return null
  }
}

/** The lesson after `current`; null after the last one (playback does not wrap round). */
export function nextLesson(lessons: readonly Lesson[], current: Lesson | null): Lesson | null {
  if (!current) return null
  const index = lessons.findIndex((lesson) => lesson === current || lesson.id === current.id)
  return index >= 0 && index + 1 < lessons.length ? lessons[index + 1]! : null
}
