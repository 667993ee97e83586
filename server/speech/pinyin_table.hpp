// The pinyin of the characters in the seeded content, for reference texts without annotations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix::server::speech {

struct PinyinTableEntry {
  std::string_view character;
  std::string_view pinyin;  // numbered, neutral as 0
};

// Sorted by character (UTF-8 byte order); generated at build time.
extern const PinyinTableEntry kPinyinTable[];
extern const std::size_t kPinyinTableSize;

// The table's reading of one character, or "" when the seed never shows it.
std::string table_pinyin(std::string_view character);

}  // namespace kestrix::server::speech
