/*
 * Lays an evaluation's character results over the paper's nested words and tallies SyllableCounts.
 * Marker walks the paper in reading order and pairs each character that has_han accepts with the
 * next result of the same text, looking a short way ahead. It copies that result's level and
 * measures onto a copy of the character. Results skipped to realign, or left over when finish
 * runs, count as added when they carry a level. mark_answer takes the results themselves when the
 * paper has no countable character; finish must follow mark, since it sweeps up what mark left.
 */
#include "api/records/answer_marking.hpp"

#include <optional>
#include <string>

#include "text/code_points.hpp"
#include "api/records/speech_payload.hpp"

namespace kestrix::server::api::records {

using ::kestrix::server::text::has_han;
namespace {

// How many results may be skipped as added syllables before a paper character counts as missed.
constexpr std::size_t kLookahead = 3;
// Arrays nested deeper than this are neither counted nor marked; count_paper_syllables and mark
// stop at the same depth, so both see the same characters.
constexpr int kMaxNesting = 4;
// Members of a character result that come from the evaluation, never from the paper.
constexpr const char* kMeasured[] = {"confidence_level", "particulars", "pitch", "expected_tone"};

std::string text_of(const json& node) {
  if (!node.is_object()) return {};
  auto it = node.find("text");
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_character(const json& node) { return node.is_object() && node.contains("text"); }

int count_paper_syllables(const json& node, int depth) {
  if (depth > kMaxNesting) return 0;
  if (node.is_array()) {
    int total = 0;
    for (const auto& element : node) total += count_paper_syllables(element, depth + 1);
    return total;
  }
  return is_character(node) && has_han(text_of(node)) ? 1 : 0;
}

class Marker {
 public:
  // Only results with empty text or text that has_han accepts are kept, so punctuation results can
  // neither match a character nor count as added. The pointers refer into `results`, which must
  // outlive the Marker.
  explicit Marker(const std::vector<json>& results) {
    for (const auto& result : results) {
      const std::string text = text_of(result);
      if (text.empty() || has_han(text)) results_.push_back(&result);
    }
  }

  json mark(const json& node, int depth) {
    if (depth > kMaxNesting) return node;
    if (node.is_array()) {
      json out = json::array();
      for (const auto& element : node) out.push_back(mark(element, depth + 1));
      return out;
    }
    if (!is_character(node)) return node;
    json character = node;
    // Measured members are stripped even from characters left unread, so nothing taken from the
    // paper shows as a measurement.
    for (const char* measured : kMeasured) character.erase(measured);
    const std::string text = text_of(node);
    if (!has_han(text)) return character;

    ++counts_.syllables;
    const json* result = match(text);
    // No match, or a level of 0, counts as missed; level is non-zero only when result is non-null,
    // which the copying below relies on.
    const int level = result != nullptr ? confidence_level_of(*result) : 0;
    switch (level) {
      case 1:
        ++counts_.right;
        break;
      case 2:
        ++counts_.defective;
        break;
      case 3:
        ++counts_.wrong;
        break;
      default:
        ++counts_.missed;
        break;
    }
    if (level != 0) {
      character["confidence_level"] = level;
      // What the answer detail draws: the sounds heard, the learner's pitch and the tone expected.
      for (const char* measured : {"particulars", "pitch", "expected_tone"}) {
        if (auto value = result->find(measured); value != result->end())
          character[measured] = *value;
      }
    }
    return character;
  }

  SyllableCounts finish() {
    // Results after the last match were spoken past the end of the paper and count as added.
    skip_to(results_.size());
    return counts_;
  }

 private:
  const json* match(const std::string& text) {
    // Looks at up to kLookahead + 1 results from next_. E.g. results A, X, B against paper A, B: A
    // matches at k=0; for B, k=0 sees X and k=1 matches, so X counts as added if it has a level
    // and next_ moves past B. With no match, next_ stays put.
    for (std::size_t k = 0; k <= kLookahead && next_ + k < results_.size(); ++k) {
      const json& candidate = *results_[next_ + k];
      const std::string candidate_text = text_of(candidate);
      if (candidate_text.empty() || candidate_text == text) {
        skip_to(next_ + k);
        ++next_;
        return &candidate;
      }
    }
    return nullptr;
  }

  // Results passed over were spoken but are not in the paper.
  void skip_to(std::size_t position) {
    for (; next_ < position; ++next_) {
      if (confidence_level_of(*results_[next_]) != 0) ++counts_.added;
    }
  }

  std::vector<const json*> results_;
  std::size_t next_ = 0;
  SyllableCounts counts_;
};

}  // namespace

MarkedAnswer mark_answer(const json& paper_words, const std::vector<json>& results) {
  MarkedAnswer marked;
  // Item 4 always arrives here with an empty list. Each result counts by its own level, a level-0
  // result counts as missed, and nothing is ever added.
  if (count_paper_syllables(paper_words, 0) == 0) {
    // Free speech (or a paper without words): the results are the answer.
    for (const auto& result : results) {
      marked.words.push_back(result);
      if (!has_han(text_of(result))) continue;
      ++marked.counts.syllables;
      switch (confidence_level_of(result)) {
        case 1:
          ++marked.counts.right;
          break;
        case 2:
          ++marked.counts.defective;
          break;
        case 3:
          ++marked.counts.wrong;
          break;
        default:
          ++marked.counts.missed;
          break;
      }
    }
    return marked;
  }
  Marker marker(results);
  marked.words = marker.mark(paper_words, 0);
  marked.counts = marker.finish();
  return marked;
}

}  // namespace kestrix::server::api::records
