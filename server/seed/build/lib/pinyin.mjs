// Tone-marked pinyin for seed texts. pinyin-pro reads words in context; where it still chooses the
// wrong reading of a polyphone, the source text fixes it in place: 地[de] forces "de" for that 地.
// Every polyphonic character met is logged so that the choices can be checked by hand.
import { pinyin, customPinyin } from 'pinyin-pro';

// Words whose reading pinyin-pro gets wrong and that occur more than once in the sources.
customPinyin({
  成长: 'chéng zhǎng',
  生长: 'shēng zhǎng',
  长大: 'zhǎng dà',
  还钱: 'huán qián',
  东西: 'dōng xi',
  觉得: 'jué de',
  和面: 'huó miàn',
  暖和: 'nuǎn huo',
  朝阳: 'zhāo yáng',
  早晨: 'zǎo chen',
  一会儿: 'yí huì ér',
  一块儿: 'yí kuài ér',
  一点儿: 'yì diǎn ér',
  头发: 'tóu fa',
  似的: 'shì de',
  // Neutral-tone words as the dictionary gives them.
  窗户: 'chuāng hu',
  讲究: 'jiǎng jiu',
  打扮: 'dǎ ban',
  老实: 'lǎo shi',
  月亮: 'yuè liang',
  朋友: 'péng you',
  明白: 'míng bai',
  差不多: 'chà bu duō',
  委屈: 'wěi qu',
  衣服: 'yī fu',
  时候: 'shí hou',
  休息: 'xiū xi',
  舒服: 'shū fu',
  漂亮: 'piào liang',
  告诉: 'gào su',
  地方: 'dì fang',
  知识: 'zhī shi',
  事情: 'shì qing',
  先生: 'xiān sheng',
  没关系: 'méi guān xi',
  对不起: 'duì bu qǐ',
  漏斗: 'lòu dǒu',
});

const HAN = /\p{Script=Han}/u;
export const reviewLog = [];

// text → [{text, pinyin}], one entry per character; non-Han characters get an empty pinyin.
export function annotate(source, where = '') {
  const chars = [];
  const forced = new Map();
  for (let i = 0; i < source.length; ) {
    const ch = String.fromCodePoint(source.codePointAt(i));
    i += ch.length;
    if (source[i] === '[') {
      const end = source.indexOf(']', i);
      if (end < 0) throw new Error(`unclosed [ in ${where}: ${source}`);
      forced.set(chars.length, source.slice(i + 1, end));
      i = end + 1;
    }
    chars.push(ch);
  }
  const plain = chars.join('');
  const all = pinyin(plain, { type: 'all', toneSandhi: true });
  if (all.length !== chars.length) throw new Error(`pinyin length mismatch in ${where}: ${plain}`);
  return all.map((item, index) => {
    const text = chars[index];
    if (!HAN.test(text)) {
      if (forced.has(index)) throw new Error(`reading given for non-Han ${text} in ${where}`);
      return { text, pinyin: '' };
    }
    const chosen = forced.get(index) ?? item.pinyin;
    if (item.polyphonic && item.polyphonic.length > 1) {
      const from = Math.max(0, index - 4);
      reviewLog.push({
        char: text,
        reading: chosen,
        readings: item.polyphonic,
        forced: forced.has(index),
        context: plain.slice(from, index) + '【' + text + '】' + plain.slice(index + 1, index + 5),
        where,
      });
    }
    return { text, pinyin: chosen };
  });
}

export function isHan(text) {
  return HAN.test(text);
}

// The readings a character can have (more than one for a polyphone).
export function readingsOf(ch) {
  const [item] = pinyin(ch, { type: 'all', multiple: true });
  return item.polyphonic && item.polyphonic.length ? item.polyphonic : [item.pinyin];
}
