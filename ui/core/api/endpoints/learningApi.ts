// Endpoints of the learning client: account, profile, practice, special
// practice, daily training, courses, study time, sharing, feedback, notices.
// Screens call these; none builds a path. Their types: learningTypes.ts.
import { api } from '../client'
import { upload, type UploadProgress } from '../fileTransfer'
import type { Reply } from '../types'
import type { NumberLike } from './examTypes'
import type {
  CenterData,
  CenterListData,
  CharacterResultsData,
  ContactInfo,
  CourseDetail,
  CourseListData,
  FallibleListData,
  FallibleTestType,
  FeedbackBody,
  FeedbackListData,
  FollowReadingBody,
  FollowReadingResult,
  InviteListData,
  LoginData,
  NoticeListData,
  ProfileChange,
  PronounceDetail,
  PronounceListData,
  PronounceType,
  ReadingPaperData,
  ReadingPaperQuery,
  ShareInfo,
  SmsEvent,
  SpecialCategoryData,
  SpecialClassifyData,
  SpecialPaperDetail,
  SpecialPaperListData,
  SpecialPaperQuery,
  SpecialSubmitBody,
  SpecialSubmitResult,
  StudySummary,
  TestType,
  TrainingDayDetail,
  TrainingDirectory,
  TrainingProgress,
  TrainingScore,
  UploadedPicture,
  VersionHistoryData,
} from './learningTypes'

export const learningApi = {
  // Account
  login: (mobile: string, password: string): Reply<LoginData> =>
    api.post('/pc_user/login', { mobile, password }),
  /** `code` 200 also means the code was sent. */
  sendSms: (mobile: string, event: SmsEvent): Reply<unknown> =>
    api.post('/pc_user/sendSms', { mobile, event }),
  /** `shareCode`: the inviter's code, sent only when there is one. */
  register: (mobile: string, captcha: string, password: string, shareCode = ''): Reply<LoginData> =>
    api.post('/pc_user/register', { mobile, captcha, password, ...(shareCode ? { share_code: shareCode } : {}) }),
  resetPassword: (mobile: string, captcha: string, password: string): Reply<unknown> =>
    api.post('/pc_user/resetPwd', { mobile, captcha, password }),
  changePassword: (oldPassword: string, password: string): Reply<unknown> =>
    api.post('/pc_user/changePwd', { oldPassword, password }),
  changeMobile: (mobile: string, captcha: string): Reply<unknown> =>
    api.post('/pc_user/changeMobile', { mobile, captcha }),
  logout: (): Reply<unknown> => api.post('/pc_user/logout'),

  // Personal
  changeProfile: (change: ProfileChange): Reply<unknown> => api.post('/personal/profile', change),
  getCenter: (): Reply<CenterData> => api.get('/personal/center'),
  listCenters: (): Reply<CenterListData> => api.get('/personal/centerList'),
  bindCenter: (centerId: NumberLike): Reply<CenterData> =>
    api.post('/personal/bindCenter', { center_id: centerId }),

  // Common and configuration
  uploadPicture: (file: Blob, fileName?: string, onProgress?: (p: UploadProgress) => void): Reply<UploadedPicture> => {
    const form = new FormData()
    if (fileName === undefined) form.append('file', file)
    else form.append('file', file, fileName)
    return upload<UploadedPicture>('/common/upload', form, onProgress)
  },
  getVersionHistory: (platform: number): Reply<VersionHistoryData> =>
    api.get('/common/versionHistory', { platform, limit: 20 }),
  getContactInfo: (): Reply<ContactInfo> => api.get('/configuration/contactInfo'),
  listNotices: (): Reply<NoticeListData> => api.get('/configuration/noticeList', { platform: 1 }),

  // Practice centre and courses
  listPronounceTypes: (): Reply<PronounceType[]> => api.post('/practice/typeList', {}),
  listPronounces: (typeId: NumberLike): Reply<PronounceListData> =>
    api.post('/test_paper/pronounceList', { type_id: typeId }),
  getPronounceDetail: (id: NumberLike): Reply<PronounceDetail> =>
    api.post('/test_paper/pronounceDetail', { id }),
  getReadingPaperDetails: (body: ReadingPaperQuery): Reply<ReadingPaperData> =>
    api.post('/test_paper/getReadingPaperDetails', body),
  followReading: (body: FollowReadingBody): Reply<FollowReadingResult> =>
    api.post('/test_paper/followReading', body),
  listFallible: (testType: FallibleTestType): Reply<FallibleListData> =>
    api.post('/test_paper/fallibleList', { test_type: testType, page: 1, limit: 60 }),
  readFallible: (
    wordIds: NumberLike[],
    mineAudio: string,
    testType: FallibleTestType,
    refText: string,
  ): Reply<CharacterResultsData> =>
    api.post('/test_paper/fallibleReading', {
      word_id: wordIds.join(','),
      mine_audio: mineAudio,
      test_type: testType,
      ref_text: refText,
    }),
  removeFallible: (wordIds: NumberLike[]): Reply<unknown> =>
    api.post('/test_paper/fallibleRemove', { word_id: wordIds.join(',') }),
  listCourses: (page = 1): Reply<CourseListData> =>
    api.post('/practice/practiceCourse', { page, limit: 20, type: '' }),
  getCourseDetail: (id: NumberLike, page = 1): Reply<CourseDetail> =>
    api.post('/practice/PracticeDetail', { id, page, limit: 20 }),

  // Special practice
  listSpecialCategories: (): Reply<SpecialCategoryData> => api.post('/special/categories'),
  listSpecialClassifies: (testType: TestType): Reply<SpecialClassifyData> =>
    api.post('/special/classifies', { test_type: testType }),
  listSpecialPapers: (query: SpecialPaperQuery): Reply<SpecialPaperListData> =>
    api.post('/special/papers', { ...query, limit: 20, keyword: query.keyword.trim() }),
  getSpecialDetail: (paperId: NumberLike, testType: TestType): Reply<SpecialPaperDetail> =>
    api.post('/special/detail', { paper_id: paperId, test_type: testType }),
  submitSpecial: (body: SpecialSubmitBody): Reply<SpecialSubmitResult> =>
    api.post('/special/submit', body),

  // Daily training
  getTrainingDirectory: (): Reply<TrainingDirectory> =>
    api.post('/pc_train/directory', { days: 30 }),
  getTrainingDay: (date: string): Reply<TrainingDayDetail> =>
    api.post('/pc_train/detail', { date }),
  submitTrainingBatch: (date: string, items: TrainingScore[]): Reply<TrainingProgress> =>
    api.post('/pc_train/submitBatch', { date, items }),

  // Study time, invitations and feedback
  getStudySummary: (): Reply<StudySummary> => api.get('/pc_study/summary'),
  getShareInfo: (): Reply<ShareInfo> => api.get('/pc_share/info'),
  listInvites: (): Reply<InviteListData> =>
    api.get('/pc_share/inviteList', { page: 1, limit: 20 }),
  submitFeedback: (body: FeedbackBody): Reply<unknown> => api.post('/feedback/submit', body),
  listMyFeedback: (): Reply<FeedbackListData> => api.get('/feedback/myList', { limit: 10 }),
}
