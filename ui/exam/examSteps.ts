// The exam's eight steps in order, with the screens on which each is current.

export interface ExamStep {
  step: number
  name: string
  key: 'login' | 'verify' | 'checkInfo' | 'testVoice' | 'singleSyllable' | 'multiSyllable' | 'readEssay' | 'topicSpeaking'
  paths: readonly string[]
}

export const EXAM_STEPS: readonly ExamStep[] = [
  { step: 1, name: '考生登录', key: 'login', paths: ['/test/exam-login'] },
  { step: 2, name: '考试验证', key: 'verify', paths: ['/verify'] },
  { step: 3, name: '考生校对信息', key: 'checkInfo', paths: ['/check-info'] },
  { step: 4, name: '试音', key: 'testVoice', paths: ['/test-voice', '/test-audition'] },
  { step: 5, name: '读单音节字词', key: 'singleSyllable', paths: ['/single-syllable'] },
  { step: 6, name: '读多音节字词', key: 'multiSyllable', paths: ['/multi-syllable'] },
  { step: 7, name: '朗读短文', key: 'readEssay', paths: ['/read-essay'] },
  { step: 8, name: '命题说话', key: 'topicSpeaking', paths: ['/topic-speaking'] },
]

export const FIRST_STEP = 1
export const LAST_STEP = EXAM_STEPS.length
/** The sound check; the total countdown covers only the steps after it. */
export const SOUND_CHECK_STEP = 4
