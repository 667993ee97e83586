// The reference text as syllables to hear: pinyin, initial and final, and the tone expected after
// the sandhi rules of connected speech.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/pinyin.hpp"

namespace kestrix::server::speech {

struct ReferenceSyllable {
  std::size_t word = 0;             // index of the reference word
  std::size_t character = 0;        // index of its first character in the word
  std::size_t character_count = 1;  // 2 when an erhua 儿 rhotacises it
  Pinyin pinyin;                    // letters empty: unknown, not synthesised
  int expected_tone = 0;            // after sandhi; 0 unknown
  SyllableParts parts;
  bool word_end = false;  // a pause follows in the model reading
};

// The syllables of the words in reading order (an erhua 儿 joins the syllable before it).
std::vector<ReferenceSyllable> reference_syllables(const std::vector<ReferenceWord>& words);

// The numbered pinyin the synthesiser reads: one token per syllable ("hua1r" for erhua, neutral
// and toneless syllables as 5), a comma after each word and a full stop at the end. Unknown
// syllables are left out. `token_syllables` receives the syllable index of each token.
std::string synthesis_text(const std::vector<ReferenceSyllable>& syllables,
                           std::vector<std::size_t>& token_syllables);

}  // namespace kestrix::server::speech
