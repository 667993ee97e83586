// Decode-and-save of a 240-second answer (7,680,044 bytes) against one write(2) of the same bytes
// into a new file, taken in turn: the answer sent as a JSON array of numbers, and as the page
// sends it (the arguments, then the raw bytes).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "figures.hpp"
#include "platform/files.hpp"
#include "services/recordings.hpp"
#include "shell/command_args.hpp"
#include "shell/invoke_payload.hpp"
#include "temp_dirs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kAnswerBytes = 7'680'044;  // 240 s of 16 kHz 16-bit mono plus the WAV header

template <typename Work>
double time_ms(Work&& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const int runs = kestrix::bench::repeats(41, 5);
  const kestrix::testing::TempDir scratch;
  const std::filesystem::path& root = scratch.path();

  std::vector<std::uint8_t> audio(kAnswerBytes);
  for (std::size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
  std::string body = R"({"fileName":"20260101120000_abc123","data":[)";
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (i) body += ',';
    body += std::to_string(audio[i]);
  }
  body += R"(],"recordingType":"topic_speaking"})";

  std::string raw_body = "data\n";
  raw_body += R"({"fileName":"20260101120000_abc123","recordingType":"topic_speaking"})";
  raw_body += '\n';
  raw_body.append(reinterpret_cast<const char*>(audio.data()), audio.size());

  // Parses the body and saves the answer, as the command does; the file is removed after.
  const auto save_ms = [&](auto parse) {
    std::string saved;
    const double ms = time_ms([&] {
      kestrix::shell::Args args("save_recording", parse());
      auto file_name = args.text("fileName");
      auto data = args.bytes("data");
      auto type = args.text("recordingType");
      saved = kestrix::services::save_recording_at(root, std::chrono::system_clock::now(),
                                                   file_name, data, type)
                  .file_path;
    });
    // Kept, every run's file would add to the dirty pages that the kernel writes back, and the
    // later runs of every side would wait on that more than the first.
    std::filesystem::remove(saved);
    return ms;
  };
  // Into a new file, as the command writes: replacing an old one would time its truncation too.
  const auto write_ms = [&] {
    const auto raw = root / "raw.wav";
    const double ms = time_ms([&] {
      std::error_code error;
      kestrix::platform::File file = kestrix::platform::open_for_writing(
          raw, kestrix::platform::WriteMode::replace, std::filesystem::perms{0666}, error);
      file.write_all({reinterpret_cast<const char*>(audio.data()), audio.size()});
    });
    std::filesystem::remove(raw);
    return ms;
  };

  // The command's "Saved recording" line would flood the report.
  std::ostringstream discarded;
  auto* console = std::cout.rdbuf(discarded.rdbuf());
  std::vector<double> from_numbers, from_bytes, raw_write;
  for (int run = 0; run < runs + 1; ++run) {
    const double numbers = save_ms([&] { return kestrix::shell::parse_invoke_body(body); });
    const double bytes =
        save_ms([&] { return kestrix::shell::parse_invoke_body_with_bytes(raw_body); });
    const double write = write_ms();
    discarded.str({});
    if (run == 0) continue;  // warm-up
    from_numbers.push_back(numbers);
    from_bytes.push_back(bytes);
    raw_write.push_back(write);
  }
  std::cout.rdbuf(console);

  std::printf("save_recording of a 240 s answer (%zu bytes, %.1f MB of JSON), %d runs in turn\n",
              kAnswerBytes, body.size() / 1e6, runs);
  kestrix::bench::print_ratio("decode-and-save, array of numbers", from_numbers,
                              "one write(2) of the bytes", raw_write, 2, "ms", "<= 10x");
  kestrix::bench::print_ratio("decode-and-save, raw bytes (the page's way)", from_bytes,
                              "one write(2) of the bytes", raw_write, 2, "ms", "<= 10x");
  return 0;
}
