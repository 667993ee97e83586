/*
 * Stores uploaded pictures as files with random names, each with a database row naming its owner.
 * It turns addresses back into stored names and removes expired uploads. save_upload writes a
 * .partial file, records the row and then renames the file. remove_unused_uploads deletes the rows
 * in a transaction before deleting the files. upload_name accepts only names of the shape
 * is_stored_name checks.
 */
#include "api/accounts/media_uploads.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "api/accounts/accounts_store.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

constexpr std::string_view kUploadsPath = "/media/uploads/";

bool is_stored_name(std::string_view name) {
  const auto dot = name.find('.');
  // find gives the first dot, so the stem must be exactly 32 characters with no dot in it. A
  // .partial file fails because its extension reads as png.partial or the like.
  if (dot != 32) return false;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = name.substr(dot + 1);
  const bool hex = std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  return hex &&
         (extension == "png" || extension == "jpg" || extension == "gif" || extension == "webp");
}

}  // namespace

std::string save_upload(storage::Connection& db, const std::filesystem::path& media_dir,
                        std::int64_t user_id, std::string_view data, ImageFormat format) {
  const std::string name = random_hex(16) + "." + image_extension(format);
  const std::filesystem::path folder = media_dir / "uploads";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / name;
  const std::filesystem::path partial = folder / (name + ".partial");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  try {
    // The row goes in before the rename, so a file under its final name has a row. On a failure in
    // either step, the partial file and the row are both removed.
    insert_upload(db, name, user_id, static_cast<std::int64_t>(data.size()));
    std::filesystem::rename(partial, file);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    delete_upload(db, name);
    throw;
  }
  return upload_address(name);
}

std::string upload_address(const std::string& name) { return std::string(kUploadsPath) + name; }

std::optional<std::string> upload_name(std::string_view address, std::string_view public_origin) {
  // The origin is stripped only when a slash follows it, so an origin that is merely a prefix of a
  // longer host does not match.
  if (!public_origin.empty() && address.starts_with(public_origin) &&
      address.substr(public_origin.size()).starts_with("/")) {
    address.remove_prefix(public_origin.size());
  }
  if (address.starts_with(kUploadsPath)) {
    address.remove_prefix(kUploadsPath.size());
  } else if (address.starts_with(kUploadsPath.substr(1))) {
    address.remove_prefix(kUploadsPath.size() - 1);
  } else {
    return std::nullopt;
  }
  if (!is_stored_name(address)) return std::nullopt;
  return std::string(address);
}

void remove_unused_uploads(storage::Connection& db, const std::filesystem::path& media_dir,
                           std::optional<std::int64_t> user_id, std::int64_t now) {
  std::vector<std::string> names;
  {
    storage::Transaction transaction(db);
    // upload_address("") is the prefix that avatars are stored with, so unused_upload_names can
    // compare each avatar with the prefix plus the name.
    names = unused_upload_names(db, user_id, now - kUnusedUploadSeconds, upload_address(""));
    for (const auto& name : names) delete_upload(db, name);
    transaction.commit();
  }
  // Files go once their rows are gone, so no address handed out can point at a missing row.
  for (const auto& name : names) {
    std::error_code ignored;
    std::filesystem::remove(media_dir / "uploads" / name, ignored);
  }
}

}  // namespace kestrix::server::api::accounts
