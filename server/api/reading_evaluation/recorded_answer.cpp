#include "api/reading_evaluation/recorded_answer.hpp"

#include <fstream>
#include <string_view>

#include "api/api_call.hpp"
#include "http/static_files.hpp"
#include "media/wav_file.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server::api::reading_evaluation {
namespace {

constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uintmax_t kLongestAnswerBytes = 300ull * kSampleRate * 2;
constexpr std::string_view kMediaPath = "/media/";

// The path below the media folder, or nullopt for an address elsewhere.
std::optional<std::string> media_relative(std::string_view address, std::string_view public_origin) {
  if (!public_origin.empty() && address.starts_with(public_origin)) address.remove_prefix(public_origin.size());
  if (address.starts_with(kMediaPath)) return std::string(address.substr(kMediaPath.size()));
  if (address.starts_with(kMediaPath.substr(1))) return std::string(address.substr(kMediaPath.size() - 1));
  return std::nullopt;
}

}  // namespace

std::vector<std::int16_t> read_recorded_answer(const ServerContext& context, const std::string& address) {
  const auto relative = media_relative(address, context.config.public_origin);
  if (!relative || relative->empty() || relative->find('?') != std::string::npos) {
    throw ApiError("录音地址无效：只接受本服务器上的录音");
  }
  const auto file = http::file_below(context.media_dir(), *relative);
  if (!file) throw ApiError("录音不存在");
  std::error_code error;
  const auto size = std::filesystem::file_size(*file, error);
  if (error || size > kLongestAnswerBytes + 4096) throw ApiError("录音超过 300 秒");

  std::ifstream in(*file, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  auto audio = media::read_wav(bytes);
  if (!audio || audio->sample_rate != kSampleRate || audio->channels != 1) {
    throw ApiError("录音格式错误：应为 16 kHz 单声道 16 位 WAV");
  }
  return std::move(audio->samples);
}

nlohmann::json evaluate_recorded_answer(const ServerContext& context, const std::string& address,
                                        const std::optional<std::string>& reference) {
  const auto samples = read_recorded_answer(context, address);
  namespace evaluator = ::kestrix::server::speech;
  evaluator::EvaluationRequest request;
  request.free_speech = !reference;
  if (reference) request.reference = evaluator::parse_reference_text(*reference);
  request.samples = samples;
  return evaluator::evaluate(request);
}

}  // namespace kestrix::server::api::reading_evaluation
