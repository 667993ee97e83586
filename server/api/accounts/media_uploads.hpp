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
// What one learner may keep uploaded at a time; pictures that never became the avatar expire.
inline constexpr std::int64_t kUploadQuotaBytes = 10 * 1024 * 1024;
inline constexpr std::int64_t kUnusedUploadSeconds = 60 * 60;

// Writes the picture and records it; answers its address below the server root,
// "/media/uploads/<32 hex digits>.<ext>".
std::string save_upload(storage::Connection& db, const std::filesystem::path& media_dir,
                        std::int64_t user_id, std::string_view data, ImageFormat format);

// "/media/uploads/<name>": where the stored picture is served, and how an avatar is kept.
std::string upload_address(const std::string& name);

// The stored name of an upload address, relative ("/media/uploads/…", "media/uploads/…") or
// absolute on this server's public origin; nullopt for anything else.
std::optional<std::string> upload_name(std::string_view address, std::string_view public_origin);

// Removes uploads older than kUnusedUploadSeconds that are not their owner's avatar: rows and
// files, for one learner or (nullopt) for everyone.
void remove_unused_uploads(storage::Connection& db, const std::filesystem::path& media_dir,
                           std::optional<std::int64_t> user_id, std::int64_t now);

}  // namespace kestrix::server::api::accounts
