/*
 * Writes mono 16-bit PCM samples as a WAV file, a 44-byte header followed by the raw samples.
 * Everything goes first into a sibling ".partial" file, which is renamed over the target only
 * after a successful flush, so the target name never holds a half-written file.
 */
#include "api/speech_service/wav_file.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrix::server::api::speech {
namespace {

void put_u32(std::ofstream& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.write(bytes, 4);
}

void put_u16(std::ofstream& out, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  out.write(bytes, 2);
}

}  // namespace

void write_wav(const std::filesystem::path& file, std::span<const std::int16_t> samples,
               int sample_rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  const std::filesystem::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    // The RIFF size counts everything after these eight bytes, that is 36 header bytes plus the
    // data: 43200 samples give 86400 + 36 = 86436.
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);  // PCM format block
    put_u16(out, 1);   // PCM
    put_u16(out, 1);   // mono
    put_u32(out, static_cast<std::uint32_t>(sample_rate));
    // The byte rate is the sample rate times two bytes per mono frame: 16000 Hz gives 32000.
    put_u32(out, static_cast<std::uint32_t>(sample_rate * 2));
    put_u16(out, 2);   // bytes per frame
    put_u16(out, 16);  // bits per sample
    out.write("data", 4);
    put_u32(out, data_bytes);
    // Samples are little-endian on every machine this runs on, as WAV wants them.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(data_bytes));
    // If any write failed, the partial file is deleted and an exception is thrown, so the target
    // keeps what it held before.
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  // The stream was closed when the block above ended, so the whole file is on disk before it takes
  // the target's name.
  std::filesystem::rename(partial, file);
}

}  // namespace kestrix::server::api::speech
