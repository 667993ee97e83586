#include "api/reading_evaluation/reading_evaluation_routes.hpp"

#include "api/reading_evaluation/model_recording.hpp"
#include "api/reading_evaluation/recorded_answer.hpp"
#include "speech/evaluator.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api {
namespace {

using nlohmann::json;

// The material as the evaluator reads it: the reference text when the client built one, else the
// characters themselves — one word each for single syllables (item type 1).
std::string material(const ApiCall& call) {
  const std::string ref_text(text::trim(call.text_or("ref_text", "")));
  if (!ref_text.empty()) return ref_text;
  const std::string characters(text::trim(call.text_or("character", "")));
  if (call.integer_or("test_type", 1) != 1) return characters;
  std::string spaced;
  for (std::size_t i = 0; i < characters.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(characters[i]);
    if (lead >= 0xf0) length = 4;
    else if (lead >= 0xe0) length = 3;
    else if (lead >= 0xc0) length = 2;
    spaced += characters.substr(i, length) + " ";
    i += length;
  }
  return spaced;
}

// Without `mine_audio`: the model recording. With it: the learner's recording evaluated against
// the material, with the model recording and the recording's address.
ApiReply follow_reading(ApiCall& call) {
  call.user_id();
  const std::string text = material(call);
  if (text::trim(text).empty()) throw ApiError("请提供要朗读的内容");
  if (!text::utf8_length(text)) throw ApiError("参数错误: character");
  const ServerContext& context = call.context();
  json data = {{"standard_audio", reading_evaluation::model_recording(context, text)}};
  const std::string mine_audio = call.text_or("mine_audio", "");
  if (mine_audio.empty()) return ApiReply(std::move(data));

  const auto samples = reading_evaluation::read_recorded_answer(context, mine_audio);
  namespace evaluator = ::kestrix::server::speech;
  evaluator::EvaluationRequest request;
  request.reference = evaluator::parse_reference_text(text);
  request.samples = samples;
  json result = evaluator::evaluate(request);
  for (const char* key : {"words", "overall", "accuracy", "fluency", "integrity", "duration"}) {
    if (result.contains(key)) data[key] = result[key];
  }
  data["mine_audio"] = mine_audio;
  return ApiReply(std::move(data));
}

}  // namespace

void register_reading_evaluation_routes(ApiRoutes& api) {
  api.post("/test_paper/followReading", follow_reading);
}

}  // namespace kestrix::server::api
