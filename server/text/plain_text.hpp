// Plain text rules every part of the server shares: UTF-8 as the API accepts it, trimming what
// people leave around what they type, and ASCII case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::text {

// Number of code points; nullopt when the text is not valid UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
std::optional<std::size_t> utf8_length(std::string_view text);

// Without ASCII white space at either end.
std::string_view trim(std::string_view text);
// Also without the full-width space (U+3000) that Chinese input methods type.
std::string_view trim_blanks(std::string_view text);

// A–Z lowered; every other byte, UTF-8 included, as it is.
std::string ascii_lower(std::string_view text);

}  // namespace kestrix::server::text
