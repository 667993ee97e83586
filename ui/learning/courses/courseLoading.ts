// The course screens' requests with the toasts the screens show for them.
import { learningApi } from '@core/api/endpoints/learningApi'
import type { CourseLesson } from '@core/api/endpoints/learningTypes'
import { envelopeText, isSuccess, serverText } from '@core/api/types'
import { toast } from '@core/app/toast'
import { toCourseCard, type CourseCard } from './courseCards'

/** The cards in the server's order; none after a failure (toasted). */
export async function loadCourseCards(): Promise<CourseCard[]> {
  try {
    const reply = await learningApi.listCourses()
    const lists = isSuccess(reply) ? reply.data?.lists : undefined
    return Array.isArray(lists) ? lists.map(toCourseCard) : []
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
    const lists = reply.data?.lists
    return {
      title: serverText(reply.data?.details?.title),
      tags: serverText(reply.data?.details?.tags),
      lessons: Array.isArray(lists) ? lists.map(toLesson) : [],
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
