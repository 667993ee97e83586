#include "media/wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "storage/private_files.hpp"

namespace kestrix::server::media {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

void put_u16(std::string& out, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  out.append(bytes, 2);
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

[[noreturn]] void discard_and_fail(const char* what, const std::filesystem::path& path) {
  const int cause = errno;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  errno = cause;
  fail(what, path);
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
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return std::nullopt;
  std::optional<WavAudio> audio;
  // Chunks in any order; the format must come before the samples.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t length = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (length > bytes.size() - body) return std::nullopt;
    if (id == "fmt " && length >= 16) {
      if (u16(bytes, body) != 1 || u16(bytes, body + 14) != 16 || u16(bytes, body + 2) == 0)
        return std::nullopt;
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
  std::string bytes;
  bytes.reserve(44 + data_bytes);
  bytes += "RIFF";
  put_u32(bytes, 36 + data_bytes);
  bytes += "WAVEfmt ";
  put_u32(bytes, 16);  // PCM format block
  put_u16(bytes, 1);   // PCM
  put_u16(bytes, 1);   // mono
  put_u32(bytes, static_cast<std::uint32_t>(sample_rate));
  put_u32(bytes, static_cast<std::uint32_t>(sample_rate * 2));
  put_u16(bytes, 2);   // bytes per frame
  put_u16(bytes, 16);  // bits per sample
  bytes += "data";
  put_u32(bytes, data_bytes);
  // Samples are little-endian on every machine this runs on, as WAV wants them.
  bytes.append(reinterpret_cast<const char*>(samples.data()), data_bytes);

  // A name of this writer's own: two requests making the same file at once each write their own
  // copy, and whichever renames last leaves an equally whole file.
  static std::atomic<std::uint64_t> writers{0};
  const std::filesystem::path partial = file.string() + "." + std::to_string(::getpid()) + "." +
                                        std::to_string(writers.fetch_add(1)) + ".partial";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create", partial);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      ::close(fd);
      discard_and_fail("cannot write", partial);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // On the disk before it has its name, so that a crash never leaves a named file without its
  // samples.
  if (::fsync(fd) != 0) {
    ::close(fd);
    discard_and_fail("cannot flush", partial);
  }
  if (::close(fd) != 0) discard_and_fail("cannot close", partial);
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  if (error) discard_and_fail("cannot rename", partial);
  storage::sync_folder(file.parent_path());
}

}  // namespace kestrix::server::media
