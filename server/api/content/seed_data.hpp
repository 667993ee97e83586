// The seed data kept in server/seed/: loaded into empty tables on first start, media copied.
#pragma once

#include <filesystem>

#include "storage/database.hpp"

namespace kestrix::server::api::content {

// $KESTRIX_SEED_DIR when set, else the folder "seed" beside the running program (an installed
// server), else server/seed/ of the source tree this server was built from.
std::filesystem::path seed_directory();

// Fills each group of content tables that is still empty (papers, categories, pronunciation,
// courses, notices, releases, settings), all in one transaction. Throws when a table is empty
// and the seed files cannot be read.
void load_seed_if_empty(storage::Connection& db, const std::filesystem::path& seed_dir);

// Copies seed_dir/media/** into the media folder, leaving files that are already there.
void copy_seed_media(const std::filesystem::path& seed_dir, const std::filesystem::path& media_dir);

}  // namespace kestrix::server::api::content
