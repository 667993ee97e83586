/*
 * Reads a named integer and refuses the call unless it is present and above zero. Zero and
 * negatives get the generic parameter error.
 */
#include "api/content/required_id.hpp"

#include <string>

namespace kestrix::server::api::content {

std::int64_t required_id(const ApiCall& call, const char* key, const char* missing) {
  const auto id = call.integer(key);
  if (!id) throw ApiError(missing);
  if (*id <= 0) throw ApiError(std::string("参数错误: ") + key);
  return *id;
}

}  // namespace kestrix::server::api::content
