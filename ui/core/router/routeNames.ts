import type { RouteRecordInfo } from 'vue-router'

/**
 * The name of every route in routes.ts. Navigate by these
 * (`router.push({ name: RouteName.Home })`): the router's types then refuse
 * a name that no route has.
 */
export const RouteName = {
  Login: 'Login',
  LayoutRoot: 'LayoutRoot',
  Home: 'Home',
  Course: 'Course',
  CourseDetail: 'CourseDetail',
  Daily: 'Daily',
  RealExam: 'RealExam',
  Practice: 'Practice',
  SpecialPractice: 'SpecialPractice',
  Ranking: 'Ranking',
  Setting: 'Setting',
  Profile: 'Profile',
  AccountSettings: 'AccountSettings',
  About: 'About',
  ExamLogin: 'ExamLogin',
  Verify: 'Verify',
  CheckInfo: 'CheckInfo',
  TestVoice: 'TestVoice',
  TestAudition: 'TestAudition',
  SingleSyllable: 'SingleSyllable',
  MultiSyllable: 'MultiSyllable',
  ReadEssay: 'ReadEssay',
  TopicSpeaking: 'TopicSpeaking',
  Result: 'Result',
  AnswerDetail: 'AnswerDetail',
  TestRecord: 'TestRecord',
  NotFound: 'NotFound',
} as const

export type RouteName = (typeof RouteName)[keyof typeof RouteName]

declare module 'vue-router' {
  interface TypesConfig {
    RouteNamedMap: { [Name in RouteName]: RouteRecordInfo<Name> }
  }
}
