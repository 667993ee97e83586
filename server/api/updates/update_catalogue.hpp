// The packages dropped into data_dir/updates/, read fresh on every request so that a new
// release needs no restart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrix::server::updates {

// Orders "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]" by precedence; nullopt for anything else.
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;
  static std::optional<Version> parse(const std::string& text);
};
bool operator<(const Version& a, const Version& b);

// The manifest of the newest version folder with at least one signed package; nullopt when
// there is none. Package addresses start with `origin` ("http://127.0.0.1:18080").
std::optional<nlohmann::ordered_json> latest_manifest(const std::filesystem::path& updates_dir,
                                                      const std::string& origin);

}  // namespace kestrix::server::updates
