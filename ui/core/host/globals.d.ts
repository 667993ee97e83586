// Objects the desktop host injects into every page before our scripts run.
// Each one is optional: the same bundle also runs in a plain browser during
// development, where none of them exist.

/** The host's private channel; the only one the UI calls commands through. */
export interface KestrixInternals {
  /**
   * Runs a host command. Resolves with the command's result, already parsed
   * from JSON; rejects with the host's error message as a bare string.
   */
  invoke(cmd: string, args: Record<string, unknown>, options?: Record<string, unknown>): Promise<unknown>
  /** Listeners for the self-updater's download events; the host names them by the id. */
  registerUpdaterListener?(listener: (event: unknown) => void): number
  unregisterUpdaterListener?(id: number): void
}

declare global {
  interface Window {
    __KESTRIX_INTERNALS__?: KestrixInternals
    /** Public global for scripts outside the UI; its members are the host's business. */
    __KESTRIX__?: object
    /** Global left by older hosts that spoke a different IPC; only its presence matters. */
    __KESTRIX_IPC__?: object
  }
}
