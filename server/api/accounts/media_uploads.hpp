// Pictures learners upload: stored under media/uploads/ with a random name and remembered with
// their owner, so that only addresses this server handed out can become an avatar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api/accounts/image_format.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api::accounts {

inline constexpr std::size_t kMaxUploadBytes = 2 * 1024 * 1024;

void create_uploads_table(storage::Connection& db);

// Writes the picture and records it; answers its address below the server root,
// "/media/uploads/<32 hex digits>.<ext>".
std::string save_upload(storage::Connection& db, const std::filesystem::path& media_dir,
                        std::int64_t user_id, std::string_view data, ImageFormat format);

// The stored name of an upload address, relative ("/media/uploads/…", "media/uploads/…") or
// absolute on this server's public origin; nullopt for anything else.
std::optional<std::string> upload_name(std::string_view address, std::string_view public_origin);

bool upload_belongs_to(storage::Connection& db, const std::string& name, std::int64_t user_id);

}  // namespace kestrix::server::api::accounts
