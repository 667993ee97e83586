// Throw-away folders for tests and benchmarks, removed with the object.
#pragma once

#include <filesystem>

namespace kestrix::testing {

// A fresh folder under the system's temporary folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points HOME at a fresh folder so every path the host derives lands inside it.
class TempHome {
 public:
  TempHome();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path app_root() const { return path() / ".local/share/kestrix"; }
  std::filesystem::path logs() const { return app_root() / "logs"; }

 private:
  TempDir dir_;
};

}  // namespace kestrix::testing
