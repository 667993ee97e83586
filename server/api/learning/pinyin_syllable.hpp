// Splits one tone-marked (or numbered) pinyin syllable into initial, final and tone, the parts the
// weak-point analysis groups by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::api::learning {

struct Syllable {
  std::string initial;  // "zh", "b", … or "" for a syllable without one ("an", "er")
  std::string final;    // plain letters, ü written "v": "uang", "v", "ing"
  int tone = 0;         // 1 to 4; 0 for the neutral tone (no mark, or the digit 0 or 5)
};

// nullopt for an empty text or one with anything but pinyin letters, tone marks and one final
// digit.
std::optional<Syllable> parse_syllable(std::string_view pinyin);

}  // namespace kestrix::server::api::learning
