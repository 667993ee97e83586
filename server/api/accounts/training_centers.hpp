// Training organisations a learner can bind to, with a few seeded on first start.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "storage/database.hpp"

namespace kestrix::server::api::accounts {


// Adds the starting organisations to an empty table.
void seed_centers(storage::Connection& db);

// Active organisations, [{id, name}] in their order.
nlohmann::json active_centers(storage::Connection& db);

enum class BindResult { bound, unknown, disabled };

// Binds the learner to the organisation, replacing an earlier binding.
BindResult bind_center(storage::Connection& db, std::int64_t user_id, std::int64_t center_id);

// {id, name, code, status, bind_time_text} of the learner's organisation; nullopt when unbound.
std::optional<nlohmann::json> bound_center(storage::Connection& db, std::int64_t user_id);

}  // namespace kestrix::server::api::accounts
