// Single settings of the content area, stored as JSON values by name.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::content {

// The setting's value, or null when it is not set.
nlohmann::json read_setting(storage::Connection& db, const std::string& name);

}  // namespace kestrix::server::api::content
