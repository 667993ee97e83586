// Record ids the content endpoints are asked for: present, and a positive number.
#pragma once

#include <cstdint>

#include "api/api_call.hpp"

namespace kestrix::server::api::content {

// The id in `key`; refuses with `missing` when it is absent and with "参数错误: <key>" when it is
// not a positive number.
std::int64_t required_id(const ApiCall& call, const char* key, const char* missing);

}  // namespace kestrix::server::api::content
