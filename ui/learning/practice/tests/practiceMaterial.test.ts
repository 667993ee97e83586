import { describe, expect, it } from 'vitest'
import type { FallibleEntry } from '@core/api/endpoints/learningTypes'
import { countLevels, type ReadingWord } from '@components/reading/readingCharacters'
import {
  applyLevels,
  characterDetails,
  contentToWords,
  demonstrationPicture,
  errorBookGroups,
  evaluationTestType,
  gridColumns,
  groupBarText,
  groupText,
  isArticleMode,
  joinedWordIds,
  paperTestType,
  resultLine,
  serverRefText,
  shownWords,
  type Selections,
  type TabKey,
} from '../practiceMaterial'

const word = (text: string, pinyin: string[] = []): ReadingWord =>
  [...text].map((t, i) => ({ text: t, pinyin: pinyin[i] ?? '' }))
const levels = (words: ReadingWord[]) => words.map((w) => w.map((c) => c.confidence_level ?? 0).join('')).join(' ')
const defaults: Selections = { syllableKind: 1, followType: 1, readingType: 1, category: 1 }

describe('applying the levels of an evaluation', () => {
  it('gives results in reading order, and a shorter list leaves the last characters missed', () => {
    const group = [word('八'), word('宝贝'), word('本')]
    const applied = applyLevels(group, [[{ text: '八', confidence_level: 1 }], [{ text: '宝', confidence_level: 2 }, { text: '贝', confidence_level: 3 }]], {
      tab: 'tone',
      category: 1,
      wordIds: [],
    })
    expect(levels(applied)).toBe('1 23 0')
    expect(applied[2]![0]).toEqual({ text: '本', pinyin: '' })
  })

  it('matches error-book characters by entry id, whatever order the server answers in', () => {
    const group = [word('资'), word('四'), word('字')]
    const results = [
      [{ id: 30, text: '字', confidence_level: 1 as const }],
      [{ id: 10, text: '资', confidence_level: 3 as const }],
      [{ id: 20, text: '四', confidence_level: 2 as const }],
    ]
    expect(levels(applyLevels(group, results, { tab: 'error', category: 1, wordIds: ['10', '20', '30'] }))).toBe('3 2 1')
    // Without ids in the answer the order decides.
    const plain = results.map(([r]) => [{ ...r!, id: undefined }])
    expect(levels(applyLevels(group, plain, { tab: 'error', category: 1, wordIds: ['10', '20', '30'] }))).toBe('1 3 2')
  })

  it('matches error-book words by their text, each taking its own result of that text', () => {
    const group = [word('桌子'), word('我们'), word('桌子'), word('石头')]
    const results = [
      [{ text: '我', confidence_level: 1 as const }, { text: '们', confidence_level: 1 as const }],
      [{ text: '桌', confidence_level: 3 as const }, { text: '子', confidence_level: 1 as const }],
      [{ text: '桌', confidence_level: 2 as const }, { text: '子', confidence_level: 2 as const }],
      [{ text: '石', confidence_level: 1 as const }],
    ]
    // 石头 has no result of its own length: it stays unread.
    expect(levels(applyLevels(group, results, { tab: 'error', category: 2, wordIds: [] }))).toBe('31 11 22 00')
  })

  it('passes over punctuation in running text, which the evaluation does not read', () => {
    const line = [word('床前，明月。')]
    const applied = applyLevels(line, [[1, 1, 3, 2].map((level) => ({ text: '', confidence_level: level as 1 | 2 | 3 }))], {
      tab: 'read',
      category: 1,
      wordIds: [],
    })
    expect(levels(applied)).toBe('110320')
    expect(countLevels(applied.flat())).toEqual({ right: 2, inaccurate: 1, wrong: 1, missed: 0, total: 4 })
  })

  it('replaces the levels of an earlier reading', () => {
    const earlier = applyLevels([word('好')], [{ text: '好', confidence_level: 3 }], { tab: 'follow', category: 1, wordIds: [] })
    expect(levels(applyLevels(earlier, [], { tab: 'follow', category: 1, wordIds: [] }))).toBe('0')
  })
})

