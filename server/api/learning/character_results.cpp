/*
 * Reads evaluation `words` JSON into words made of pointers to their character objects, nesting at
 * most three levels deep. flatten_characters copies those characters out. The text and confidence
 * readers turn loosely typed fields into a plain string, or into a level of 1 to 3.
 */
#include "api/learning/character_results.hpp"

#include <cstdint>

namespace kestrix::server::api::learning {
namespace {

// Top-level elements are depth 1; lists of words sit at most two levels below that.
constexpr int kDeepestWord = 3;

// An object counts as a character only if its `text` is a string or a number. Null, arrays and
// objects under `text` do not count.
bool is_character(const json& node) {
  if (!node.is_object()) return false;
  auto text = node.find("text");
  return text != node.end() && (text->is_string() || text->is_number());
}

// A character at any depth becomes a word of one character. An array with no nested arrays becomes
// one word of its characters. An array holding any array is walked one level deeper. Example:
// [[[c]]] at depth 1 recurses to depth 2, then to depth 3, where [c] becomes a word. One more
// level of nesting reaches depth 4 and is dropped.
void collect(const json& node, int depth, std::vector<Word>& out) {
  if (is_character(node)) {
    out.push_back({&node});
    return;
  }
  if (!node.is_array() || depth > kDeepestWord) return;
  bool holds_lists = false;
  // A single nested array is enough to recurse. The non-array elements of such a list are then
  // each visited on their own, so a character among them becomes a word of its own.
  for (const auto& element : node) holds_lists = holds_lists || element.is_array();
  if (!holds_lists) {
    Word word;
    for (const auto& element : node) {
      if (is_character(element)) word.push_back(&element);
    }
    if (!word.empty()) out.push_back(std::move(word));
    return;
  }
  for (const auto& element : node) collect(element, depth + 1, out);
}

}  // namespace

// Input that is not an array gives no words.
std::vector<Word> group_words(const json& words) {
  std::vector<Word> out;
  if (!words.is_array()) return out;
  for (const auto& element : words) collect(element, 1, out);
  return out;
}

// The words point into `words`, which stays alive for the whole loop, so each character can be
// copied from it.
std::vector<json> flatten_characters(const json& words) {
  std::vector<json> out;
  for (const auto& word : group_words(words)) {
    for (const json* character : word) out.push_back(*character);
  }
  return out;
}

std::string character_text(const json& character) {
  if (!character.is_object()) return {};
  auto text = character.find("text");
  if (text == character.end()) return {};
  if (text->is_string()) return text->get<std::string>();
  // A number keeps its JSON spelling: 7 gives "7" and 1.5 gives "1.5".
  if (text->is_number()) return text->dump();
  return {};
}

std::string word_text(const Word& word) {
  std::string text;
  for (const json* character : word) text += character_text(*character);
  return text;
}

std::optional<int> confidence_level(const json& character) {
  if (!character.is_object()) return std::nullopt;
  auto level = character.find("confidence_level");
  if (level == character.end()) return std::nullopt;
  std::int64_t value = 0;
  if (level->is_number_integer()) {
    value = level->get<std::int64_t>();
  } else if (level->is_number_float()) {
    double number = level->get<double>();
    // Only whole floats are accepted, so 2.5 is refused instead of being cut down to 2.
    if (number != 1.0 && number != 2.0 && number != 3.0) return std::nullopt;
    value = static_cast<std::int64_t>(number);
  } else if (level->is_string() && level->get_ref<const std::string&>().size() == 1) {
    // A single character is turned into a digit. "2" gives 2, while "a" or "0" fall outside 1 to 3
    // and give nullopt below. Text longer than one character, such as "12", never reaches this
    // line.
    value = level->get_ref<const std::string&>()[0] - '0';
  } else {
    return std::nullopt;
  }
  if (value < 1 || value > 3) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace kestrix::server::api::learning
