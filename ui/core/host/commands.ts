// Every command the desktop host registers, with the arguments it decodes
// and the JSON it answers, so that a wrong name, a missing argument or a
// misread answer fails the type check instead of the learner's session.
// The host's side: host/shell/host_commands.cpp and the plug-ins in
// host/shell/plugins/ (registered in host/shell/app.cpp).

/** For commands that read no arguments. */
type NoArgs = Record<string, never>

export type LogLevel = 'DEBUG' | 'INFO' | 'WARN' | 'ERROR'

/** Where `save_recording` put the file. */
export interface SavedRecording {
  filePath: string
  directoryPath: string
  bytes: number
}

/** The bucket and key pair an upload goes to; the host keeps none of them. */
export interface CloudUploadArgs {
  accessKey: string
  secretKey: string
  /** The upload token's scope. */
  bucket: string
  /** Form-upload endpoint; the host's default when absent or null. */
  uploadHost?: string | null
  /** First segment of every object key; none when absent or null. */
  keyPrefix?: string | null
}

export interface UploadSingleFileResult {
  localPath: string
  /** The object key, public at the media host under this path. */
  remoteKey: string
  size: number
  hash: string | null
  uploadHost: string
}

export interface UploadedFileResult {
  localPath: string
  remoteKey: string
  size: number
  hash: string | null
}

export interface UploadFolderResult {
  directoryPath: string
  uploadHost: string
  uploadedCount: number
  uploadedFiles: UploadedFileResult[]
}

/** `upload_unsent_recordings_to_qiniu`: what one sweep of unsent recordings sent. */
export interface UnsentRecordingsResult {
  /** Another sweep was under way, so this one sent nothing. */
  alreadyRunning: boolean
  uploadHost: string
  uploadedCount: number
  uploadedFiles: UploadedFileResult[]
}

/** The answer recordings kept on this computer. */
export interface RecordingsSummary {
  count: number
  bytes: number
  /** Not yet uploaded. */
  unsentCount: number
}

export interface ClearedRecordings {
  removedCount: number
  removedBytes: number
}

export interface ProxyRequestArgs {
  url: string
  /** Any letter case. */
  method: string
  headers?: Record<string, string>
  body?: string | null
  /** For the whole exchange; 30 when absent. */
  timeoutSecs?: number
}

/** A completed exchange, whatever its status; no answer at all rejects instead. */
export interface ProxyAnswer {
  status: number
  body: string
  headers?: Record<string, string>
  ok?: boolean
}

/** The update the configured manifest offers. */
export interface OfferedUpdate {
  version: string
  currentVersion?: string
  date?: string | null
  body?: string
  /** Set to false by a shell that answers "no update" with an object instead of null. */
  available?: boolean
  /** Resource id of the offered update, for shells that keep it under one. */
  rid?: number
}

export interface UpdaterInstallArgs {
  /** Resource id from the check, where the shell gave one. */
  rid?: number
  /** Id of a listener registered with `registerUpdaterListener`, for download events. */
  onEvent?: number
}

/** `get_system_info`: the computer the app runs on; facts that cannot be read are "未知" or "". */
export interface SystemInfo {
  os: string
  osVersion: string
  /** "笔记本", "台式机" or "未知". */
  computerType: string
  architecture: string
  hostname: string
  /** "WiFi", "有线 (interface)" or "未知". */
  networkType: string
  windowsEdition: string | null
}

/** `check_network`: one TCP connect to the configured address. */
export interface NetworkCheck {
  connected: boolean
  /** Whole milliseconds; null when not connected. */
  latency: number | null
  error: string | null
}

/** The device commands' answer; the outcome is inside it, never a rejection. */
export interface CommandResult {
  success: boolean
  /** The list commands: a JSON text of the entries. The "set" commands: the id they were given. */
  data: string | null
  message: string | null
}

/** An entry of the device lists (JSON inside `CommandResult.data`). */
export interface DeviceEntry {
  deviceId: string
  label: string
  kind: 'audioinput' | 'audiooutput' | 'videoinput'
  isDefault?: boolean
  channels?: number
  sampleRates?: number[]
}

interface Command<Args, Result> {
  args: Args
  result: Result
}

export interface HostCommands {
  greet: Command<{ name: string }, string>
  get_app_version: Command<NoArgs, string>

  write_client_log: Command<{ level: LogLevel; module?: string; message: string }, null>
  /** The end of today's log file, starting at a line's beginning. */
  read_today_log: Command<{ maxBytes?: number }, string>
  /** Answers how many files it removed. */
  cleanup_logs: Command<{ keepDays?: number }, number>
  open_log_dir: Command<NoArgs, null>
  get_log_dir: Command<NoArgs, string>

  /** `data` is the file's bytes, each 0–255. */
  get_system_info: Command<NoArgs, SystemInfo>
  check_network: Command<NoArgs, NetworkCheck>
  get_audio_devices: Command<NoArgs, CommandResult>
  get_video_devices: Command<NoArgs, CommandResult>
  /** Opens the system's sound settings; the id is echoed in `data`. */
  set_audio_input_device: Command<{ deviceId: string }, CommandResult>
  set_audio_output_device: Command<{ deviceId: string }, CommandResult>

  /** `data`: the file's bytes; a typed array crosses the bridge as raw bytes. */
  save_recording: Command<{ fileName: string; data: number[] | Uint8Array; recordingType: string }, SavedRecording>
  proxy_http_request: Command<ProxyRequestArgs, ProxyAnswer>
  upload_single_file_to_qiniu: Command<{ filePath: string } & CloudUploadArgs, UploadSingleFileResult>
  /** Every file below the folder, one after another; the first failure fails the whole call. */
  upload_recording_folder_to_qiniu: Command<{ localDirectory: string } & CloudUploadArgs, UploadFolderResult>
  /**
   * Every saved recording whose upload has not yet succeeded, oldest first, leaving those of the
   * last minute to the page; the first failure of the service rejects, the rest wait.
   */
  upload_unsent_recordings_to_qiniu: Command<CloudUploadArgs, UnsentRecordingsResult>
  get_recordings_summary: Command<NoArgs, RecordingsSummary>
  /** Removes every kept recording, unsent ones included. */
  clear_recordings: Command<NoArgs, ClearedRecordings>

  'plugin:opener|open_url': Command<{ url: string }, null>
  'plugin:opener|reveal_item_in_dir': Command<{ path: string }, null>
  'plugin:process|exit': Command<{ code?: number }, null>
  'plugin:process|restart': Command<NoArgs, null>
  'plugin:updater|check': Command<NoArgs, OfferedUpdate | null>
  'plugin:updater|download': Command<UpdaterInstallArgs, null>
  'plugin:updater|install': Command<NoArgs, null>
  'plugin:updater|download_and_install': Command<UpdaterInstallArgs, null>
}

export type HostCommandName = keyof HostCommands
export type HostCommandArgs<K extends HostCommandName> = HostCommands[K]['args']
export type HostCommandResult<K extends HostCommandName> = HostCommands[K]['result']

/** The argument list after the name: optional exactly when every argument is. */
export type HostCommandArgList<K extends HostCommandName> =
  Record<string, never> extends HostCommandArgs<K> ? [args?: HostCommandArgs<K>] : [args: HostCommandArgs<K>]
