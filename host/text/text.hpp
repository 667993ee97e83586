// Small text helpers shared by every layer of the host: lossy UTF-8, case, trimming, and the
// quoted form of a path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::text {

// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Upper case by Unicode rules, of the text made valid first.
std::string utf8_upper(std::string_view bytes);

// ASCII letters in lower case; every other byte as it is.
std::string ascii_lower(std::string_view value);

// Without leading and trailing characters from `whitespace`.
std::string_view trim(std::string_view value, std::string_view whitespace = " \t");

// A path as text (invalid sequences replaced).
std::string path_text(const std::filesystem::path& path);

// Double-quoted with backslashes, quotes and control characters escaped.
std::string quoted(std::string_view value);

// Number of Unicode scalar values in valid UTF-8.
std::size_t scalar_count(std::string_view utf8);

// Byte length of the first `count` scalar values (the whole text when it is shorter).
std::size_t scalar_prefix_bytes(std::string_view utf8, std::size_t count);

}  // namespace kestrix::text
