// Endpoints of the learning client: account, profile, practice, special
// practice, daily training, courses, study time, sharing, feedback, notices.
import { api } from '../client'
import type { NumberLike, ServerUserRecord } from './examApi'
import { upload, type UploadProgress } from '../fileTransfer'
import type { ApiEnvelope } from '../types'

type Reply<T> = Promise<ApiEnvelope<T>>

export type SmsEvent = 'resetPwd' | 'register' | 'changeMobile'
export type TestType = 1 | 2 | 3 | 4 | 5 | 6
/** 1 the whole text, 2 by paragraph, 3 by sentence. */
export type ReadingType = 1 | 2 | 3

export interface Particulars {
  consonant?: string
  consonant_value?: NumberLike
  vowel?: string
  vowel_value?: NumberLike
  tone?: NumberLike
}

export interface CharacterResult {
  text: string
  pinyin?: string
  confidence_level?: 1 | 2 | 3
  particulars?: Particulars
  id?: NumberLike
}

/** Lists of character results, or character results directly, maybe nested once more. */
export type CharacterResults = Array<CharacterResult | CharacterResult[] | CharacterResult[][]>

export interface TextPinyin {
  text: string
  pinyin?: string
}

export type ServerContent = Array<TextPinyin | TextPinyin[]>

export interface LoginData {
  userInfo?: ServerUserRecord
}

export interface Center {
  name?: string
  code?: string
  status?: number
  bind_time_text?: string
}

export interface UploadedPicture {
  url?: string
  fullurl?: string
}

export interface VersionHistoryEntry {
  id: NumberLike
  version: string
  enforce?: NumberLike
  create_date?: string
  content?: string
}

export interface ContactInfo {
  contact?: { miniprogram?: string; platform_wechat?: string; wechat_or_code?: string }
}

export interface Notice {
  id: NumberLike
  title?: string
  content?: string
  create_time?: number
  attachment?: string
}

export interface PronounceDetail {
  details?: {
    letter?: string
    skill_title?: string
    demonstrator?: string
    skill_content?: string
    monosyllable?: { words?: ServerContent }
    polysyllabic?: { words?: ServerContent }
    skill_thumbnail?: string
    thumbnail?: string
    skill_image?: string
    skill_img?: string
    image?: string
    skill_video_thumb?: string
  }
}

export interface FollowReadingBody {
  character: string
  test_type: TestType
  segmentation: 0 | 1
  mine_audio?: string
  ref_text?: string
  group?: 1 | 3
  group_id?: NumberLike
  reading_type?: ReadingType
}

export interface FollowReadingResult {
  words?: CharacterResults
  standard_audio?: string
  mine_audio?: string
}

export interface FallibleEntry {
  word?: CharacterResult[]
  word_id: NumberLike
  testing_title?: string
  mine_audio?: string
}

export interface CourseEntry {
  id: NumberLike
  title?: string
  image?: string
  tags?: string
  introduction?: string
  category_name?: string
  weight?: NumberLike
  visits?: NumberLike
  type?: NumberLike
  totalnum?: NumberLike
  isvideo?: 1 | 2
  update_time?: number
}

export interface CourseLesson {
  id: NumberLike
  title?: string
  video?: string
  thumbnail?: string
  video_time?: string
}

export interface LastAttempt {
  total_score?: NumberLike
  error_total?: NumberLike
  time_text?: string
}

export interface SpecialPaperDetail {
  id: NumberLike
  title?: string
  type_text?: string
  test_type?: TestType
  groups?: TextPinyin[][]
  ref_text?: string
  last?: LastAttempt
}

export interface SpecialSubmitBody {
  paper_id: NumberLike
  test_type: TestType
  mine_audio: string
  usage_time: number
  test_id: NumberLike
  ref_text: string
}

export interface SpecialSubmitResult {
  total_score?: NumberLike
  accuracy_score?: NumberLike
  fluency_score?: NumberLike
  integrity_score?: NumberLike
  error_total?: NumberLike
  usage_time?: NumberLike
  record_id?: NumberLike
  words?: CharacterResults
}

