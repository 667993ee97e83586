// Text from the operating system whose encoding nobody promised: device and host names.
#pragma once

#include <string>
#include <string_view>

namespace kestrix::services {

// UTF-8 as it is; else the whole input read as GBK (Chinese systems' older encoding), strictly;
// else UTF-8 with every invalid sequence replaced by U+FFFD.
std::string safe_string(std::string_view bytes);

}  // namespace kestrix::services
