#include "api/learning/paging.hpp"

namespace kestrix::server::api::learning {

Paging read_paging(const ApiCall& call, std::int64_t default_limit, std::int64_t max_limit) {
  Paging paging;
  paging.page = call.integer_or("page", 1);
  paging.limit = call.integer_or("limit", default_limit);
  // Pages far beyond any real list would only overflow the offset.
  if (paging.page < 1 || paging.page > 100000) throw ApiError("参数错误: page");
  if (paging.limit < 1 || paging.limit > max_limit) {
    throw ApiError("参数错误: limit（1 到 " + std::to_string(max_limit) + "）");
  }
  return paging;
}

}  // namespace kestrix::server::api::learning
