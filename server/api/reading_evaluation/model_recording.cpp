/*
 * Turns practice text into pinyin syllables, synthesises a 16 kHz WAV reading of them, and answers
 * its public address under the media path. The file name comes from a hash of the pinyin, so texts
 * that yield the same pinyin share one file.
 */
#include "api/reading_evaluation/model_recording.hpp"

#include <mutex>

#include "api/session_tokens.hpp"
#include "media/wav_file.hpp"
#include "speech/reference.hpp"
#include "speech/synthesis.hpp"

namespace kestrix::server::api::reading_evaluation {

std::string model_recording(const ServerContext& context, const std::string& text) {
  namespace evaluator = ::kestrix::server::speech;
  std::vector<std::size_t> tokens;
  const std::string pinyin =
      evaluator::synthesis_text(evaluator::reference_syllables(evaluator::parse_reference_text(text)), tokens);
  // synthesis_text fills tokens; with no known syllable there is nothing to synthesise, and the
  // empty address tells the caller so.
  if (tokens.empty()) return "";
  // Named by what is read, so the same material is synthesised once.
  const std::string relative = "model/" + sha256_hex(pinyin).substr(0, 32) + ".wav";
  const auto file = context.media_dir() / relative;
  std::error_code error;
  // An error from exists counts as the file being absent, so the reading is synthesised and
  // written again.
  if (!std::filesystem::exists(file, error)) {
    const auto reading = evaluator::synthesise_text(pinyin);
    std::filesystem::create_directories(file.parent_path());
    media::write_wav(file, reading->samples, 16000);
  }
  return context.config.public_origin + "/media/" + relative;
}

}  // namespace kestrix::server::api::reading_evaluation
