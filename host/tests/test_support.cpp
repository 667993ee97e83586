#include "test_support.hpp"

#include "logs/log_writer.hpp"

namespace kestrix::testing {

FakeShell::FakeShell() : config_(shell::builtin_config()) {}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string today_log() { return read_file(logs::log_file_path()); }

}  // namespace kestrix::testing