describe('server content', () => {
  it('becomes words: lists of characters, single characters, and nothing else', () => {
    const words = contentToWords([
      [{ text: '宝', pinyin: 'bǎo' }, { text: '贝' }, 'noise', { pinyin: 'x' }],
      { text: 8, pinyin: null },
      [{ nope: 1 }],
      'text',
      null,
    ])
    expect(words).toEqual([
      [
        { text: '宝', pinyin: 'bǎo' },
        { text: '贝', pinyin: '' },
      ],
      [{ text: '8', pinyin: '' }],
    ])
    expect(contentToWords({ text: '好' })).toEqual([])
  })

  it('gives the server the characters joined and a reference text only for words of several characters', () => {
    const words = [word('桌子', ['zhuō', 'zi']), word('老师们', ['lǎo', 'shī', 'men'])]
    expect(groupText(words)).toBe('桌子老师们')
    expect(serverRefText(words)).toBe('桌(zhuo1)子(zi0) 老(lao3)师(shi0)们(men0)')
    expect(serverRefText([...words, word('好', ['hǎo'])])).toBe('')
    expect(serverRefText([])).toBe('')
  })

  it('judges a group of single characters one syllable at a time, each with its own reading', () => {
    const contrast = [word('南', ['nán']), word('蓝', ['lán']), word('你', ['nǐ']), word('李', ['lǐ'])]
    expect(serverRefText(contrast)).toBe('南(nan2) 蓝(lan2) 你(ni3) 李(li3)')
  })
})

describe('the error book', () => {
  const entry = (id: number, text: string, title = '', audio = ''): FallibleEntry => ({
    word_id: id,
    word: [...text].map((t) => ({ text: t, pinyin: '', confidence_level: 3 as const })),
    testing_title: title,
    mine_audio: audio,
  })

  it('cuts 45 characters into groups of 20, 20 and 5, keeping the stored levels', () => {
    const entries = Array.from({ length: 45 }, (_, i) => entry(i + 1, '字'))
    const groups = errorBookGroups(entries, 1)
    expect(groups.map((g) => g.words.length)).toEqual([20, 20, 5])
    expect(groups[2]!.wordIds).toEqual(['41', '42', '43', '44', '45'])
    expect(joinedWordIds(groups[2])).toBe('41,42,43,44,45')
    expect(groups[0]!.words[0]![0]!.confidence_level).toBe(3)
  })

  it('makes every reading its own group, with its recording and where it came from', () => {
    const groups = errorBookGroups(
      [entry(1, '床前明月光', '模拟考试一', 'http://h/a.wav'), entry(2, '疑是地上霜', '', '')],
      3,
    )
    expect(groups).toHaveLength(2)
    expect(groups[0]).toMatchObject({ source: '模拟考试一', mineAudio: 'http://h/a.wav' })
    expect(groups[1]).toMatchObject({ source: '', mineAudio: '' })
    expect(groupBarText(1, groups.length, '条')).toBe('第 2 / 2 条')
  })

  it.each([
    [['', '  '], ''],
    [['模拟一', '模拟一'], '模拟一'],
    [['模拟一', '', '模拟二', '模拟三'], '模拟一 等'],
  ])('labels the source of %j as "%s"', (titles, label) => {
    const groups = errorBookGroups(titles.map((title, i) => entry(i + 1, '字', title)), 1)
    expect(groups[0]!.source).toBe(label)
  })

  const stored = (id: number, characters: [string, string][]): FallibleEntry => ({
    word_id: id,
    word: characters.map(([text, pinyin]) => ({ text, pinyin, confidence_level: 3 as const })),
  })
  it.each([
    ['characters stored numbered', 1, [stored(1, [['批', 'pi1']]), stored(2, [['关', 'guan1']])], false, 'pī guān'],
    ['a word stored numbered', 2, [stored(3, [['关', 'guan1'], ['闭', 'bi4']])], false, 'guān|bì'],
    ['an erhua word as evaluated', 2, [stored(5, [['一', 'yi2'], ['块', 'kuai4'], ['儿', 'er:1']])], false, 'yí|kuàir|'],
    ['a reading whose 儿 was scored on its own', 3, [stored(6, [['玩', 'wan2'], ['会', 'hui4'], ['儿', 'er2']])], true, 'wán|huì|ér'],
    ['a reading stored numbered', 3, [stored(4, [['玩', 'wan2'], ['会', 'hui4']])], true, 'wán|huì'],
  ] as const)('shows %s with tone marks, as scored', (_, category, entries, article, pinyin) => {
    const [group] = errorBookGroups([...entries], category)
    const shown = shownWords(group!.words, article)
    expect(shown.map((w) => w.map((c) => c.pinyin).join('|')).join(' ')).toBe(pinyin)
    expect(shown.flat().map((c) => c.confidence_level)).toEqual(group!.words.flat().map((c) => c.confidence_level))
  })

  it('leaves out entries without an id when joining them', () => {
    const groups = errorBookGroups([entry(5, '字'), { ...entry(0, '词'), word_id: '' }], 1)
    expect(joinedWordIds(groups[0])).toBe('5')
  })
})

