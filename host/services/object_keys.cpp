/*
 * Turns local paths into object keys for uploads: the prefix, a folder part and the file's name,
 * joined by join_parts, which drops empty parts. Paths are compared lexically only, and nothing is
 * read from disk. relative_below decides the folder part, and a name that is not valid UTF-8 gives
 * way to a fixed fallback.
 */
#include "services/object_keys.hpp"

#include <algorithm>
#include <initializer_list>

#include "services/recordings.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;

// Valid when the lossy conversion leaves the bytes unchanged.
bool is_utf8(const std::string& bytes) { return text::utf8_lossy(bytes) == bytes; }

std::string slashes_forward(std::string value) {
  std::replace(value.begin(), value.end(), '\\', '/');
  return value;
}

std::string_view without_outer_slashes(std::string_view value) { return text::trim(value, "/"); }

// The path's last named component: trailing separators are ignored, and "." or ".." name nothing.
std::optional<std::string> last_component(const fs::path& path) {
  // After normalizing, "day/min/" has an empty filename, so the name comes from its parent, "min";
  // ".", ".." and "/" end up with no name.
  std::string name = path.lexically_normal().filename().native();
  if (name.empty()) name = path.lexically_normal().parent_path().filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// `path` relative to `base` when it lies below it, compared component by component after
// resolving "." and ".." in both, so that "root/../elsewhere" does not count as below root.
std::optional<fs::path> relative_below(const fs::path& base, const fs::path& path) {
  fs::path normal_base = base.lexically_normal();
  if (normal_base == ".") normal_base.clear();  // every relative path lies below "."
  const fs::path normal_path = path.lexically_normal();
  auto base_it = normal_base.begin();
  auto path_it = normal_path.begin();
  for (; base_it != normal_base.end(); ++base_it, ++path_it) {
    // A trailing separator leaves an empty last component; it does not have to match.
    if (base_it->empty() && std::next(base_it) == normal_base.end()) break;
    if (path_it == normal_path.end() || *base_it != *path_it) return std::nullopt;
  }
  // What follows the base is the result, with empty components skipped: base "root/" and
  // "root/day/a.wav" give "day/a.wav", and a path equal to the base gives an empty path.
  fs::path rest;
  for (; path_it != normal_path.end(); ++path_it) {
    if (!path_it->empty()) rest /= *path_it;
  }
  return rest;
}

std::string join_parts(std::initializer_list<std::string_view> parts) {
  std::string key;
  for (std::string_view part : parts) {
    // An empty prefix or folder adds no slash, so {"", "day/min", "a.wav"} gives "day/min/a.wav".
    if (part.empty()) continue;
    if (!key.empty()) key += '/';
    key += part;
  }
  return key;
}

}  // namespace

std::string upload_file_name(const fs::path& file) {
  const auto name = last_component(file);
  return name && is_utf8(*name) ? *name : std::string(kFallbackFileName);
}

std::string build_remote_key_for_file_below(const fs::path& root, const fs::path& file,
                                            const std::optional<std::string>& prefix) {
  std::string folder;
  if (const auto below = relative_below(root, file.parent_path())) {
    folder = slashes_forward(text::path_text(*below));
    // With root ".", an absolute path keeps its leading "/" in the relative result; stripping it
    // keeps the key from starting with an empty part.
    folder.erase(0, folder.find_first_not_of('/'));
  }
  // Root "r", file "r/day/min/a.wav" and prefix "up" give "up/day/min/a.wav".
  return join_parts({without_outer_slashes(prefix.value_or("")), folder, upload_file_name(file)});
}

std::string build_remote_key_for_file(const fs::path& file,
                                      const std::optional<std::string>& prefix) {
  return build_remote_key_for_file_below(recordings_root_dir(), file, prefix);
}

std::string build_remote_key(const fs::path& folder, const fs::path& file,
                             const std::optional<std::string>& prefix) {
  const auto name = last_component(folder);
  const std::string folder_name = name && is_utf8(*name) ? *name : std::string(kFallbackFolderName);
  const auto below = relative_below(folder, file);
  // Folder "/data/rec" and file "/data/rec/day/a.wav" give "day/a.wav", so the key reads
  // "rec/day/a.wav" after the prefix.
  const std::string inside = slashes_forward(text::path_text(below ? *below : file));
  return join_parts({without_outer_slashes(prefix.value_or("")), folder_name, inside});
}

}  // namespace kestrix::services
