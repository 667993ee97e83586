// Answers are kept as plain WAV files: what every player and the exam's answer detail can play.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrix::server::media {

// Writes 16-bit mono PCM at `sample_rate` as a WAV file, through a temporary name so that no
// partial file is ever visible under the final one.
void write_wav(const std::filesystem::path& file, std::span<const std::int16_t> samples,
               int sample_rate);

struct WavAudio {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// The samples of a 16-bit PCM WAV file's bytes; nullopt for anything else.
std::optional<WavAudio> read_wav(std::string_view bytes);

}  // namespace kestrix::server::media
