// What the learning client's endpoints (learningApi.ts) send and answer.
import type { NumberLike, ServerUserRecord } from './examTypes'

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

export interface Contact {
  miniprogram?: string
  platform_wechat?: string
  wechat_or_code?: string
}

export interface ContactInfo {
  contact?: Contact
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

export interface WeaknessItem {
  text: string
  confidence_level?: number
  average?: number
}

export interface WeaknessGroup {
  key: string
  title?: string
  count?: number
  worst?: unknown
  weak?: unknown
  items?: WeaknessItem[]
}

export interface Weakness {
  summary?: string
  groups?: WeaknessGroup[]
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
  recent?: StudyDay[]
}

export interface StudyDay {
  date: string
  week?: string
  minutes?: number
  text?: string
  is_today?: boolean
}

export interface ShareInfo {
  share_code?: string
  share_url?: string
  qr_code?: string
  statistics?: ShareStatistics
}

export interface ShareStatistics {
  visit_count?: number
  total_invite_count?: number
  valid_count?: number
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

// Answers and bodies named for the catalogue.

export interface CenterData {
  center?: Center
}

export interface CenterOption {
  id: NumberLike
  name: string
}

export interface CenterListData {
  list?: CenterOption[]
}

export interface VersionHistoryData {
  list?: VersionHistoryEntry[]
}

export interface NoticeListData {
  lists?: Notice[]
}

export interface PronounceType {
  id: NumberLike
  title: string
}

export interface PronounceLetter {
  id: NumberLike
  letter: string
}

/** The letters of one sound (an initial or a final). */
export interface PronounceGroup {
  sound: string
  items?: PronounceLetter[]
}

export interface PronounceListData {
  lists?: PronounceGroup[]
}

export interface ReadingPaperQuery {
  id: NumberLike
  test_type: TestType
  reading_type?: ReadingType
}

export interface ReadingPaperPart {
  content?: ServerContent
  audio?: string
}

export interface ReadingPaperData {
  content?: ReadingPaperPart[]
}

/** The error book is kept for test types 1 to 3 only. */
export type FallibleTestType = 1 | 2 | 3

export interface FallibleListData {
  lists?: FallibleEntry[]
}

export interface CharacterResultsData {
  words?: CharacterResults
}

export interface CourseListData {
  lists?: CourseEntry[]
  /** Courses on every page. */
  total?: NumberLike
}

export interface CourseDetail {
  details?: { title?: string; tags?: string }
  lists?: CourseLesson[]
  /** Lessons on every page. */
  total?: NumberLike
}

export interface SpecialCategory {
  type: TestType
  type_text?: string
  paper_total?: number
  last_record?: { total_score?: NumberLike }
}

export interface SpecialCategoryData {
  categories?: SpecialCategory[]
}

export interface SpecialClassify {
  id: NumberLike
  title: string
  total?: number
}

export interface SpecialClassifyData {
  lists?: SpecialClassify[]
}

export interface SpecialPaperQuery {
  test_type: TestType
  classify: NumberLike
  page: number
  keyword: string
}

export interface SpecialPaperEntry {
  id: NumberLike
  title: string
  last?: LastAttempt
}

export interface SpecialPaperListData {
  lists?: SpecialPaperEntry[]
  total?: number
}

export interface TrainingDirectory {
  days?: TrainingDay[]
  weakness?: Weakness
  today?: string
}

export interface TrainingDayDetail {
  date?: string
  date_text?: string
  total?: number
  done?: number
  items?: TrainingItem[]
  weakness?: Weakness
}

export interface TrainingScore {
  item_id: NumberLike
  score: number
}

export interface TrainingProgress {
  done?: number
  total?: number
}

export interface Invitee {
  pc_user_id: NumberLike
  nickname?: string
  mobile?: string
  create_time_text?: string
}

export interface InviteListData {
  lists?: Invitee[]
}

export interface FeedbackListData {
  list?: FeedbackEntry[]
}
