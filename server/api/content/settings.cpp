/*
 * Reads one content setting by name and parses its stored JSON text.
 */
#include "api/content/settings.hpp"

namespace kestrix::server::api::content {

nlohmann::json read_setting(storage::Connection& db, const std::string& name) {
  auto select = db.prepare("SELECT value FROM content_settings WHERE name = ?1");
  select.bind_all(name);
  if (!select.step()) return nullptr;
  auto value = nlohmann::json::parse(select.text(0), nullptr, false);
  // Text that fails to parse reads as null, the same as an unset setting.
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

}  // namespace kestrix::server::api::content
