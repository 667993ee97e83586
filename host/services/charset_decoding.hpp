// Answer bodies as text: decoded by the character set the answer declares, UTF-8 otherwise.
#pragma once

#include <string>
#include <string_view>

namespace kestrix::services {

// The lower-cased `charset` parameter of a Content-Type value; "" when there is none.
std::string charset_parameter(std::string_view content_type);

// `bytes` as UTF-8, decoded from the character set named by `label`. A leading byte-order mark
// wins over the label and is dropped; labels this host does not know are read as UTF-8, as
// browsers do; every byte that cannot be decoded becomes U+FFFD.
std::string decode_to_utf8(std::string_view bytes, std::string_view label);

}  // namespace kestrix::services
