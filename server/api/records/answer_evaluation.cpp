/*
 * Checks that an answer's recording carries an evaluation the speech service kept for this very
 * item. item_reference_text builds the expected text for each item type; type 4 and any unknown
 * type get none. answer_evaluation looks up the kept evaluation by the submitted audio address and
 * refuses it when its mode or reference does not match the item. usage_within_recording bounds a
 * reported usage time by the recording's length.
 */
#include "api/records/answer_evaluation.hpp"

#include <algorithm>
#include <cmath>

#include "api/api_call.hpp"
#include "api/content/reference_text.hpp"
#include "api/records/speech_payload.hpp"
#include "api/speech_service/kept_evaluations.hpp"

namespace kestrix::server::api::records {
namespace {

constexpr int kTopicType = 4;

}  // namespace

std::string item_reference_text(const ExamPaper& paper, int test_type) {
  switch (test_type) {
    case 1: {
      // One character a word, as the paper lists them.
      json characters = json::array();
      // A word given as an array contributes only its first entry; an empty array contributes
      // nothing.
      for (const auto& word : paper.words(1)) {
        if (!word.is_array()) {
          characters.push_back(word);
        } else if (!word.empty()) {
          characters.push_back(word[0]);
        }
      }
      return content::single_syllable_reference(characters);
    }
    case 2:
      return content::multi_syllable_reference(paper.words(2));
    case 3: {
      // The paper's own readings first: a plain text would be read with the table's, which
      // miss its polyphones (地, 了, 种) and neutral tones.
      if (std::string annotated = content::essay_reference(paper.words(3)); !annotated.empty()) {
        return annotated;
      }
      // Second choice: the essay section's paper_result, when it is a non-empty string.
      const json& essay = paper.section(3);
      if (auto text = essay.find("paper_result"); text != essay.end() && text->is_string() &&
                                                  !text->get_ref<const std::string&>().empty()) {
        return text->get<std::string>();
      }
      std::string joined;
      // Last resort: the text fields of every character object, joined without separators.
      for (const auto& word : paper.words(3)) {
        for (const auto& character : word.is_array() ? word : json::array({word})) {
          if (character.is_object()) joined += character.value("text", "");
        }
      }
      return joined;
    }
    default:
      return "";
  }
}

int usage_within_recording(int usage_time, double recording_seconds) {
  // Clamps into floor to ceil-plus-margin of the recording. For 12.4 seconds, a usage of 5 becomes
  // 12, and a very large one becomes 13 plus kUsageMarginSeconds.
  const int least = static_cast<int>(std::floor(recording_seconds));
  const int most = static_cast<int>(std::ceil(recording_seconds)) + kUsageMarginSeconds;
  return std::clamp(usage_time, least, most);
}

std::optional<AnswerEvaluation> answer_evaluation(storage::Connection& db,
                                                  const ServerContext& context,
                                                  const ExamPaper& paper, int test_type,
                                                  const json& submitted) {
  const std::string address = read_speech_payload(submitted).audio_url;
  // No audio address means there is no evaluation to check, which is not an error.
  if (address.empty()) return std::nullopt;
  const auto kept = speech::kept_evaluation_at(db, context, address);
  if (!kept) throw ApiError("评测结果无效：该录音不是评测服务的评测结果，请重新作答");
  const bool free_speech = test_type == kTopicType;
  const std::string reference = item_reference_text(paper, test_type);
  // Topic answers need a freedom evaluation. Every other type needs a chapter evaluation that
  // reads the same as the item's reference, so an item with no reference text refuses every
  // recording.
  if (kept->mode != (free_speech ? "freedom" : "chapter") ||
      (!free_speech && (reference.empty() || !speech::same_reading(kept->ref_text, reference)))) {
    throw ApiError("评测结果与本题内容不符，请重新作答");
  }
  json result = json::parse(kept->result_json, nullptr, false);
  // A stored result that does not parse raises a plain runtime_error, not an ApiError message for
  // the learner.
  if (result.is_discarded()) throw std::runtime_error("a kept evaluation is not JSON");
  // The returned address is the public origin followed by /media/ and the kept recording's name.
  return AnswerEvaluation{kept->id, context.config.public_origin + "/media/" + kept->recording,
                          std::move(result), kept->recording_seconds};
}

}  // namespace kestrix::server::api::records
