// The pronunciation evaluator: a learner's answer measured against a synthesised model reading of
// the reference text. Deterministic, no network and no storage; the evaluation service calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::speech {

// One character to read: its text and numbered pinyin ("hao3", "ma5" or "ma0" neutral, "er:1" for
// the 儿 of an erhua word, "" unknown).
struct ReferenceCharacter {
  std::string text;
  std::string pinyin;
};
using ReferenceWord = std::vector<ReferenceCharacter>;

// "好(hao3) 人(ren2)" or plain text → words in reading order. Blanks and punctuation end a word; a
// character without an annotation gets its pinyin from `pinyin_of` (which may answer ""), then from
// the table made of the seeded content, else it stays unknown. Only Chinese characters are read:
// punctuation, Latin letters and digits are not characters to read.
std::vector<ReferenceWord> parse_reference_text(
    std::string_view ref_text,
    const std::function<std::string(std::string_view character)>& pinyin_of = {});

struct EvaluationRequest {
  bool free_speech = false;               // mode "freedom": no reference
  std::vector<ReferenceWord> reference;   // mode "chapter"
  std::span<const std::int16_t> samples;  // 16 kHz mono 16-bit PCM, the learner's whole answer
  int scale = 100;                        // scores on 0..scale
};

// The evaluation payload (everything but `audioUrl`, which the service adds).
nlohmann::json evaluate(const EvaluationRequest& request);

// A model reading of numbered pinyin ("ni3 hao3") as 16 kHz mono PCM.
std::vector<std::int16_t> synthesise(std::string_view numbered_pinyin);

inline constexpr int kSampleRate = 16000;

}  // namespace kestrix::server::speech
