// Checks shared by every kind of material before anything is written.
import { parseSyllable } from './syllables.mjs';
import { isHan } from './pinyin.mjs';

// A Han character needs one syllable; neutral tone (no mark) only where `neutralAllowed`.
export function checkChar(char, where, { neutralAllowed }) {
  if (!isHan(char.text)) {
    if (char.pinyin !== '') throw new Error(`${where}: ${char.text} is not Han but has pinyin`);
    return;
  }
  const syllable = parseSyllable(char.pinyin);
  if (!syllable) throw new Error(`${where}: ${char.text} has bad pinyin "${char.pinyin}"`);
  if (syllable.tone === 0 && !neutralAllowed) {
    throw new Error(`${where}: ${char.text} needs a tone mark, has "${char.pinyin}"`);
  }
}

// Single items: each one Han character with a marked tone.
export function checkSingles(words, where) {
  for (const word of words) {
    if (word.length !== 1) throw new Error(`${where}: single item of ${word.length} characters`);
    checkChar(word[0], where, { neutralAllowed: false });
  }
}

// Words: the first syllable always carries its tone; later ones may be neutral.
export function checkWords(words, where) {
  for (const word of words) {
    word.forEach((char, index) => {
      if (!isHan(char.text)) throw new Error(`${where}: word holds non-Han ${char.text}`);
      checkChar(char, where, { neutralAllowed: index > 0 });
    });
  }
}

// Running text: punctuation without pinyin, Han characters with one syllable each.
export function checkText(chars, where) {
  chars.forEach((char, index) => checkChar(char, where, { neutralAllowed: index > 0 }));
}

// Words whose 儿 is a full syllable (the same list the client uses for its reference texts).
const ERHUA_SYLLABLE_EXCEPTIONS = new Set([
  '女儿', '婴儿', '孤儿', '幼儿', '健儿', '男儿', '少儿', '胎儿', '患儿', '新生儿', '早产儿',
  '混血儿', '幸运儿', '弄潮儿', '宠儿', '儿子', '儿女', '儿童', '儿媳', '儿孙', '孙儿',
]);

// Syllables of a word list: a final 儿 of an erhua word is part of the syllable before it.
export function syllableCount(words) {
  let count = 0;
  for (const word of words) {
    const text = word.map((c) => c.text).join('');
    const erhua = word.length > 1 && text.endsWith('儿') && !ERHUA_SYLLABLE_EXCEPTIONS.has(text);
    count += word.length - (erhua ? 1 : 0);
  }
  return count;
}

export function hanCount(chars) {
  return chars.filter((c) => isHan(c.text)).length;
}
