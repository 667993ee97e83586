// `page` and `limit` of list requests: page from 1, a bounded limit.
#pragma once

#include <cstdint>

#include "api/api_call.hpp"

namespace kestrix::server::api {

struct Page {
  std::int64_t page = 1;
  std::int64_t limit = 20;
  std::int64_t offset() const { return (page - 1) * limit; }
};

// Absent fields take the defaults; a page below 1 or a limit outside 1..max_limit is refused.
Page read_page(const ApiCall& call, std::int64_t default_limit, std::int64_t max_limit = 100);

}  // namespace kestrix::server::api
