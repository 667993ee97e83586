#include "media/wav_file.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrix::server::media {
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

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<WavAudio> read_wav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
  std::optional<WavAudio> audio;
  // Chunks in any order; the format must come before the samples.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t length = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (length > bytes.size() - body) return std::nullopt;
    if (id == "fmt " && length >= 16) {
      if (u16(bytes, body) != 1 || u16(bytes, body + 14) != 16 || u16(bytes, body + 2) == 0) return std::nullopt;
      audio = WavAudio{u32(bytes, body + 4), u16(bytes, body + 2), {}};
    } else if (id == "data") {
      if (!audio) return std::nullopt;
      audio->samples.resize(length / 2);
      std::memcpy(audio->samples.data(), bytes.data() + body, audio->samples.size() * 2);
      return audio;
    }
    at = body + length + (length & 1);
  }
  return std::nullopt;
}

void write_wav(const std::filesystem::path& file, std::span<const std::int16_t> samples,
               int sample_rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  const std::filesystem::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);  // PCM format block
    put_u16(out, 1);   // PCM
    put_u16(out, 1);   // mono
    put_u32(out, static_cast<std::uint32_t>(sample_rate));
    put_u32(out, static_cast<std::uint32_t>(sample_rate * 2));
    put_u16(out, 2);   // bytes per frame
    put_u16(out, 16);  // bits per sample
    out.write("data", 4);
    put_u32(out, data_bytes);
    // Samples are little-endian on every machine this runs on, as WAV wants them.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(data_bytes));
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  std::filesystem::rename(partial, file);
}

}  // namespace kestrix::server::media
