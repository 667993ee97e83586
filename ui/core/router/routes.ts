import type { RouteRecordRaw, RouteRecordSingleView } from 'vue-router'
import { RouteName } from './routeNames'

declare module 'vue-router' {
  interface RouteMeta {
    /** Shown in the window title. */
    title?: string
    /** Step of the simulated exam, on the exam routes. */
    step?: number
  }
}

// Screens are loaded on first visit.

/** An exam screen: full window, without the main layout. */
function examRoute(
  path: string,
  name: RouteName,
  title: string,
  step: number | undefined,
  component: RouteRecordSingleView['component'],
): RouteRecordRaw {
  return {
    path,
    name,
    component,
    meta: step === undefined ? { title } : { title, step },
  }
}

export const routes: RouteRecordRaw[] = [
  {
    path: '/login',
    name: RouteName.Login,
    component: () => import('@learning/login/LoginView.vue'),
    meta: { title: '登录/注册' },
  },
  {
    path: '/',
    name: RouteName.LayoutRoot,
    component: () => import('@learning/layout/MainLayout.vue'),
    redirect: '/index',
    children: [
      {
        path: 'index',
        name: RouteName.Home,
        component: () => import('@learning/home/HomeView.vue'),
        meta: { title: '真实考场' },
      },
      {
        path: 'course',
        name: RouteName.Course,
        component: () => import('@learning/courses/CourseView.vue'),
        meta: { title: '在线课程' },
      },
      {
        path: 'course-detail',
        name: RouteName.CourseDetail,
        component: () => import('@learning/courses/CourseDetailView.vue'),
        meta: { title: '课程详情' },
      },
      {
        path: 'daily',
        name: RouteName.Daily,
        component: () => import('@learning/daily/DailyView.vue'),
        meta: { title: '每日训练' },
      },
      {
        path: 'real-exam',
        name: RouteName.RealExam,
        component: () => import('@exam/RealExamView.vue'),
        meta: { title: '真实考场' },
      },
      {
        path: 'practice',
        name: RouteName.Practice,
        component: () => import('@learning/practice/PracticeView.vue'),
        meta: { title: '练习中心' },
      },
      {
        path: 'special-practice',
        name: RouteName.SpecialPractice,
        component: () => import('@learning/focused/FocusedPracticeView.vue'),
        meta: { title: '专项练习' },
      },
      {
        path: 'ranking',
        name: RouteName.Ranking,
        component: () => import('@learning/ranking/RankingView.vue'),
        meta: { title: '排行榜' },
      },
      {
        path: 'setting',
        name: RouteName.Setting,
        component: () => import('@learning/settings/SettingView.vue'),
        meta: { title: '系统设置' },
      },
      {
        path: 'profile',
        name: RouteName.Profile,
        component: () => import('@learning/profile/ProfileView.vue'),
        meta: { title: '个人中心' },
      },
      {
        path: 'account-settings',
        name: RouteName.AccountSettings,
        component: () => import('@learning/account/AccountSettingsView.vue'),
        meta: { title: '账号设置' },
      },
      {
        path: 'about',
        name: RouteName.About,
        redirect: { path: '/setting', query: { tab: 'about' } },
      },
    ],
  },
  examRoute('/test/exam-login', RouteName.ExamLogin, '考生登录', 1, () => import('@exam/entry/ExamLoginView.vue')),
  examRoute('/verify', RouteName.Verify, '身份验证', 2, () => import('@exam/entry/VerifyView.vue')),
  examRoute('/check-info', RouteName.CheckInfo, '信息校对', 3, () => import('@exam/entry/CheckInfoView.vue')),
  examRoute('/test-voice', RouteName.TestVoice, '准备试音', 4, () => import('@exam/soundCheck/TestVoiceView.vue')),
  examRoute('/test-audition', RouteName.TestAudition, '试音', 4, () => import('@exam/soundCheck/TestAuditionView.vue')),
  examRoute('/single-syllable', RouteName.SingleSyllable, '读单音节字词', 5, () => import('@exam/items/SingleSyllableView.vue')),
  examRoute('/multi-syllable', RouteName.MultiSyllable, '读多音节字词', 6, () => import('@exam/items/MultiSyllableView.vue')),
  examRoute('/read-essay', RouteName.ReadEssay, '朗读短文', 7, () => import('@exam/items/ReadEssayView.vue')),
  examRoute('/topic-speaking', RouteName.TopicSpeaking, '命题说话', 8, () => import('@exam/items/TopicSpeakingView.vue')),
  examRoute('/result', RouteName.Result, '测试结果', 9, () => import('@exam/result/ResultView.vue')),
  examRoute('/answer-detail', RouteName.AnswerDetail, '答题详情', 10, () => import('@exam/result/AnswerDetailView.vue')),
  examRoute('/test-record', RouteName.TestRecord, '测试记录', undefined, () => import('@exam/records/TestRecordView.vue')),
  {
    // Invitation links point here; the code goes with the learner to registration.
    path: '/register',
    redirect: (to) => ({ path: '/login', query: typeof to.query.code === 'string' ? { invite: to.query.code } : {} }),
  },
  {
    // The host opens the app at /index.html; that is the start page, not an
    // unknown address.
    path: '/index.html',
    redirect: '/',
  },
  {
    path: '/:pathMatch(.*)*',
    name: RouteName.NotFound,
    component: () => import('@core/views/NotFound.vue'),
    meta: { title: '页面未找到' },
  },
]
