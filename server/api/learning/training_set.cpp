/*
 * Builds one day's training items. paper_words reduces an exam paper's two reading sections to
 * lists of {text, pinyin} characters. build_training_set orders the learner's mistakes, then ranks
 * paper words by a hash of the seed and each word's text. Next it feeds mistakes, then paper
 * words, through one admission step. That step sorts each item into characters or words, caps each
 * kind and skips a text already taken. Because mistakes go first, they claim places and block
 * paper repeats of the same text.
 */
#include "api/learning/training_set.hpp"

#include <algorithm>
#include <set>

#include "api/learning/character_results.hpp"

namespace kestrix::server::api::learning {
namespace {

// FNV-1a: stable across runs and builds, unlike std::hash.
std::uint64_t stable_hash(std::string_view seed, std::string_view text) {
  // The 64-bit FNV-1a offset basis and prime. The result depends only on the bytes, so a seed
  // gives the same order on every run.
  std::uint64_t hash = 1469598103934665603ULL;
  auto mix = [&hash](std::string_view part) {
    for (unsigned char c : part) {
      hash ^= c;
      hash *= 1099511628211ULL;
    }
  };
  mix(seed);
  // The separator keeps the seed and the text apart, so for example ("ab", "c") and ("a", "bc")
  // are hashed as different inputs.
  mix("\n");
  mix(text);
  return hash;
}

json plain_character(const json& character) {
  // Keeps only text and pinyin. A pinyin that is missing or not a string becomes "", so
  // TrainingItem::pinyin can always read it as a string.
  auto pinyin = character.find("pinyin");
  return {{"text", character_text(character)},
          {"pinyin",
           pinyin != character.end() && pinyin->is_string() ? pinyin->get<std::string>() : ""}};
}

// These overloads let plain_word read a word whose elements are json values or json pointers.
const json& character_of(const json& character) { return character; }
const json& character_of(const json* character) { return *character; }

// A mistake keeps its characters; a paper word points at the paper's.
template <typename Characters>
std::vector<json> plain_word(const Characters& word) {
  std::vector<json> out;
  for (const auto& element : word) {
    const json& character = character_of(element);
    // Characters with empty text are dropped, so a word of only such characters comes out empty
    // and is discarded by its callers.
    if (!character_text(character).empty()) out.push_back(plain_character(character));
  }
  return out;
}

}  // namespace

std::string TrainingItem::text() const {
  std::string out;
  // Relies on every character holding a string text, which items built through plain_character do.
  for (const auto& character : chars) out += character["text"].get<std::string>();
  return out;
}

std::string TrainingItem::pinyin() const {
  std::string out;
  for (const auto& character : chars) {
    // get_ref throws if pinyin is not a string. Items built by plain_character always store one,
    // possibly empty.
    const auto& syllable = character["pinyin"].get_ref<const std::string&>();
    if (syllable.empty()) continue;
    // Places one blank only between non-empty syllables, so empty pinyin leaves no double or
    // trailing blank.
    if (!out.empty()) out += ' ';
    out += syllable;
  }
  return out;
}

std::vector<std::vector<json>> paper_words(const json& details) {
  std::vector<std::vector<json>> out;
  if (!details.is_object()) return out;
  // Only these two sections are read; any other key, such as reading, is ignored.
  for (const char* section : {"monosyllable", "polysyllabic"}) {
    auto part = details.find(section);
    if (part == details.end() || !part->is_object() || !part->contains("words")) continue;
    for (const auto& word : group_words((*part)["words"])) {
      auto plain = plain_word(word);
      if (!plain.empty()) out.push_back(std::move(plain));
    }
  }
  return out;
}

std::vector<TrainingItem> build_training_set(const std::vector<MistakeMaterial>& mistakes,
                                             const std::vector<std::vector<json>>& paper,
                                             std::string_view seed) {
  // Sorts pointers so mistakes are not copied. The final tie-break on entry_id fixes the order
  // among equals.
  std::vector<const MistakeMaterial*> ordered;
  for (const auto& mistake : mistakes) ordered.push_back(&mistake);
  std::sort(ordered.begin(), ordered.end(), [](const MistakeMaterial* a, const MistakeMaterial* b) {
    if (a->times_trained != b->times_trained) return a->times_trained < b->times_trained;
    if (a->mistake_count != b->mistake_count) return a->mistake_count > b->mistake_count;
    return a->entry_id < b->entry_id;
  });

  struct Candidate {
    std::uint64_t order;
    const std::vector<json>* word;
  };
  std::vector<Candidate> drawn;
  for (const auto& word : paper) {
    // The probe exists only to join the word's text for hashing.
    TrainingItem probe{word, 0};
    drawn.push_back({stable_hash(seed, probe.text()), &word});
  }
  // A stable sort keeps paper order for any equal hashes, so the result still depends only on the
  // input.
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const Candidate& a, const Candidate& b) { return a.order < b.order; });

  std::vector<TrainingItem> characters, words;
  std::set<std::string> character_texts, word_texts;
  auto take = [&](TrainingItem item) {
    // An item with no characters is skipped and takes no room.
    if (item.chars.empty()) return;
    auto& list = item.is_word() ? words : characters;
    auto& seen = item.is_word() ? word_texts : character_texts;
    const std::size_t room = item.is_word() ? kWordsPerDay : kCharactersPerDay;
    // A full list refuses the item before recording its text. A repeated text never takes a place,
    // so 60 mistakes with one shared text yield one item.
    if (list.size() >= room || !seen.insert(item.text()).second) return;
    list.push_back(std::move(item));
  };
  for (const auto* mistake : ordered) take({plain_word(mistake->chars), mistake->entry_id});
  for (const auto& candidate : drawn) take({plain_word(*candidate.word), 0});

  // Words follow all characters in the returned list.
  characters.insert(characters.end(), std::make_move_iterator(words.begin()),
                    std::make_move_iterator(words.end()));
  return characters;
}

}  // namespace kestrix::server::api::learning
