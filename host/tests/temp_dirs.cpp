/*
 * Makes a uniquely named folder under the system temporary folder, removes it recursively on
 * destruction, and redirects HOME into one.
 */
#include "temp_dirs.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace kestrix::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

TempHome::TempHome() {
  setenv("HOME", path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace kestrix::testing
