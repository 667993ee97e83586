#include "speech/pinyin.hpp"

#include <array>

namespace kestrix::server::speech {

std::optional<Pinyin> read_numbered_pinyin(std::string_view text) {
  Pinyin pinyin;
  if (text == "er:1") {
    pinyin.letters = "er";
    pinyin.erhua = true;
    return pinyin;
  }
  constexpr std::string_view kUmlaut = "\xC3\xBC";  // ü
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      pinyin.letters += c;
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      pinyin.letters += static_cast<char>(c - 'A' + 'a');
      ++i;
    } else if (text.substr(i, kUmlaut.size()) == kUmlaut) {
      pinyin.letters += 'v';
      i += kUmlaut.size();
    } else {
      break;
    }
  }
  if (pinyin.letters.empty() || pinyin.letters.size() > 6) return std::nullopt;
  if (i < text.size()) {
    const char digit = text[i];
    if (i + 1 != text.size() || digit < '0' || digit > '5') return std::nullopt;
    pinyin.tone = digit == '0' ? kNeutralTone : digit - '0';
  }
  return pinyin;
}

std::string numbered_text(const Pinyin& pinyin) {
  if (pinyin.erhua) return "er:1";
  return pinyin.tone == 0 ? pinyin.letters : pinyin.letters + std::to_string(pinyin.tone);
}

SyllableParts split_syllable(std::string_view letters) {
  // Longest first, so that "zh" wins over "z".
  static constexpr std::array<std::string_view, 21> kInitials = {
      "zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
      "g",  "k",  "h",  "j", "q", "x", "r", "z", "c", "s"};
  SyllableParts parts;
  std::string_view rest = letters;
  for (std::string_view initial : kInitials) {
    // "n", "m" and "ng" alone are syllabic nasals, not initials.
    if (rest.starts_with(initial) && rest.size() > initial.size() && rest != "ng") {
      parts.initial = initial;
      rest.remove_prefix(initial.size());
      break;
    }
  }
  std::string final(rest);
  if (parts.initial.empty() && !final.empty()) {
    // Spelling rules of zero-initial syllables: yi → i, ya → ia, yu → v, wu → u, wa → ua.
    if (final.starts_with("yu")) {
      final = "v" + final.substr(2);
    } else if (final.starts_with("yi") || final.starts_with("wu")) {
      final = final.substr(1);
    } else if (final[0] == 'y') {
      final = "i" + final.substr(1);
    } else if (final[0] == 'w') {
      final = "u" + final.substr(1);
    }
  }
  // j, q and x write ü as u.
  if ((parts.initial == "j" || parts.initial == "q" || parts.initial == "x") &&
      final.starts_with("u")) {
    final = "v" + final.substr(1);
  }
  // Abbreviated finals: iu = iou, ui = uei, un = uen (ün after j, q, x stays ün).
  if (final == "iu") final = "iou";
  if (final == "ui") final = "uei";
  if (final == "un") final = "uen";
  parts.final = std::move(final);
  return parts;
}

}  // namespace kestrix::server::speech