export interface TrainingDay {
  date: string
  week?: string
  done?: number
  total?: number
  percent?: number
  is_today?: boolean
  finished?: boolean
}

export interface Weakness {
  summary?: string
  groups?: Array<{
    key: string
    title?: string
    count?: number
    worst?: unknown
    weak?: unknown
    items?: Array<{ text: string; confidence_level?: number; average?: number }>
  }>
}

export interface TrainingItem {
  id: NumberLike
  text: string
  pinyin?: string
  kind?: '字' | '词'
  chars?: unknown
  source?: string
  standard_audio?: string
  done?: boolean
  score?: number
}

export interface StudySummary {
  today_text?: string
  total_text?: string
  total_hours?: number
  total_days?: number
  continuous_days?: number
  recent?: Array<{ date: string; week?: string; minutes?: number; text?: string; is_today?: boolean }>
}

export interface ShareInfo {
  share_code?: string
  share_url?: string
  qr_code?: string
  statistics?: { visit_count?: number; total_invite_count?: number; valid_count?: number }
}

export type FeedbackType = 'bug' | 'question' | 'content' | 'suggest' | 'other'

export interface FeedbackBody {
  type: FeedbackType
  content: string
  contact: string
  app_version: string
  platform: number
  system_info: string
  log: string
}

export interface FeedbackEntry {
  id: NumberLike
  type_text?: string
  status?: string
  status_text?: string
  create_date?: string
  content?: string
  reply?: string
}

export type ProfileChange = { nickname: string } | { admission_ticket: string } | { avatar: string }

