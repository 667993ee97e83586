// The update endpoint's answer and version ordering. The manifest format is documented in
// server/api/updates/README.md, next to the server that produces it.
#pragma once

#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::services {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Semantic version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]" (a leading "v" is accepted).
struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release

  // Throws ManifestError on anything that is not a version.
  static SemVer parse(std::string_view text);
  std::string text() const;
};

// Precedence order; build metadata is ignored, as the versioning rules demand.
std::strong_ordering compare(const SemVer& a, const SemVer& b);
inline bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // of this platform's package
  std::string signature;  // the package's .minisig text
};

// Name of this build's platform in the manifest ("linux-x86_64").
std::string current_update_platform();

// Reads a manifest body for `platform`; throws ManifestError when it is malformed or has no
// package for that platform.
UpdateManifest parse_update_manifest(std::string_view body, std::string_view platform);

}  // namespace kestrix::services
