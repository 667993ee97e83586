import { createApp } from 'vue'
import { createPinia } from 'pinia'
import ElementPlus from 'element-plus'
import zhCn from 'element-plus/es/locale/lang/zh-cn'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import '@assets/theme.css'
import App from './App.vue'
import { installInputBlocks } from './inputBlocks'
import { logger, startLogger } from './logger'
import { createAppRouter } from '@core/router'
import { initTheme } from './theme'

// The order matters: the theme is applied before anything is drawn, and the
// logger starts before the first screen can fail.

initTheme()

const pinia = createPinia()
const app = createApp(App)

installInputBlocks()

app.use(ElementPlus, { locale: zhCn })
app.use(pinia)
app.use(createAppRouter())

startLogger()

window.addEventListener('online', () => logger.info('网络已恢复在线', 'net'))
window.addEventListener('offline', () => logger.warn('网络已断开', 'net'))

app.mount('#app')
