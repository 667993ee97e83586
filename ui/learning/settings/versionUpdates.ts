// The version tab's rules: which package a platform downloads, and the order
// of the release history.
import type { VersionData } from '@core/api/endpoints/examTypes'
import type { VersionHistoryEntry } from '@core/api/endpoints/learningTypes'

const PACKAGE_KEYS: Record<number, readonly string[]> = {
  1: ['full_exe', 'full_msi', 'simple_exe', 'simple_msi'],
  2: ['full_dmg', 'full_exe', 'simple_exe'],
  3: ['apk'],
  4: ['ipa'],
}

/** The first package of the platform's preference present, else the first of any; null with none. */
export function choosePackage(versionData: VersionData | null | undefined, platform: number): string | null {
  const packages = versionData?.packages
  if (!packages || typeof packages !== 'object') return null
  for (const key of PACKAGE_KEYS[platform] ?? []) {
    const address = packages[key]
    if (typeof address === 'string' && address) return address
  }
  const first = Object.values(packages)[0]
  return typeof first === 'string' && first ? first : null
}

/** Whether the server offers a version other than the running one. */
export function offersUpdate(versionData: VersionData | null | undefined, currentVersion: string): boolean {
  const offered = versionData?.new_version
  return typeof offered === 'string' && offered !== '' && offered !== currentVersion
}

/** Newest release first, by id as a number. */
export function sortHistory(list: readonly VersionHistoryEntry[]): VersionHistoryEntry[] {
  return [...list].sort((a, b) => Number(b.id) - Number(a.id))
}
