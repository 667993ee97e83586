// Answers are kept as plain WAV files: what every player and the exam's answer detail can play.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kestrix::server::api::speech {

// Writes 16-bit mono PCM at `sample_rate` as a WAV file, through a temporary name so that no
// partial file is ever visible under the final one.
void write_wav(const std::filesystem::path& file, std::span<const std::int16_t> samples,
               int sample_rate);

}  // namespace kestrix::server::api::speech
