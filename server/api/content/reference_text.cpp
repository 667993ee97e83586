/*
 * Builds the annotated reference strings the speech engine reads against. Each character's pinyin
 * becomes plain letters plus one tone digit through the tone table. For multi-syllable words,
 * listed syllables are first rewritten to tone 0 through the neutral-word list, and a final 儿 may
 * be replaced by "(er:1)". paper_reference_text picks one builder by the paper's test type. The
 * tables are built once on first use and only read after that.
 */
#include "api/content/reference_text.hpp"
#include "text/code_points.hpp"
#include "text/plain_text.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kestrix::server::api::content {

namespace {

// Tone table: letter → plain letter and tone (0 = none).
const std::map<std::string, std::pair<char, int>>& tone_table() {
  // Keys are whole code points, matched against the pieces from split_code_points. Entries with
  // tone 0 (ü, ê) only swap the letter, and ü is written as v.
  static const std::map<std::string, std::pair<char, int>> table = {
      {"ā", {'a', 1}}, {"á", {'a', 2}}, {"ǎ", {'a', 3}}, {"à", {'a', 4}}, {"ē", {'e', 1}},
      {"é", {'e', 2}}, {"ě", {'e', 3}}, {"è", {'e', 4}}, {"ī", {'i', 1}}, {"í", {'i', 2}},
      {"ǐ", {'i', 3}}, {"ì", {'i', 4}}, {"ō", {'o', 1}}, {"ó", {'o', 2}}, {"ǒ", {'o', 3}},
      {"ò", {'o', 4}}, {"ū", {'u', 1}}, {"ú", {'u', 2}}, {"ǔ", {'u', 3}}, {"ù", {'u', 4}},
      {"ǖ", {'v', 1}}, {"ǘ", {'v', 2}}, {"ǚ", {'v', 3}}, {"ǜ", {'v', 4}}, {"ü", {'v', 0}},
      {"ń", {'n', 2}}, {"ň", {'n', 3}}, {"ḿ", {'m', 2}}, {"ê", {'e', 0}},
  };
  return table;
}

// Plain letters for the neutral tone: the tone table's letters plus ǹ.
const std::map<std::string, char>& plain_table() {
  // Built from the tone table, so "zǐ" loses its mark. ê is removed, so a syllable holding ê stays
  // non-plain and neutral_form gives "" for it.
  static const std::map<std::string, char> table = [] {
    std::map<std::string, char> plain;
    for (const auto& [letter, value] : tone_table()) plain[letter] = value.first;
    plain["ǹ"] = 'n';
    plain.erase("ê");
    return plain;
  }();
  return table;
}

// Words read with neutral-tone syllables, and the positions of those syllables.
const std::map<std::string, std::vector<int>>& neutral_words() {
  // Positions are zero-based syllable indexes within the word. {1} marks the second syllable, {1,
  // 2} the last two of a three-character word like 同学们, and {2} the third.
  static const std::map<std::string, std::vector<int>> words = [] {
    std::map<std::string, std::vector<int>> table;
    const char* second[] = {
        "桌子", "杯子", "筷子", "盘子", "瓶子", "椅子", "屋子",   "房子", "日子", "样子", "孩子",
        "帽子", "鞋子", "袜子", "裙子", "裤子", "镜子", "叶子",   "种子", "本子", "包子", "饺子",
        "饼子", "栗子", "橘子", "桃子", "梨子", "杏子", "竹子",   "村子", "胖子", "瘦子", "瞎子",
        "傻子", "骗子", "疯子", "院子", "箱子", "柜子", "袋子",   "盒子", "牌子", "豆子", "谷子",
        "麦子", "茄子", "柿子", "柚子", "梳子", "尺子", "勺子",   "叉子", "兔子", "鸽子", "猴子",
        "狮子", "蚊子", "影子", "法子", "面子", "胆子", "脑子",   "嗓子", "肚子", "脖子", "鼻子",
        "胡子", "珠子", "票子", "石头", "木头", "骨头", "枕头",   "馒头", "舌头", "罐头", "念头",
        "跟头", "前头", "后头", "里头", "外头", "上头", "丫头",   "指头", "浪头", "苦头", "甜头",
        "看头", "来头", "势头", "苗头", "我们", "你们", "他们",   "她们", "它们", "人们", "咱们",
        "什么", "怎么", "这么", "那么", "多么", "要么", "怎么样", "时候", "东西", "明白", "朋友",
        "地方", "告诉", "认识", "知识", "休息", "喜欢", "漂亮",   "衣裳", "舒服", "衣服", "豆腐",
        "葡萄", "萝卜", "蘑菇", "先生", "太太", "姑娘", "媳妇",   "耳朵", "眼睛", "嘴巴", "尾巴",
        "下巴", "眉毛", "头发", "窗户", "玻璃", "钥匙", "扫帚",   "灯笼", "力气", "消息", "心思",
        "分量", "凉快", "暖和", "便宜", "麻烦", "方便", "早上",   "晚上", "被子", "行李", "巴掌",
        "石榴"};
    for (const char* word : second) table[word] = {1};
    for (const char* word :
         {"同学们", "老师们", "朋友们", "孩子们", "家长们", "同事们", "战友们"}) {
      table[word] = {1, 2};
    }
    for (const char* word : {"为什么", "干什么"}) table[word] = {2};
    return table;
  }();
  return words;
}

// Words whose final 儿 keeps its own reading instead of being written as "(er:1)".
const std::set<std::string>& erhua_exceptions() {
  static const std::set<std::string> words = {
      "女儿", "婴儿", "孤儿",   "幼儿",   "健儿",   "男儿",   "少儿",
      "胎儿", "患儿", "新生儿", "早产儿", "混血儿", "幸运儿", "弄潮儿",
      "宠儿", "儿子", "儿女",   "儿童",   "儿媳",   "儿孙",   "孙儿"};
  return words;
}

// A non-string text such as a number is written as its JSON dump, so 5 becomes "5". Missing or
// null text gives "".
std::string text_of(const json& character) {
  if (!character.is_object()) return "";
  const auto it = character.find("text");
  if (it == character.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Only string pinyin counts. Anything else reads as no pinyin, which numbered_pinyin turns into
// "".
std::string pinyin_of(const json& character) {
  if (!character.is_object()) return "";
  const auto it = character.find("pinyin");
  return it != character.end() && it->is_string() ? it->get<std::string>() : "";
}

// True only for a non-empty run of bytes a–z. Digits, blanks and every byte of a non-ASCII
// character fail.
bool plain_letters(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

// Code points not in the table are copied as they stand, and the tone is that of the last marked
// letter. For "hǎo": h stays, ǎ gives a and tone 3, o stays, giving "(hao3)". With no tone mark no
// digit is added, so "nü" gives "(nv)".
std::string numbered_pinyin(const std::string& pinyin) {
  if (pinyin.empty()) return "";
  std::string letters;
  int tone = 0;
  for (const auto& point : text::split_code_points(pinyin)) {
    const auto it = tone_table().find(point);
    if (it == tone_table().end()) {
      letters += point;
      continue;
    }
    letters += it->second.first;
    if (it->second.second != 0) tone = it->second.second;
  }
  return "(" + letters + (tone != 0 ? std::to_string(tone) : "") + ")";
}

// Plain or numbered ASCII input is accepted first. "Shang4" lowers to "shang4", loses its one
// trailing digit, and gives "shang0". Otherwise marks are stripped through plain_table, so "zǐ"
// becomes "zi0". Anything still not plain letters, such as two syllables with a blank, gives "".
std::string neutral_form(const std::string& pinyin) {
  const std::string trimmed(text::trim(pinyin));
  if (trimmed.empty()) return "";
  std::string lower = text::ascii_lower(trimmed);
  std::string letters = lower;
  if (!letters.empty() && letters.back() >= '0' && letters.back() <= '9') letters.pop_back();
  if (plain_letters(letters)) return letters + "0";
  std::string plain;
  for (const auto& point : text::split_code_points(trimmed)) {
    const auto it = plain_table().find(point);
    plain += it != plain_table().end() ? std::string(1, it->second) : point;
  }
  plain = text::ascii_lower(plain);
  return plain_letters(plain) ? plain + "0" : "";
}

// Characters are joined by single blanks, each written as its text followed by its bracketed
// pinyin. The final blank stays here; paper_reference_text trims it.
std::string single_syllable_reference(const json& characters) {
  if (!characters.is_array() || characters.empty()) return "";
  std::string text;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) text += ' ';
    text += text_of(characters[i]) + numbered_pinyin(pinyin_of(characters[i]));
  }
  return text + " ";
}

// A newline goes before each paragraph once text has begun. Characters within a paragraph are
// joined with nothing, so punctuation without pinyin stays in place. A paragraph that is not an
// array counts as one character.
std::string essay_reference(const json& paragraphs) {
  if (!paragraphs.is_array()) return "";
  std::string text;
  bool annotated = false;
  for (const auto& paragraph : paragraphs) {
    if (!text.empty()) text += '\n';
    for (const auto& character : paragraph.is_array() ? paragraph : json::array({paragraph})) {
      const std::string pinyin = numbered_pinyin(pinyin_of(character));
      // If no character anywhere had pinyin, the whole result is dropped.
      annotated = annotated || !pinyin.empty();
      text += text_of(character) + pinyin;
    }
  }
  return annotated ? text : "";
}

std::string multi_syllable_reference(const json& words) {
  if (!words.is_array() || words.empty()) return "";
  std::string text;
  bool first = true;
  for (const auto& word : words) {
    // A bare character is treated as a one-character word.
    const json characters = word.is_array() ? word : json::array({word});
    std::string joined;
    for (const auto& character : characters) joined += text_of(character);
    std::vector<std::string> pinyin;
    for (const auto& character : characters) pinyin.push_back(pinyin_of(character));
    // Only words of two or more characters whose joined text is listed are rewritten. Positions
    // past the word's end are skipped, and a syllable neutral_form cannot reduce keeps its
    // reading. Example: 桌子 with "zǐ" becomes "zi0", which prints as "(zi0)".
    if (characters.size() >= 2) {
      if (const auto it = neutral_words().find(joined); it != neutral_words().end()) {
        for (int position : it->second) {
          if (position >= static_cast<int>(pinyin.size())) continue;
          const std::string neutral = neutral_form(pinyin[position]);
          if (!neutral.empty()) pinyin[position] = neutral;
        }
      }
    }
    // 花儿 gives 花(hua1)儿(er:1), while 女儿 is an exception and keeps 儿's own pinyin.
    const bool erhua = characters.size() >= 2 && text_of(characters.back()) == "儿" &&
                       erhua_exceptions().count(joined) == 0;
    std::string piece;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      piece += text_of(characters[i]);
      piece += erhua && i + 1 == characters.size() ? "(er:1)" : numbered_pinyin(pinyin[i]);
    }
    if (!first) text += ' ';
    text += piece;
    first = false;
  }
  return text + " ";
}

std::string paper_reference_text(std::int64_t test_type, const json& details) {
  // Missing groups read as empty. Type 1 flattens all lines into one character list, type 2 treats
  // each group as a word, and type 3 takes the stored text as it is. Any other type gives "".
  const json& groups = details.contains("groups") ? details["groups"] : json::array();
  std::string text;
  if (test_type == 1) {
    json characters = json::array();
    for (const auto& line : groups) {
      for (const auto& character : line) characters.push_back(character);
    }
    text = single_syllable_reference(characters);
  } else if (test_type == 2) {
    text = multi_syllable_reference(groups);
  } else if (test_type == 3) {
    text = details.value("text", "");
  }
  return std::string(text::trim(text));
}

}  // namespace kestrix::server::api::content
