// Page and page size of list requests.
#pragma once

#include <cstdint>

#include "api/api_call.hpp"

namespace kestrix::server::api::content {

struct Page {
  std::int64_t page = 1;
  std::int64_t limit = 20;
  std::int64_t offset() const { return (page - 1) * limit; }
};

// `page` (from 1) and `limit` (1 to max_limit); absent fields take the defaults, anything out of
// range is refused as "参数错误: page" / "参数错误: limit".
Page read_page(const ApiCall& call, std::int64_t default_limit, std::int64_t max_limit = 100);

}  // namespace kestrix::server::api::content
