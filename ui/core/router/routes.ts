import type { RouteRecordRaw } from 'vue-router'
import { RouteName } from './routeNames'

declare module 'vue-router' {
  interface RouteMeta {
    /** Shown in the window title. */
    title?: string
    /** Step of the simulated exam, on the exam routes. */
    step?: number
  }
}

// Screens are loaded on first visit. A screen that is not built yet shows a
// placeholder at its address (inside the main layout, or full-window for the
// exam's screens) until it lands.
const pending = () => import('@components/PendingScreen.vue')

/** A screen of the main layout that is still to come. */
function pendingChild(path: string, name: RouteName, title: string): RouteRecordRaw {
  return { path, name, component: pending, meta: { title } }
}

/** An exam screen (full window, no main layout) that is still to come. */
function pendingExam(path: string, name: RouteName, title: string, step?: number): RouteRecordRaw {
  return {
    path,
    name,
    component: pending,
    props: { fullWindow: true },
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
      pendingChild('daily', RouteName.Daily, '每日训练'),
      {
        path: 'real-exam',
        name: RouteName.RealExam,
        component: () => import('@exam/RealExamView.vue'),
        meta: { title: '真实考场' },
      },
      pendingChild('practice', RouteName.Practice, '练习中心'),
      pendingChild('special-practice', RouteName.SpecialPractice, '专项练习'),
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
  pendingExam('/test/exam-login', RouteName.ExamLogin, '考生登录', 1),
  pendingExam('/verify', RouteName.Verify, '身份验证', 2),
  pendingExam('/check-info', RouteName.CheckInfo, '信息校对', 3),
  pendingExam('/test-voice', RouteName.TestVoice, '准备试音', 4),
  pendingExam('/test-audition', RouteName.TestAudition, '试音', 4),
  pendingExam('/single-syllable', RouteName.SingleSyllable, '读单音节字词', 5),
  pendingExam('/multi-syllable', RouteName.MultiSyllable, '读多音节字词', 6),
  pendingExam('/read-essay', RouteName.ReadEssay, '朗读短文', 7),
  pendingExam('/topic-speaking', RouteName.TopicSpeaking, '命题说话', 8),
  pendingExam('/result', RouteName.Result, '测试结果', 9),
  pendingExam('/answer-detail', RouteName.AnswerDetail, '答题详情', 10),
  pendingExam('/test-record', RouteName.TestRecord, '测试记录'),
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
