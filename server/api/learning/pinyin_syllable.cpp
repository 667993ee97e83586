/*
 * Parses one pinyin syllable into its initial, final and tone. parse_syllable trims the text and
 * walks it from the front. ASCII letters are lowered. Each tone-marked letter in kMarked becomes
 * its plain letter and gives its tone. One trailing digit may also give the tone. The collected
 * plain letters are then split at the first entry of kInitials they start with. The two-letter
 * initials are listed first, so "zh" is tried before "z".
 */
#include "api/learning/pinyin_syllable.hpp"
#include "text/plain_text.hpp"

#include <array>

namespace kestrix::server::api::learning {
namespace {

struct Marked {
  std::string_view letter;  // UTF-8 of the marked letter
  char plain;
  int tone;
};

constexpr std::array<Marked, 30> kMarked{{
    {"ā", 'a', 1}, {"á", 'a', 2}, {"ǎ", 'a', 3}, {"à", 'a', 4}, {"ē", 'e', 1}, {"é", 'e', 2},
    {"ě", 'e', 3}, {"è", 'e', 4}, {"ī", 'i', 1}, {"í", 'i', 2}, {"ǐ", 'i', 3}, {"ì", 'i', 4},
    {"ō", 'o', 1}, {"ó", 'o', 2}, {"ǒ", 'o', 3}, {"ò", 'o', 4}, {"ū", 'u', 1}, {"ú", 'u', 2},
    {"ǔ", 'u', 3}, {"ù", 'u', 4}, {"ǖ", 'v', 1}, {"ǘ", 'v', 2}, {"ǚ", 'v', 3}, {"ǜ", 'v', 4},
    {"ü", 'v', 0}, {"ń", 'n', 2}, {"ň", 'n', 3}, {"ǹ", 'n', 4}, {"ḿ", 'm', 2}, {"ê", 'e', 0},
}};

constexpr std::array<std::string_view, 23> kInitials{"zh", "ch", "sh", "b", "p", "m", "f", "d",
                                                     "t",  "n",  "l",  "g", "k", "h", "j", "q",
                                                     "x",  "r",  "z",  "c", "s", "y", "w"};

}  // namespace

std::optional<Syllable> parse_syllable(std::string_view pinyin) {
  pinyin = text::trim(pinyin);
  if (pinyin.empty()) return std::nullopt;
  std::string letters;
  int tone = 0;
  while (!pinyin.empty()) {
    const char c = pinyin.front();
    if (c >= 'a' && c <= 'z') {
      letters += c;
      pinyin.remove_prefix(1);
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      letters += static_cast<char>(c - 'A' + 'a');
      pinyin.remove_prefix(1);
      continue;
    }
    // A digit is accepted only as the last character and only after a letter. "ma3" gives tone 3
    // and "ma5" gives 0. In "m3a" the digit is not last, so it falls through to the kMarked
    // search, finds no match and fails.
    if (c >= '0' && c <= '5' && pinyin.size() == 1 && !letters.empty()) {
      tone = c == '5' ? 0 : c - '0';
      pinyin.remove_prefix(1);
      continue;
    }
    bool matched = false;
    for (const auto& marked : kMarked) {
      if (pinyin.starts_with(marked.letter)) {
        letters += marked.plain;
        // ü and ê carry tone 0, so they never overwrite a tone already taken from another mark. A
        // later marked letter does replace an earlier tone.
        if (marked.tone != 0) tone = marked.tone;
        pinyin.remove_prefix(marked.letter.size());
        matched = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
  }
  if (letters.empty()) return std::nullopt;

  Syllable syllable;
  syllable.tone = tone;
  // For "zhuāng" the letters are "zhuang" and "zh" matches first, leaving the final "uang". For
  // "ng" the entry "n" would match, but the letters == "ng" test stops it, so the final is "ng". A
  // lone "n" fails the length test and also has no initial.
  for (std::string_view initial : kInitials) {
    // "n", "m" and "ng" alone are syllables without an initial.
    if (letters.starts_with(initial) && letters.size() > initial.size() && letters != "ng") {
      syllable.initial = std::string(initial);
      break;
    }
  }
  syllable.final = letters.substr(syllable.initial.size());
  return syllable;
}

}  // namespace kestrix::server::api::learning
