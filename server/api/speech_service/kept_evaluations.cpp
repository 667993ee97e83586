/*
 * Saves a finished answer as a WAV file below the media folder plus a database row, and finds that
 * row again from the answer's address. keep_answer writes the file before the row. media_path_of
 * reduces an address to its media path, and kept_evaluation_at accepts only paths under
 * kAnswerFolder. same_reading compares two reference texts character by character.
 */
#include "api/speech_service/kept_evaluations.hpp"

#include <algorithm>
#include <vector>

#include "api/local_time.hpp"
#include "api/session_tokens.hpp"
#include "media/wav_file.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server::api::speech {
namespace {

constexpr std::string_view kMediaPath = "/media/";
constexpr int kSampleRate = ::kestrix::server::speech::kSampleRate;

// Flattens the parsed words into one sequence of characters, so that word grouping does not affect
// comparison.
std::vector<::kestrix::server::speech::ReferenceCharacter> characters_of(std::string_view text) {
  std::vector<::kestrix::server::speech::ReferenceCharacter> characters;
  for (auto& word : ::kestrix::server::speech::parse_reference_text(text)) {
    for (auto& character : word) characters.push_back(std::move(character));
  }
  return characters;
}

}  // namespace

std::string keep_answer(ServerContext& context, std::span<const std::int16_t> samples,
                        KeptEvaluation evaluation) {
  const std::int64_t now = now_seconds();
  // The recording goes into a folder named for the local date, with 32 hex digits from
  // random_hex(16) as its file name.
  evaluation.recording =
      std::string(kAnswerFolder) + local_time_text(now, "%Y%m%d") + "/" + random_hex(16) + ".wav";
  // 16000 samples give 1.0 s.
  evaluation.recording_seconds = static_cast<double>(samples.size()) / kSampleRate;
  evaluation.created_at = now;
  const auto file = context.media_dir() / evaluation.recording;
  std::filesystem::create_directories(file.parent_path());
  // The WAV is written before the row, so a kept evaluation always names a file that exists.
  media::write_wav(file, samples, kSampleRate);
  keep_evaluation(*context.db.lease(), evaluation);
  return context.config.public_origin + "/media/" + evaluation.recording;
}

std::optional<std::string> media_path_of(const ServerContext& context, std::string_view address) {
  const std::string& origin = context.config.public_origin;
  // The public origin is stripped first, so an address on it is reduced to the same "/media/…"
  // form.
  if (!origin.empty() && address.starts_with(origin)) address.remove_prefix(origin.size());
  if (address.starts_with(kMediaPath)) {
    address.remove_prefix(kMediaPath.size());
  } else if (address.starts_with(kMediaPath.substr(1))) {
    address.remove_prefix(kMediaPath.size() - 1);
  } else {
    return std::nullopt;
  }
  // An address with nothing after the media prefix, or one carrying a query, is refused.
  if (address.empty() || address.find('?') != std::string_view::npos) return std::nullopt;
  return std::string(address);
}

std::optional<KeptEvaluation> kept_evaluation_at(storage::Connection& db,
                                                 const ServerContext& context,
                                                 std::string_view address) {
  const auto path = media_path_of(context, address);
  // Only paths under kAnswerFolder are looked up, so other media files never match an evaluation.
  if (!path || !path->starts_with(kAnswerFolder)) return std::nullopt;
  return find_kept_evaluation(db, *path);
}

bool same_reading(std::string_view reference, std::string_view other) {
  const auto a = characters_of(reference), b = characters_of(other);
  // The four-iterator std::equal also requires equal lengths. Each character must match on both
  // its text and its pinyin.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.text == y.text && x.pinyin == y.pinyin;
  });
}

}  // namespace kestrix::server::api::speech
