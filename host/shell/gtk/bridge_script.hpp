// The page side of the bridge, injected at document start into the application's pages.
#pragma once

#include <string_view>

namespace kestrix::shell::gtk {

inline constexpr std::string_view kBridgeMessageHandler = "kestrix";
inline constexpr std::string_view kInvokePathPrefix = "/__kestrix__/invoke/";
// Content type of arguments with one value as raw bytes (a recording's data).
inline constexpr std::string_view kArgsWithBytesType = "application/x-kestrix-args-with-bytes";

// Bodies above this size go through a POST on the app:// scheme, which carries tens of megabytes
// in tens of milliseconds; smaller calls use the script-message channel, which has less overhead
// per call but copies large values slowly.
inline constexpr std::size_t kSchemeTransportThreshold = 64 * 1024;

// The script, with the threshold filled in.
std::string bridge_script();

}  // namespace kestrix::shell::gtk
