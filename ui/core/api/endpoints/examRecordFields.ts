import type { NumberLike, RecordEntry, RecordListData } from './examTypes'

// How the record list's entries are read wherever they are shown.

/** The record's id: `id`, else `record_id` (a server may send only that); '' for neither. */
export function recordEntryId(entry: RecordEntry): NumberLike | '' {
  return entry.id ?? entry.record_id ?? ''
}

/** The list's total, as a number or numeric text; `counted` when it is absent or not a number. */
export function listedTotal(data: RecordListData, counted: number): number {
  const { test_total: total } = data
  if (total === undefined || total === null || (typeof total === 'string' && total.trim() === '')) return counted
  const number = Number(total)
  return Number.isFinite(number) ? number : counted
}
