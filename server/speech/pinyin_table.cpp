/*
 * Finds one character in the sorted generated table by binary search; an absent character gives an
 * empty string.
 */
#include "speech/pinyin_table.hpp"

#include <algorithm>

namespace kestrix::server::speech {

std::string table_pinyin(std::string_view character) {
  const PinyinTableEntry* end = kPinyinTable + kPinyinTableSize;
  auto it = std::lower_bound(
      kPinyinTable, end, character,
      [](const PinyinTableEntry& entry, std::string_view key) { return entry.character < key; });
  if (it == end || it->character != character) return {};
  return std::string(it->pinyin);
}

}  // namespace kestrix::server::speech
