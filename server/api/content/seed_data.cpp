/*
 * Locates the seed folder, loads its JSON files into content tables that are still empty, and
 * copies its media. load_seed_if_empty pairs each table with a seed file and an inserter from the
 * seed store. A table holding any row is skipped whole, with its file never read. copy_seed_media
 * runs on its own and only adds files that are absent.
 */
#include "api/content/seed_data.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "api/content/seed_store.hpp"

namespace kestrix::server::api::content {

using nlohmann::json;

namespace {

// The whole file is read and parsed without exceptions. A missing file or bad JSON becomes a
// runtime_error naming the path.
json read_seed_file(const std::filesystem::path& seed_dir, const char* name) {
  const auto file = seed_dir / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("seed file missing: " + file.string() +
                             " (set KESTRIX_SEED_DIR to the seed folder)");
  }
  std::stringstream text;
  text << in.rdbuf();
  json parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded())
    throw std::runtime_error("seed file is not valid JSON: " + file.string());
  return parsed;
}

}  // namespace

std::filesystem::path seed_directory() {
  // An empty variable counts as unset.
  if (const char* dir = std::getenv("KESTRIX_SEED_DIR"); dir != nullptr && dir[0] != '\0')
    return dir;
  // An installed server keeps its seed beside itself, so the installation can live anywhere.
  std::error_code error;
  // /proc/self/exe exists on Linux. If it cannot be read, or no seed folder sits beside the
  // program, the source-tree path is used.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = executable.parent_path() / "seed";
    if (std::filesystem::is_directory(beside, error)) return beside;
  }
  // A server run from its build folder: this file is server/api/content/seed_data.cpp.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "seed";
}

void load_seed_if_empty(storage::Connection& db, const std::filesystem::path& seed_dir) {
  struct Group {
    const char* table;
    const char* file;
    void (*insert)(storage::Connection&, const json&);
  };
  const Group groups[] = {
      {"papers", "papers.json", insert_seed_papers},
      {"paper_classifies", "classifies.json", insert_seed_classifies},
      {"pronounce_types", "pronounce.json", insert_seed_pronounce},
      {"courses", "courses.json", insert_seed_courses},
      {"notices", "notices.json", insert_seed_notices},
      {"releases", "releases.json", insert_seed_releases},
      {"content_settings", "settings.json", insert_seed_settings},
  };
  // Commit comes only after every empty group is filled, so an exception from any file leaves the
  // loop before commit.
  storage::Transaction tx(db);
  for (const auto& group : groups) {
    if (!table_is_empty(db, group.table)) continue;
    try {
      group.insert(db, read_seed_file(seed_dir, group.file));
    } catch (const json::exception& error) {
      throw std::runtime_error(std::string("seed file ") + group.file +
                               " has a bad entry: " + error.what());
    }
  }
  tx.commit();
}

void copy_seed_media(const std::filesystem::path& seed_dir,
                     const std::filesystem::path& media_dir) {
  namespace fs = std::filesystem;
  const fs::path from = seed_dir / "media";
  if (!fs::is_directory(from)) return;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    // The path relative to media/ is kept, so subfolders are rebuilt under media_dir.
    const fs::path target = media_dir / fs::relative(entry.path(), from);
    // A file already present is never overwritten, even if the seed copy differs.
    if (fs::exists(target)) continue;
    fs::create_directories(target.parent_path());
    // Copy under a temporary name first so that a half-copied file is never served.
    const fs::path partial = target.string() + ".part";
    // Overwriting lets a leftover .part from an interrupted copy be replaced.
    fs::copy_file(entry.path(), partial, fs::copy_options::overwrite_existing);
    fs::rename(partial, target);
  }
}

}  // namespace kestrix::server::api::content