describe('tabs', () => {
  const cases: { tab: TabKey; change?: Partial<Selections>; paper: number | null; evaluation: number; article: boolean; columns: number }[] = [
    { tab: 'tone', paper: null, evaluation: 1, article: false, columns: 6 },
    { tab: 'tone', change: { syllableKind: 2 }, paper: null, evaluation: 2, article: false, columns: 3 },
    { tab: 'contrast', paper: 5, evaluation: 5, article: false, columns: 2 },
    { tab: 'follow', paper: 1, evaluation: 1, article: false, columns: 5 },
    { tab: 'follow', change: { followType: 2 }, paper: 2, evaluation: 2, article: false, columns: 3 },
    { tab: 'follow', change: { followType: 6 }, paper: 6, evaluation: 6, article: false, columns: 5 },
    { tab: 'read', paper: 3, evaluation: 3, article: true, columns: 5 },
    { tab: 'speak', paper: 4, evaluation: 4, article: true, columns: 5 },
    { tab: 'error', paper: 1, evaluation: 1, article: false, columns: 7 },
    { tab: 'error', change: { category: 2 }, paper: 2, evaluation: 2, article: false, columns: 5 },
    { tab: 'error', change: { category: 3 }, paper: 3, evaluation: 3, article: true, columns: 5 },
  ]
  it.each(cases)('$tab $change: papers of type $paper, evaluated as $evaluation', ({ tab, change, paper, evaluation, article, columns }) => {
    const selections = { ...defaults, ...change }
    expect(paperTestType(tab, selections)).toBe(paper)
    expect(evaluationTestType(tab, selections)).toBe(evaluation)
    expect(isArticleMode(tab, selections)).toBe(article)
    expect(gridColumns(tab, selections)).toBe(columns)
  })
})

describe('what the screen shows', () => {
  it('counts the groups and the result line', () => {
    expect(groupBarText(0, 3, '组')).toBe('第 1 / 3 组')
    expect(resultLine({ right: 7, wrong: 1, inaccurate: 1, missed: 1, total: 10 })).toBe(
      '本次读对 7 / 10 字，读错 1 字，读不准 1 字，漏读 1 字',
    )
    expect(resultLine({ right: 8, wrong: 0, inaccurate: 2, missed: 0, total: 10 })).toBe('本次读对 8 / 10 字，读错 0 字，读不准 2 字')
  })

  it('describes a clicked character by the parts the evaluation gave', () => {
    expect(
      characterDetails({ text: '八', pinyin: 'bā', particulars: { consonant: 'b', consonant_value: 86, vowel: 'a', tone: 1 } }),
    ).toEqual(['八 bā', '声母：b（86），韵母：a（-），声调：1'])
    expect(characterDetails({ text: '八', pinyin: 'bā' })).toBeNull()
  })

  it.each([
    [{ thumbnail: '  ', skill_image: ' http://https://cdn.example/b.png ' }, 'https://cdn.example/b.png'],
    [{ skill_thumbnail: 'https://cdn.example/a.png', image: 'x' }, 'https://cdn.example/a.png'],
    [{}, ''],
  ])('takes the demonstration picture from %j', (details, address) => {
    expect(demonstrationPicture(details)).toBe(address)
  })
})
