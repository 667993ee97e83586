#include "test_support.hpp"

#include <cstdlib>

#include "logs/log_writer.hpp"

namespace kestrix::testing {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
  setenv("HOME", path_.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
}

TempHome::~TempHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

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
