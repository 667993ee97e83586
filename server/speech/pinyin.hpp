// Numbered pinyin: one syllable's letters and tone, and its initial and final.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::speech {

inline constexpr int kNeutralTone = 5;

struct Pinyin {
  std::string letters;  // lower case a–z, ü written v: "hao", "nv"
  int tone = 0;         // 1–4, kNeutralTone, 0 when the text gives none
  bool erhua = false;   // "er:1": this 儿 only rhotacises the syllable before it
};

// "hao3" → {hao, 3}; "zi0" and "zi5" → {zi, 5}; "nv"/"nü" → {nv, 0}; "er:1" → erhua. Anything that
// is not one syllable of letters with at most one trailing digit → nullopt.
std::optional<Pinyin> read_numbered_pinyin(std::string_view text);

// "hao3", "zi5" (neutral as 5, the synthesiser's notation), "nv" without a tone.
std::string numbered_text(const Pinyin& pinyin);

struct SyllableParts {
  std::string initial;  // "zh", "b", … or "" (zero initial: y-, w- and bare vowels)
  std::string final;    // as in the final table: "ao", "iang", "v", "ve", "van", "vn", "i"
};

// The initial and final of a syllable's letters: "zhuang" → {zh, uang}, "yue" → {"", ve},
// "ju" → {j, v}, "wu" → {"", u}.
SyllableParts split_syllable(std::string_view letters);

}  // namespace kestrix::server::speech
