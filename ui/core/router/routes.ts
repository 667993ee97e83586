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

// Screens are loaded on first visit. Routes are added here as their screens
// are built; an address without a route ends on NotFound.
export const routes: RouteRecordRaw[] = [
  {
    path: '/login',
    name: RouteName.Login,
    component: () => import('@learning/login/LoginView.vue'),
    meta: { title: '登录/注册' },
  },
  {
    // The signed-in shell will own this route; until then its children are
    // shown without one.
    path: '/',
    name: RouteName.LayoutRoot,
    redirect: '/index',
    children: [
      {
        path: 'index',
        name: RouteName.Home,
        component: () => import('@learning/home/HomeView.vue'),
        meta: { title: '真实考场' },
      },
      {
        path: 'about',
        name: RouteName.About,
        redirect: { path: '/setting', query: { tab: 'about' } },
      },
    ],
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
