#include "api/paging.hpp"

namespace kestrix::server::api {

Page read_page(const ApiCall& call, std::int64_t default_limit, std::int64_t max_limit) {
  Page page;
  page.page = call.integer_or("page", 1);
  page.limit = call.integer_or("limit", default_limit);
  // A page far beyond any list would only overflow the offset.
  if (page.page < 1 || page.page > 1'000'000) throw ApiError("参数错误: page");
  if (page.limit < 1 || page.limit > max_limit) {
    throw ApiError("参数错误: limit（1 到 " + std::to_string(max_limit) + "）");
  }
  return page;
}

}  // namespace kestrix::server::api
