// Lays the character results of an evaluated answer over the paper's words and counts them.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

namespace kestrix::server::api::records {

using nlohmann::json;

// Syllables are the paper's Chinese characters; punctuation is never counted.
struct SyllableCounts {
  int syllables = 0;  // syllables the paper asks for
  int right = 0;      // level 1
  int defective = 0;  // level 2: read, but inaccurately
  int wrong = 0;      // level 3
  int missed = 0;     // asked for but not read (no result, or a result without a level)
  int added = 0;      // read, with a level, but not in the paper

  int read() const { return right + defective + wrong; }
};

struct MarkedAnswer {
  // The paper's words in their own nesting (words or paragraphs of characters), each character
  // carrying the `confidence_level` and `particulars` of its result; characters that were not
  // read carry no level. Without paper words: the results themselves, as one list.
  json words = json::array();
  SyllableCounts counts;
};

// Results are matched to the paper's characters in reading order by their text (a result
// without text matches any character); a result that does not match is taken as an added
// syllable when the next few results realign with the paper.
MarkedAnswer mark_answer(const json& paper_words, const std::vector<json>& results);

}  // namespace kestrix::server::api::records
