// UTF-8 as the API accepts it: no overlong forms, surrogates or values past U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrix::server::api {

// Number of code points; nullopt when the text is not valid UTF-8.
std::optional<std::size_t> utf8_length(std::string_view text);

}  // namespace kestrix::server::api
