// Chooses one day's training set: single characters and multi-character words, the learner's own
// mistakes first, the rest drawn from the exam papers in an order fixed by the learner and the day.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::api::learning {

using nlohmann::json;

inline constexpr std::size_t kCharactersPerDay = 50;
inline constexpr std::size_t kWordsPerDay = 50;

// An open error-book entry that may be trained.
struct MistakeMaterial {
  std::int64_t entry_id = 0;
  std::vector<json> chars;  // character objects with `text` and `pinyin`
  int mistake_count = 1;
  int times_trained = 0;  // how many earlier sets already held it
};

struct TrainingItem {
  std::vector<json> chars;    // {text, pinyin}
  std::int64_t entry_id = 0;  // the error-book entry it came from; 0 for paper material
  bool is_word() const { return chars.size() > 1; }
  std::string text() const;
  std::string pinyin() const;  // the syllables joined by one blank
};

// The words of an exam paper's single- and multi-syllable sections, as {text, pinyin} lists.
std::vector<std::vector<json>> paper_words(const json& details);

// Up to 50 characters, then up to 50 words. Mistakes come first: those trained least often, then
// those got wrong most often; papers fill the rest in an order given by `seed`. A text appears at
// most once per kind. The same input always gives the same set.
std::vector<TrainingItem> build_training_set(const std::vector<MistakeMaterial>& mistakes,
                                             const std::vector<std::vector<json>>& paper,
                                             std::string_view seed);

}  // namespace kestrix::server::api::learning
