// What the exam endpoints (examApi.ts) send and answer.

export type NumberLike = number | string

export type PackageKind =
  | 'full_msi'
  | 'simple_msi'
  | 'full_exe'
  | 'simple_exe'
  | 'full_dmg'
  | 'apk'
  | 'ipa'

export interface VersionData {
  new_version?: string
  enforce?: NumberLike
  upgrade_text?: string
  packages?: Partial<Record<PackageKind, string>> & Record<string, unknown>
}

export interface StartupInfo {
  versionData?: VersionData | null
}

export interface ServerUserRecord {
  id?: NumberLike
  user_id?: NumberLike
  nickname?: string
  username?: string
  name?: string
  mobile?: string
  avatar?: string
  mock_exam_avatar?: string
  admission_ticket?: string | number | null
  token?: string
  latest_testing_level?: string
  latest_testing_level_icon?: string
  test_num?: NumberLike
  balance?: NumberLike
  [field: string]: unknown
}

export interface PersonalIndex {
  userInfo?: ServerUserRecord
  platform_wechat?: string
  wechat_or_code?: string
  platform_mobile?: string
}

export interface PaperEntry {
  id: NumberLike
  title?: string
  fast?: NumberLike
  [field: string]: unknown
}

export interface PaperListData {
  lists?: PaperEntry[]
}

export interface ExamPaperListQuery {
  fast: '2'
  page: number
  limit: number
  classify: string
}

export interface PracticePaperListQuery {
  fast: 5
  test_type: number
  page: number
  limit: number
}

export interface ExamConfiguration {
  introduction_video?: string
  special_reminder?: string
}

export interface PaperWord {
  text: string
  pinyin?: string
  confidence_level?: number
}

export type Word = PaperWord[]

export interface PaperSection {
  id?: NumberLike
  words?: Word[]
  audio_min_mock?: number
  audio_max_mock?: number
}

export interface PropositionTopic {
  id: NumberLike
  title: string
  special_reminder?: string
}

export interface PaperDetails {
  details?: {
    monosyllable?: PaperSection
    polysyllabic?: PaperSection
    reading?: PaperSection & { standard_audio?: string; paper_result?: string }
    proposition?: PaperSection & { paper_proposition?: PropositionTopic[] }
    monosyllable_audio?: string
    polysyllabic_audio?: string
    monosyllable_title?: string
    polysyllabic_title?: string
    reading_title?: string
    proposition_title?: string
  }
}

export interface RecordSubmitBody {
  paper_id: string
  test_type: 1 | 2 | 3 | 4
  test_id: string
  fast: string
  usage_time: number
  payload: unknown
  mine_audio: string
  paper_result: string
  challenge: ''
  complete: 0 | 1
}

export interface RecordSubmitResult {
  record_id?: NumberLike
  record_details_id?: NumberLike
  /** 1 once the submission has handed the exam in. */
  complete?: NumberLike
}

export interface PaperLogBody {
  text_type: 1 | 2 | 3 | 4
  fast: string
  test_paper_id: string
  content: unknown
}

export interface RenewRecordDetailBody {
  record_details_id: NumberLike
  mine_audio: string
  zy_audio_url: string
}

/** −2 and a learner's "stopped waiting" 2 are the UI's own values. */
export type AiStatus = 1 | -1 | 2 | 0 | -2

export interface AiAnalysis {
  ai_status?: AiStatus
  score?: NumberLike
  score_full?: NumberLike
  content?: string
  error?: string
  analysis?: {
    text_punctuated?: string
    summary?: string
    dimensions?: unknown[]
    suggestions?: unknown[]
  }
}

export type AiAnalyzeTarget = { details_id: NumberLike } | { record_id: NumberLike }

export interface LevelValue {
  title?: string
  name?: string
}

export interface Transcript {
  monosyllable_score?: NumberLike
  polysyllabic_score?: NumberLike
  reading_score?: NumberLike
  proposition_score?: NumberLike
  total_score?: NumberLike
  testing_level?: LevelValue
}

export interface RecordSection {
  full_marks?: NumberLike
  total_score?: NumberLike
  error_number?: NumberLike
  words?: Word[]
}

export interface RecordSections {
  monosyllable?: RecordSection
  polysyllabic?: RecordSection
  reading?: RecordSection
  proposition?: RecordSection & { id?: NumberLike; paper_result?: string }
}

export type RecordDetail = RecordSections & { details?: RecordSections }

export interface RecordEntry {
  id?: NumberLike
  record_id?: NumberLike
  total_score?: NumberLike
  result_time_text?: string
  create_time_text?: string
  paper_title?: string
  fast_text?: string
  testing_level?: string | LevelValue
  level?: string | LevelValue
  testing_level_text?: string | LevelValue
}

export interface RecordListData {
  lists?: RecordEntry[]
  test_total?: NumberLike | null
}

/** A page of the record list. */
export interface RecordPageQuery {
  page: number
  limit: 15
  fast: ''
  statistical_chart: 0
}

/** The recent records behind the score chart. */
export interface RecordChartQuery {
  page: 1
  limit: 30
  fast: ''
  statistical_chart: 1
  desktop: true
  days: 7 | 15 | 30 | 90
}

export type RecordListQuery = RecordPageQuery | RecordChartQuery

export interface RankingItem {
  user_id?: NumberLike
  user_avatar?: string
  user_nickname?: string
  total_score?: NumberLike
  score?: NumberLike
}

export interface RankingData {
  items?: RankingItem[]
  total?: number
}
