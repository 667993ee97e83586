// Open to everyone: notices, the release history and the start-up information with the newest
// version.
#include "api/content/site_routes.hpp"

#include <string>

#include "api/content/content_store.hpp"
#include "api/content/media_address.hpp"
#include "api/content/release_versions.hpp"
#include "api/updates/update_catalogue.hpp"

namespace kestrix::server::api::content {

namespace {

// Absent means any platform; a given one must be a positive number.
std::int64_t read_platform(const ApiCall& call) {
  const std::int64_t platform = call.integer_or("platform", 0);
  if (platform < 0 || platform > 100) throw ApiError("参数错误: platform");
  return platform;
}

ApiReply notice_list(ApiCall& call) {
  const std::int64_t platform = read_platform(call);
  auto db = call.context().db.lease();
  json lists = json::array();
  for (const Notice& notice : list_notices(*db, platform)) {
    lists.push_back({{"id", notice.id},
                     {"title", notice.title},
                     {"content", notice.content},
                     {"create_time", notice.create_time},
                     {"attachment", media_address(call.context(), notice.attachment)}});
  }
  return ApiReply(json{{"lists", std::move(lists)}});
}

ApiReply version_history(ApiCall& call) {
  const std::int64_t platform = read_platform(call);
  // Not a paged list (there is no `page`), and its refusal names the field alone.
  const std::int64_t limit = call.integer_or("limit", 20);
  if (limit < 1 || limit > 100) throw ApiError("参数错误: limit");
  auto db = call.context().db.lease();
  json list = json::array();
  for (const Release& release : list_releases(*db, platform, limit)) {
    list.push_back({{"id", release.id},
                    {"version", release.version},
                    {"enforce", release.enforce},
                    {"create_date", release.create_date},
                    {"content", release.content}});
  }
  return ApiReply(json{{"list", std::move(list)}});
}

ApiReply start_up(ApiCall& call) {
  const std::int64_t platform = read_platform(call);
  const std::string version_text = call.text_or("version", "");
  std::optional<std::vector<long>> running;
  if (!version_text.empty()) {
    running = parse_version(version_text);
    if (!running) throw ApiError("版本号格式不正确");
  }

  auto db = call.context().db.lease();
  json version_data = nullptr;
  bool enforce = false;
  std::string newest;
  for (const Release& release : list_releases(*db, platform, std::nullopt)) {
    const bool forced = release.enforce == 1;
    if (newest.empty()) {
      newest = release.version;
      // Without the caller's version only the newest release's own flag can be told.
      if (!running) enforce = forced;
    }
    // An update is mandatory when any release newer than the caller's is mandatory.
    const auto parsed = parse_version(release.version);
    if (running && forced && parsed && compare_versions(*parsed, *running) > 0) enforce = true;
  }
  // A release published as a signed package in DATA/updates needs no database row: learners are
  // offered it, with its notes, as soon as it is newer than every recorded release. Pre-releases
  // stay with the self-updater's own channel.
  std::string package_notes;
  if (const auto manifest = updates::latest_manifest(call.context().config.data_dir / "updates",
                                                     call.context().config.public_origin)) {
    const std::string published = (*manifest)["version"];
    const auto parsed = parse_version(published);
    const auto recorded = parse_version(newest);
    if (parsed && (!recorded || compare_versions(*parsed, *recorded) > 0)) {
      newest = published;
      package_notes = (*manifest)["notes"];
    }
  }
  if (!newest.empty()) {
    json packages = json::object();
    const json stored = read_setting(*db, "packages");
    if (stored.is_object()) {
      for (const auto& [kind, address] : stored.items()) {
        if (address.is_string())
          packages[kind] = media_address(call.context(), address.get<std::string>());
      }
    }
    const json upgrade_text = read_setting(*db, "upgrade_text");
    version_data = {{"new_version", newest},
                    {"enforce", enforce ? 1 : 0},
                    {"upgrade_text", !package_notes.empty()     ? package_notes
                                     : upgrade_text.is_string() ? upgrade_text.get<std::string>()
                                                                : ""},
                    {"packages", std::move(packages)}};
  }
  return ApiReply(json{{"versionData", std::move(version_data)}});
}

}  // namespace

void register_site_routes(ApiRoutes& api) {
  api.get("/configuration/noticeList", notice_list);
  api.get("/common/versionHistory", version_history);
  api.get("/common/init", start_up);
}

}  // namespace kestrix::server::api::content
