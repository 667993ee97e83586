// Endpoints for start-up information, the learner's record, exam papers,
// exam records and study time. Screens call these; none builds a path.
// Their types: examTypes.ts.
import { apiHostRoot } from '@core/app/config'
import { api } from '../client'
import type { Reply } from '../types'
import type {
  AiAnalysis,
  AiAnalyzeTarget,
  ExamConfiguration,
  ExamPaperListQuery,
  NumberLike,
  PaperDetails,
  PaperListData,
  PaperLogBody,
  PersonalIndex,
  PracticePaperListQuery,
  RankingData,
  RecordDetail,
  RecordListData,
  RecordListQuery,
  RecordSubmitBody,
  RecordSubmitResult,
  RenewRecordDetailBody,
  StartupInfo,
  Transcript,
} from './examTypes'

/** Paths under "/pcapi/" are addressed from the host root. */
const pcapi = (path: string) => `${apiHostRoot}/pcapi${path}`

export const examApi = {
  /** Start-up information, including the newest version. */
  getStartupInfo: (version: string, platform: number): Reply<StartupInfo> =>
    api.get('/common/init', { version, platform }),

  getPersonalIndex: (): Reply<PersonalIndex> => api.post('/personal/index'),

  listPapers: (query: ExamPaperListQuery | PracticePaperListQuery): Reply<PaperListData> =>
    api.post('/test_paper/lists', query),

  getExamConfiguration: (): Reply<ExamConfiguration> => api.post('/test_paper/configuration', {}),

  getPaperDetails: (paperId: string): Reply<PaperDetails> =>
    api.post('/test_paper/details', { id: paperId, test_type: '0', fast: '0' }),

  submitRecord: (body: RecordSubmitBody): Reply<RecordSubmitResult> =>
    api.post(pcapi('/test_paper/recordSubmit'), body),

  logPaperEvaluation: (body: PaperLogBody): Reply<unknown> =>
    api.post(pcapi('/test_paper/recordTestPaperLog'), body),

  renewRecordDetail: (body: RenewRecordDetailBody): Reply<unknown> =>
    api.post(pcapi('/test_paper/renewRecordDetail'), body),

  /** Starts the analysis or asks how far it got; the server may take long. */
  aiAnalyze: (target: AiAnalyzeTarget): Reply<AiAnalysis> =>
    api.post(pcapi('/test_paper/aiAnalyze'), target, { timeout: 60000 }),

  getTranscript: (recordId: NumberLike): Reply<Transcript> =>
    api.post(pcapi('/challenge/transcript'), { record_id: recordId }),

  getRecordDetail: (recordId: NumberLike): Reply<RecordDetail> =>
    api.post(pcapi('/test_paper/recordDetail'), { id: recordId, test_type: '0' }),

  listRecords: (query: RecordListQuery): Reply<RecordListData> =>
    api.post(pcapi('/test_paper/recordList'), query),

  getRanking: (): Reply<RankingData> =>
    api.post(pcapi('/challenge/paperRecords'), { page: 1, limit: 50, desktop: true }),

  // keepalive: the last report is sent as the page goes away and must outlive it.
  reportStudyTime: (seconds: number): Reply<unknown> =>
    api.post('/pc_study/report', { seconds }, { keepalive: true }),
}
