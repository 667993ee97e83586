// Chinese characters in UTF-8 text: what counts as one syllable of an answer.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrix::server::api::records {

// True when the text holds at least one CJK ideograph (punctuation and pinyin do not count).
bool has_han(std::string_view text);

// The number of CJK ideographs in the text.
std::size_t count_han(std::string_view text);

}  // namespace kestrix::server::api::records
