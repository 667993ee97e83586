// Small text helpers shared by the commands: lossy UTF-8 and the quoted form of a path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::text {

// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path as text (invalid sequences replaced).
std::string path_text(const std::filesystem::path& path);

// Double-quoted with backslashes, quotes and control characters escaped.
std::string quoted(std::string_view value);

// Number of Unicode scalar values in valid UTF-8.
std::size_t scalar_count(std::string_view utf8);

// Byte length of the first `count` scalar values (the whole text when it is shorter).
std::size_t scalar_prefix_bytes(std::string_view utf8, std::size_t count);

}  // namespace kestrix::text
