// Every server address and key the UI needs, read once from the build's
// environment. The defaults point at the local kestrix-server so a plain
// `npm run dev` or an unconfigured build works against it.

const LOCAL_SERVER = 'http://127.0.0.1:18080'

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim()
  return trimmed ? trimmed : fallback
}

function withoutTrailingSlash(address: string): string {
  return address.replace(/\/+$/, '')
}

export function isAbsoluteHttpAddress(address: string): boolean {
  return /^https?:\/\//i.test(address)
}

const env = import.meta.env

/** Root of the API server, without "/pcapi"; callers append "/pcapi/…" paths to it. */
export const apiHostRoot = withoutTrailingSlash(setting(env.VITE_API_HOST_ROOT, LOCAL_SERVER))

/**
 * Base of relative endpoint paths. May be relative ("/pcapi") when the UI is
 * served by the API server itself; the host-proxied transport then uses
 * `apiBaseAbsolute`, because the host cannot resolve a relative address.
 */
export const apiBase = withoutTrailingSlash(
  env.VITE_API_BASE === undefined ? `${LOCAL_SERVER}/pcapi` : env.VITE_API_BASE.trim(),
)

export const apiBaseAbsolute = isAbsoluteHttpAddress(apiBase)
  ? apiBase
  : `${apiHostRoot}${apiBase === '' ? '/pcapi' : apiBase}`

/** Public domain of uploaded recordings and of the exam screens' media. */
export const mediaHost = withoutTrailingSlash(setting(env.VITE_MEDIA_HOST, LOCAL_SERVER))

/** Default base of the media URL normaliser. */
export const mediaHost2 = withoutTrailingSlash(setting(env.VITE_MEDIA_HOST_2, LOCAL_SERVER))

/**
 * Speech-evaluation service: scheme, host and port. The engine asks for tokens over
 * this scheme and streams over its socket counterpart (https → wss, http → ws), so the
 * local profile runs without TLS.
 */
export const speechServiceAddress = withoutTrailingSlash(setting(env.VITE_SPEECH_HOST, LOCAL_SERVER))

/** The application the speech service knows this client as; vite.config.ts fills both in. */
export const speechAppId = setting(env.VITE_SPEECH_APP_ID, '')
export const speechAppSecret = setting(env.VITE_SPEECH_APP_SECRET, '')

/** Where answers are uploaded after they are saved; an empty bucket switches uploading off. */
export interface UploadConfig {
  accessKey: string
  secretKey: string
  bucket: string
  /** Form-upload endpoint of the bucket's region. */
  uploadHost: string
  /** First segment of every object key. */
  keyPrefix: string
  /** Public address of uploaded objects. */
  domain: string
}

const cloudBucket = (env.VITE_CLOUD_BUCKET ?? '').trim()

export const uploadConfig: Readonly<UploadConfig> = Object.freeze({
  accessKey: setting(env.VITE_CLOUD_ACCESS_KEY, ''),
  secretKey: setting(env.VITE_CLOUD_SECRET_KEY, ''),
  bucket: cloudBucket,
  uploadHost: withoutTrailingSlash(setting(env.VITE_CLOUD_UPLOAD_HOST, `${LOCAL_SERVER}/cloud/upload`)),
  keyPrefix: 'kestrix',
  // The local storage serves a bucket's objects below /media/cloud/<bucket>/ on the media host.
  domain: withoutTrailingSlash(setting(env.VITE_CLOUD_DOMAIN, `${mediaHost}/media/cloud/${cloudBucket}`)),
})

/** The account an upload command carries: the host keeps none, the page passes it every time. */
export function uploadAccount(upload: Readonly<UploadConfig>) {
  const { accessKey, secretKey, bucket, uploadHost, keyPrefix } = upload
  return { accessKey, secretKey, bucket, uploadHost, keyPrefix }
}

/** Six ASCII letters that tell the server which dealer this client belongs to. */
export const dealerCode = setting(env.VITE_DEALER_CODE, 'QcKtRz')
if (!/^[A-Za-z]{6}$/.test(dealerCode)) {
  // A wrong code only shows up as refused requests on the server; say it early.
  console.warn(`[config] 经销商代码应为 6 个英文字母，当前为 "${dealerCode}"`)
}

/**
 * Version of this build: the top-level CMake project's, which vite.config.ts
 * reads. Screens show it until the host reports its own.
 */
export const buildVersion = env.VITE_APP_VERSION ?? ''

/** Named in the CSP toast so support knows where connect-src is set. */
export const hostConfigFile = setting(env.VITE_HOST_CONFIG_FILE, 'host/shell/app_config.cpp')

export const DEFAULT_TIMEOUT_MS = 30000
export const SLOW_CALL_MS = 3000

export interface PlatformInfo {
  /** 2 on macOS, 1 otherwise (the Windows build). */
  number: 1 | 2
  name: 'MacOS' | 'Windows'
}

export function detectPlatform(userAgent: string | undefined | null): PlatformInfo {
  const mac = typeof userAgent === 'string' && /Macintosh|Mac OS X/i.test(userAgent)
  return mac ? { number: 2, name: 'MacOS' } : { number: 1, name: 'Windows' }
}

function currentUserAgent(): string | undefined {
  try {
    return typeof navigator === 'undefined' ? undefined : navigator.userAgent
  } catch {
    return undefined
  }
}

/** Computed once at load; the server receives it with every request. */
export const platform: PlatformInfo = detectPlatform(currentUserAgent())
