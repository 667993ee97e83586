import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { PaperDetails } from '@core/api/endpoints/examTypes'
import { buildExamData, itemLimits, mergeExamResults, readExamData, readExamResults, saveExamData } from '../examRecords'

beforeEach(() => localStorage.clear())

const ni = { text: '你', pinyin: 'nǐ', confidence_level: 1 }
const hao = { text: '好', pinyin: 'hǎo' }

const details: PaperDetails['details'] = {
  monosyllable: { id: 11, words: [[ni, hao], [{ text: '山' }], []], audio_min_mock: 20, audio_max_mock: 0 },
  polysyllabic: { id: '12', words: [[ni, hao]] },
  reading: {
    id: 13,
    words: [[hao], [ni]],
    audio_min_mock: 45,
    standard_audio: '/media/reading.mp3',
    paper_result: '你好。',
  },
  proposition: {
    words: [],
    paper_proposition: [{ id: 3, title: '我的家乡', special_reminder: '注意' }, { id: 4, title: '我的朋友' }],
  },
  monosyllable_audio: '/m.mp3',
  reading_title: '三、朗读短文',
}

describe('examData', () => {
  it('is built from the paper details', () => {
    const data = buildExamData(details, { id: 42 })
    expect(data.monosyllable).toEqual([
      { text: '你', pinyin: 'nǐ', confidence_level: 1 },
      { text: '山', pinyin: '', confidence_level: 0 },
      { text: '', pinyin: '', confidence_level: 0 },
    ])
    expect(data.polysyllabic).toEqual([[ni, { ...hao, confidence_level: 0 }]])
    expect(data.reading).toHaveLength(2)
    expect(data.propositionTitles).toEqual([
      { id: 3, title: '我的家乡', special_reminder: '注意' },
      { id: 4, title: '我的朋友', special_reminder: '' },
    ])
    expect(data).toMatchObject({
      monosyllable_audio: '/m.mp3',
      polysyllabic_audio: '',
      reading_audio: '/media/reading.mp3',
      reading_title: '三、朗读短文',
      monosyllable_title: '',
      monosyllable_min: 20,
      monosyllable_max: 0,
      reading_min: 45,
      proposition_max: 0,
      monosyllable_id: '11',
      polysyllabic_id: '12',
      proposition_id: '',
      reading_paper_result: '你好。',
      paper_id: '42',
      fast: '2',
    })
  })

  it('keeps the paper kind, and survives a details answer without sections', () => {
    const data = buildExamData(undefined, { id: '7', fast: 3 })
    expect(data.fast).toBe('3')
    expect(data.monosyllable).toEqual([])
    expect(data.propositionTitles).toEqual([])
    expect(data.reading_min).toBe(0)
  })

  it.each([
    { name: 'item 3 with a paper minimum of 45', item: 'reading', fields: { reading_min: 45 }, want: { minSeconds: 45, maxSeconds: 240 } },
    { name: 'item 1 with zeros', item: 'monosyllable', fields: { monosyllable_min: 0, monosyllable_max: 0 }, want: { minSeconds: 30, maxSeconds: 210 } },
    { name: 'item 2 with a paper maximum', item: 'polysyllabic', fields: { polysyllabic_max: 100 }, want: { minSeconds: 30, maxSeconds: 100 } },
    { name: 'item 4 with nothing stored', item: 'proposition', fields: null, want: { minSeconds: 60, maxSeconds: 180 } },
    { name: 'a negative value', item: 'proposition', fields: { proposition_min: -5 }, want: { minSeconds: 60, maxSeconds: 180 } },
  ] as const)('limits of $name', ({ item, fields, want }) => {
    expect(itemLimits(fields, item)).toEqual(want)
  })

  it('round-trips through local storage; unreadable text counts as none', () => {
    const data = buildExamData(details, { id: 42 })
    saveExamData(data)
    expect(readExamData()).toEqual(data)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem('examData', '{broken')
    expect(readExamData()).toBeNull()
  })
})

describe('examResults', () => {
  it('keeps earlier fields when more are added', () => {
    mergeExamResults({ selectedTopic: '我的家乡', selectedTopicIndex: 0 })
    mergeExamResults({ record_id: 99 })
    expect(readExamResults()).toEqual({ selectedTopic: '我的家乡', selectedTopicIndex: 0, record_id: 99 })
  })

  it.each(['[1,2]', 'null', 'not json'])('starts afresh over a stored %s', (stored) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem('examResults', stored)
    mergeExamResults({ record_id: 5 })
    expect(readExamResults()).toEqual({ record_id: 5 })
  })
})
