import { createApp } from 'vue'
import App from './App.vue'
import '../assets/theme.css'

createApp(App).mount('#app')
