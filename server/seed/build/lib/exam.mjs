// Simulated-exam papers in the shape the exam reads as `data.details` of the paper details.
import { annotate, readingsOf } from './pinyin.mjs';
import { checkSingles, checkWords, checkText, syllableCount, hanCount } from './check.mjs';

const HEADINGS = {
  monosyllable_title: '一、读单音节字词(100个音节，共10分，限时3.5分钟)',
  polysyllabic_title: '二、读多音节词语(100个音节，共20分，限时2.5分钟)',
  reading_title: '三、朗读短文(400个音节，共30分，限时4分钟)',
  proposition_title: '四、命题说话(请任选一个命题，共40分，限时3分钟)',
};

// Single-syllable items are read in isolation, so a character with two readings is ambiguous.
// These were checked by hand: their other reading is archaic, a surname or a rare dialect form,
// and the test reads them as given here.
export const CHECKED_SINGLES = {
  蹲: 'dūn', 刷: 'shuā', 洒: 'sǎ', 雅: 'yǎ', 戏: 'xì', 女: 'nǚ', 棍: 'gùn', 夸: 'kuā', 追: 'zhuī',
  孙: 'sūn', 休: 'xiū', 跑: 'pǎo', 顿: 'dùn', 能: 'néng', 裂: 'liè', 广: 'guǎng', 家: 'jiā',
  趣: 'qù', 赚: 'zhuàn', 约: 'yuē', 拆: 'chāi', 苏: 'sū', 知: 'zhī', 风: 'fēng', 服: 'fú', 读: 'dú',
  头: 'tóu', 跳: 'tiào', 绿: 'lǜ', 钢: 'gāng', 红: 'hóng', 坏: 'huài', 句: 'jù', 许: 'xǔ', 洗: 'xǐ',
  沙: 'shā', 衣: 'yī', 体: 'tǐ', 乌: 'wū', 雨: 'yǔ', 内: 'nèi', 被: 'bèi', 猫: 'māo', 南: 'nán',
  亲: 'qīn', 同: 'tóng', 吵: 'chǎo', 拉: 'lā', 可: 'kě',
};

export function singles(text, where) {
  const words = [...text].map((ch) => {
    const readings = readingsOf(ch);
    if (CHECKED_SINGLES[ch]) {
      if (!readings.includes(CHECKED_SINGLES[ch])) throw new Error(`${where}: ${ch} reading`);
      return [{ text: ch, pinyin: CHECKED_SINGLES[ch] }];
    }
    if (readings.length !== 1) {
      throw new Error(`${where}: polyphone ${ch} (${readings.join('/')}) in a single-syllable list`);
    }
    return [{ text: ch, pinyin: readings[0] }];
  });
  checkSingles(words, where);
  return words;
}

export function words(text, where) {
  const list = text.trim().split(/\s+/).map((word) => annotate(word, where));
  checkWords(list, where);
  return list;
}

export function paragraphs(text, where) {
  const list = text.trim().split(/\n+/).map((p) => annotate(p.trim(), where));
  list.forEach((p) => checkText(p, where));
  return list;
}

export function plainText(paragraphList) {
  return paragraphList.map((p) => p.map((c) => c.text).join('')).join('\n');
}

export function buildExamPaper(source, id, { full }) {
  const where = source.title;
  const mono = singles(source.monosyllable, `${where}/单音节`);
  const poly = words(source.polysyllabic, `${where}/多音节`);
  const essay = paragraphs(source.essay, `${where}/短文`);
  if (new Set(mono.map((w) => w[0].text)).size !== mono.length) {
    throw new Error(`${where}: a single-syllable character repeats`);
  }
  const essayHan = hanCount(essay.flat());
  if (full) {
    if (mono.length !== 100) throw new Error(`${where}: ${mono.length} single syllables`);
    const syllables = syllableCount(poly);
    if (syllables !== 100) throw new Error(`${where}: ${syllables} syllables of words`);
    if (essayHan < 380 || essayHan > 450) throw new Error(`${where}: essay of ${essayHan} characters`);
  }
  if (source.topics.length !== 2) throw new Error(`${where}: needs two topics`);
  const min = source.minSeconds ?? 0;
  const max = source.maxSeconds ?? 0;
  const headings = full
    ? HEADINGS
    : {
        monosyllable_title: `一、读单音节字词(${mono.length}个音节，精简体验)`,
        polysyllabic_title: `二、读多音节词语(${syllableCount(poly)}个音节，精简体验)`,
        reading_title: `三、朗读短文(${essayHan}个音节，精简体验)`,
        proposition_title: '四、命题说话(请任选一个命题，精简体验)',
      };
  const details = {
    monosyllable: { id: id * 100 + 1, words: mono, audio_min_mock: min, audio_max_mock: max },
    polysyllabic: { id: id * 100 + 2, words: poly, audio_min_mock: min, audio_max_mock: max },
    reading: {
      id: id * 100 + 3,
      title: source.essayTitle,
      words: essay,
      standard_audio: '',
      paper_result: plainText(essay),
      audio_min_mock: min,
      audio_max_mock: max,
    },
    proposition: {
      id: id * 100 + 4,
      words: [],
      paper_proposition: source.topics.map((topic, index) => ({
        id: id * 1000 + index + 1,
        title: topic.title,
        special_reminder: topic.special_reminder,
      })),
      audio_min_mock: min,
      audio_max_mock: max,
    },
    monosyllable_audio: '',
    polysyllabic_audio: '',
    ...headings,
  };
  return { id, title: source.title, fast: 2, test_type: 0, classify_id: 0, sort: id, details };
}
