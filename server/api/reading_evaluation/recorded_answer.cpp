/*
 * Evaluates a learner's recording only when the speech service kept it. The address is looked up
 * and claimed for the learner under one database lease. A kept result is answered again when it
 * was made for the same reading; otherwise the kept WAV is read from the media directory and
 * evaluated anew through the server's evaluation runner.
 */
#include "api/reading_evaluation/recorded_answer.hpp"

#include <fstream>

#include "api/api_call.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "media/wav_file.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server::api::reading_evaluation {
namespace {

namespace evaluator = ::kestrix::server::speech;

std::vector<std::int16_t> kept_samples(const ServerContext& context,
                                       const speech::KeptEvaluation& kept) {
  std::ifstream in(context.media_dir() / kept.recording, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened yields an empty string, which reaches read_wav like any other
  // unreadable audio.
  auto audio = media::read_wav(bytes);
  if (!audio) throw ApiError("录音不存在");
  return std::move(audio->samples);
}

bool evaluated_for(const speech::KeptEvaluation& kept,
                   const std::optional<std::string>& reference) {
  // Free speech reuses only a kept "freedom" evaluation; a reference reuses only a "chapter"
  // evaluation whose text same_reading accepts as the same.
  if (!reference) return kept.mode == "freedom";
  return kept.mode == "chapter" && speech::same_reading(kept.ref_text, *reference);
}

}  // namespace

nlohmann::json evaluate_learners_recording(ServerContext& context, std::int64_t user_id,
                                           const std::string& address,
                                           const std::optional<std::string>& reference) {
  std::optional<speech::KeptEvaluation> kept;
  {
    auto db = context.db.lease();
    kept = speech::kept_evaluation_at(*db, context, address);
    if (!kept) throw ApiError("录音无效：只接受评测服务为你评测过的录音");
    if (!speech::claim_evaluation(*db, kept->id, user_id)) {
      throw ApiError("录音无效：这段录音属于其他账号");
    }
  }
  if (evaluated_for(*kept, reference)) {
    // Parsing without exceptions returns a discarded value for bad JSON, which is not an object,
    // so a damaged kept result falls through to a new evaluation.
    auto result = nlohmann::json::parse(kept->result_json, nullptr, false);
    if (result.is_object()) return result;
  }
  const auto samples = kept_samples(context, *kept);
  evaluator::EvaluationRequest request;
  request.free_speech = !reference;
  if (reference) request.reference = evaluator::parse_reference_text(*reference);
  request.samples = samples;
  try {
    // run may refuse with EvaluationsBusy, which becomes an ApiError the client can retry.
    return context.evaluations.run([&request] { return evaluator::evaluate(request); });
  } catch (const EvaluationsBusy&) {
    throw ApiError("评测繁忙，请稍后重试");
  }
}

}  // namespace kestrix::server::api::reading_evaluation
