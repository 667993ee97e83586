/// <reference types="vite/client" />

// Build-time settings; every one is optional and falls back to the local
// kestrix-server (see config.ts).
interface ImportMetaEnv {
  readonly VITE_API_BASE?: string
  readonly VITE_API_HOST_ROOT?: string
  readonly VITE_MEDIA_HOST?: string
  readonly VITE_MEDIA_HOST_2?: string
  readonly VITE_DEALER_CODE?: string
  readonly VITE_APP_VERSION?: string
  readonly VITE_HOST_CONFIG_FILE?: string
  readonly VITE_SPEECH_HOST?: string
  readonly VITE_SPEECH_APP_ID?: string
  readonly VITE_SPEECH_APP_SECRET?: string
  readonly VITE_CLOUD_ACCESS_KEY?: string
  readonly VITE_CLOUD_SECRET_KEY?: string
  /** Empty switches uploading off. */
  readonly VITE_CLOUD_BUCKET?: string
  readonly VITE_CLOUD_UPLOAD_HOST?: string
  readonly VITE_CLOUD_DOMAIN?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}