export const learningApi = {
  // Account
  login: (mobile: string, password: string): Reply<LoginData> =>
    api.post('/pc_user/login', { mobile, password }),
  /** `code` 200 also means the code was sent. */
  sendSms: (mobile: string, event: SmsEvent): Reply<unknown> =>
    api.post('/pc_user/sendSms', { mobile, event }),
  register: (mobile: string, captcha: string, password: string): Reply<LoginData> =>
    api.post('/pc_user/register', { mobile, captcha, password }),
  resetPassword: (mobile: string, captcha: string, password: string): Reply<unknown> =>
    api.post('/pc_user/resetPwd', { mobile, captcha, password }),
  changePassword: (oldPassword: string, password: string): Reply<unknown> =>
    api.post('/pc_user/changePwd', { oldPassword, password }),
  changeMobile: (mobile: string, captcha: string): Reply<unknown> =>
    api.post('/pc_user/changeMobile', { mobile, captcha }),
  logout: (): Reply<unknown> => api.post('/pc_user/logout'),

  // Personal
  changeProfile: (change: ProfileChange): Reply<unknown> => api.post('/personal/profile', change),
  getCenter: (): Reply<{ center?: Center }> => api.get('/personal/center'),
  listCenters: (): Reply<{ list?: Array<{ id: NumberLike; name: string }> }> =>
    api.get('/personal/centerList'),
  bindCenter: (centerId: NumberLike): Reply<{ center?: Center }> =>
    api.post('/personal/bindCenter', { center_id: centerId }),

  // Common and configuration
  uploadPicture: (file: Blob, fileName?: string, onProgress?: (p: UploadProgress) => void): Reply<UploadedPicture> => {
    const form = new FormData()
    if (fileName === undefined) form.append('file', file)
    else form.append('file', file, fileName)
    return upload<UploadedPicture>('/common/upload', form, onProgress)
  },
  getVersionHistory: (platform: number): Reply<{ list?: VersionHistoryEntry[] }> =>
    api.get('/common/versionHistory', { platform, limit: 20 }),
  getContactInfo: (): Reply<ContactInfo> => api.get('/configuration/contactInfo'),
  listNotices: (): Reply<{ lists?: Notice[] }> => api.get('/configuration/noticeList', { platform: 1 }),

  // Practice centre and courses
  listPronounceTypes: (): Reply<Array<{ id: NumberLike; title: string }>> =>
    api.post('/practice/typeList', {}),
  listPronounces: (typeId: NumberLike): Reply<{ lists?: Array<{ sound: string; items?: Array<{ id: NumberLike; letter: string }> }> }> =>
    api.post('/test_paper/pronounceList', { type_id: typeId }),
  getPronounceDetail: (id: NumberLike): Reply<PronounceDetail> =>
    api.post('/test_paper/pronounceDetail', { id }),
  getReadingPaperDetails: (
    body: { id: NumberLike; test_type: TestType; reading_type?: ReadingType },
  ): Reply<{ content?: Array<{ content?: ServerContent; audio?: string }> }> =>
    api.post('/test_paper/getReadingPaperDetails', body),
  followReading: (body: FollowReadingBody): Reply<FollowReadingResult> =>
    api.post('/test_paper/followReading', body),
  listFallible: (testType: 1 | 2 | 3): Reply<{ lists?: FallibleEntry[] }> =>
    api.post('/test_paper/fallibleList', { test_type: testType, page: 1, limit: 60 }),
  readFallible: (
    wordIds: NumberLike[],
    mineAudio: string,
    testType: 1 | 2 | 3,
    refText: string,
  ): Reply<{ words?: CharacterResults }> =>
    api.post('/test_paper/fallibleReading', {
      word_id: wordIds.join(','),
      mine_audio: mineAudio,
      test_type: testType,
      ref_text: refText,
    }),
  removeFallible: (wordIds: NumberLike[]): Reply<unknown> =>
    api.post('/test_paper/fallibleRemove', { word_id: wordIds.join(',') }),
  listCourses: (): Reply<{ lists?: CourseEntry[] }> =>
    api.post('/practice/practiceCourse', { page: 1, limit: 20, type: '' }),
  getCourseDetail: (id: NumberLike): Reply<{ details?: { title?: string; tags?: string }; lists?: CourseLesson[] }> =>
    api.post('/practice/PracticeDetail', { id, page: 1, limit: 20 }),

  // Special practice
  listSpecialCategories: (): Reply<{ categories?: Array<{ type: TestType; type_text?: string; paper_total?: number; last_record?: { total_score?: NumberLike } }> }> =>
    api.post('/special/categories'),
  listSpecialClassifies: (testType: TestType): Reply<{ lists?: Array<{ id: NumberLike; title: string; total?: number }> }> =>
    api.post('/special/classifies', { test_type: testType }),
  listSpecialPapers: (query: {
    test_type: TestType
    classify: NumberLike
    page: number
    keyword: string
  }): Reply<{ lists?: Array<{ id: NumberLike; title: string; last?: LastAttempt }>; total?: number }> =>
    api.post('/special/papers', { ...query, limit: 20, keyword: query.keyword.trim() }),
  getSpecialDetail: (paperId: NumberLike, testType: TestType): Reply<SpecialPaperDetail> =>
    api.post('/special/detail', { paper_id: paperId, test_type: testType }),
  submitSpecial: (body: SpecialSubmitBody): Reply<SpecialSubmitResult> =>
    api.post('/special/submit', body),

  // Daily training
  getTrainingDirectory: (): Reply<{ days?: TrainingDay[]; weakness?: Weakness; today?: string }> =>
    api.post('/pc_train/directory', { days: 30 }),
  getTrainingDay: (date: string): Reply<{ date?: string; date_text?: string; total?: number; done?: number; items?: TrainingItem[]; weakness?: Weakness }> =>
    api.post('/pc_train/detail', { date }),
  submitTrainingBatch: (date: string, items: Array<{ item_id: NumberLike; score: number }>): Reply<{ done?: number; total?: number }> =>
    api.post('/pc_train/submitBatch', { date, items }),

  // Study time, invitations and feedback
  getStudySummary: (): Reply<StudySummary> => api.get('/pc_study/summary'),
  getShareInfo: (): Reply<ShareInfo> => api.get('/pc_share/info'),
  listInvites: (): Reply<{ lists?: Array<{ pc_user_id: NumberLike; nickname?: string; mobile?: string; create_time_text?: string }> }> =>
    api.get('/pc_share/inviteList', { page: 1, limit: 20 }),
  submitFeedback: (body: FeedbackBody): Reply<unknown> => api.post('/feedback/submit', body),
  listMyFeedback: (): Reply<{ list?: FeedbackEntry[] }> => api.get('/feedback/myList', { limit: 10 }),
}
