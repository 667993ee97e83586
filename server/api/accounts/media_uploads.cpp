#include "api/accounts/media_uploads.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

constexpr std::string_view kUploadsPath = "/media/uploads/";

bool is_stored_name(std::string_view name) {
  const auto dot = name.find('.');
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
    db.prepare("INSERT INTO uploads (name, user_id, bytes) VALUES (?1, ?2, ?3)")
        .bind_all(name, user_id, static_cast<std::int64_t>(data.size()))
        .run();
    std::filesystem::rename(partial, file);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    db.prepare("DELETE FROM uploads WHERE name = ?1").bind_all(name).run();
    throw;
  }
  return std::string(kUploadsPath) + name;
}

std::optional<std::string> upload_name(std::string_view address, std::string_view public_origin) {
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

std::int64_t stored_upload_bytes(storage::Connection& db, std::int64_t user_id) {
  auto row = db.prepare("SELECT COALESCE(SUM(bytes), 0) FROM uploads WHERE user_id = ?1");
  row.bind_all(user_id);
  row.step();
  return row.integer(0);
}

void remove_unused_uploads(storage::Connection& db, const std::filesystem::path& media_dir,
                           std::optional<std::int64_t> user_id, std::int64_t now) {
  std::vector<std::string> names;
  {
    storage::Transaction transaction(db);
    auto rows = db.prepare(R"sql(
        SELECT name FROM uploads u
        WHERE (?1 IS NULL OR u.user_id = ?1) AND u.created_at < ?2
          AND NOT EXISTS (SELECT 1 FROM users WHERE id = u.user_id AND avatar = ?3 || u.name))sql");
    rows.bind_all(user_id, now - kUnusedUploadSeconds, kUploadsPath);
    while (rows.step()) names.push_back(rows.text(0));
    for (const auto& name : names)
      db.prepare("DELETE FROM uploads WHERE name = ?1").bind_all(name).run();
    transaction.commit();
  }
  // Files go once their rows are gone, so no address handed out can point at a missing row.
  for (const auto& name : names) {
    std::error_code ignored;
    std::filesystem::remove(media_dir / "uploads" / name, ignored);
  }
}

bool upload_belongs_to(storage::Connection& db, const std::string& name, std::int64_t user_id) {
  auto row = db.prepare("SELECT 1 FROM uploads WHERE name = ?1 AND user_id = ?2");
  row.bind_all(name, user_id);
  return row.step();
}

}  // namespace kestrix::server::api::accounts
