// Decode-and-save of a 240-second answer (7,680,044 bytes sent as a JSON array of numbers)
// against one write(2) of the same bytes, taken in turn.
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

  // The command's "Saved recording" line would flood the report.
  std::ostringstream discarded;
  auto* console = std::cout.rdbuf(discarded.rdbuf());
  std::vector<double> decode_and_save, raw_write;
  for (int run = 0; run < runs + 1; ++run) {
    std::string saved;
    double save = time_ms([&] {
      kestrix::shell::Args args("save_recording", kestrix::shell::parse_invoke_body(body));
      auto file_name = args.text("fileName");
      auto data = args.bytes("data");
      auto type = args.text("recordingType");
      saved = kestrix::services::save_recording_at(root, std::chrono::system_clock::now(),
                                                   file_name, data, type)
                  .file_path;
    });
    // Kept, every run's file would add to the dirty pages that the kernel writes back, and the
    // later runs of both sides would wait on that more than the first.
    std::filesystem::remove(saved);
    double write = time_ms([&] {
      std::error_code error;
      kestrix::platform::File file = kestrix::platform::open_for_writing(
          root / "raw.wav", kestrix::platform::WriteMode::replace, std::filesystem::perms{0666},
          error);
      file.write_all({reinterpret_cast<const char*>(audio.data()), audio.size()});
    });
    discarded.str({});
    if (run == 0) continue;  // warm-up
    decode_and_save.push_back(save);
    raw_write.push_back(write);
  }
  std::cout.rdbuf(console);

  std::printf("save_recording of a 240 s answer (%zu bytes, %.1f MB of JSON), %d runs in turn\n",
              kAnswerBytes, body.size() / 1e6, runs);
  kestrix::bench::print_ratio("decode-and-save", decode_and_save, "one write(2) of the bytes",
                              raw_write, 2, "ms", "<= 10x");
  return 0;
}
