// Hands an address or a folder to the system's default handler.
#pragma once

#include <optional>
#include <string>

namespace kestrix::platform {

// Opens `target` (a URL or a local path) detached from the host; answers the failure's
// description, or nothing on success.
std::optional<std::string> open_with_default_handler(const std::string& target);

}  // namespace kestrix::platform

namespace kestrix::platform {

// Shows the item's folder in the file manager.
std::optional<std::string> reveal_in_file_manager(const std::string& path);

}  // namespace kestrix::platform
