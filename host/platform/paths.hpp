// Where the application keeps its files on this operating system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::platform {

// The application-support folder ("kestrix"); not created here.
std::filesystem::path app_support_root();

// The web view's persistent storage (local storage, caches), owned by the bundle identifier.
std::filesystem::path webview_data_dir(std::string_view identifier);
std::filesystem::path webview_cache_dir(std::string_view identifier);

// Path of the running executable, for restarts.
std::filesystem::path current_executable();

}  // namespace kestrix::platform
