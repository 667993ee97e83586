// Evaluation replies carry `words` as character results, lists of them (one list per word), or
// lists of such lists; these helpers read them in reading order.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::server::api::learning {

using nlohmann::json;

// One word: its character objects, each with a `text`, pointing into the results read (which
// must outlive it): an answer's results are read often, and copying them would cost more than
// the reading.
using Word = std::vector<const json*>;

// The words as given: a bare character result is a word of its own, a list of character results is
// one word, and a list of lists holds several words. Elements without a `text` are dropped, so is a
// word left empty; nesting deeper than that is not read.
std::vector<Word> group_words(const json& words);

// Every character result in reading order.
std::vector<json> flatten_characters(const json& words);

// The characters' texts joined without separator.
std::string word_text(const Word& word);

// `confidence_level` as 1, 2 or 3 (a number or numeric text); nullopt when absent or anything else.
std::optional<int> confidence_level(const json& character);

// The character's `text` as text ("" when absent).
std::string character_text(const json& character);

}  // namespace kestrix::server::api::learning
