// Reference texts for the speech engine: every character followed by its numbered pinyin in
// brackets, "好(hao3) 人(ren2) ", with the client's neutral-tone and erhua rules.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrix::server::api::content {

using nlohmann::json;

// "hǎo" → "(hao3)", "nü" → "(nv)", "" → "".
std::string numbered_pinyin(const std::string& pinyin);

// "zǐ" → "zi0", "shang4" → "shang0"; "" when the text is not one plain syllable.
std::string neutral_form(const std::string& pinyin);

// Characters ({text, pinyin}) → "好(hao3) 人(ren2) " (with the final blank; "" for none).
std::string single_syllable_reference(const json& characters);

// Words (lists of characters) → "桌(zhuo1)子(zi0) 花(hua1)儿(er:1) " (final blank; "" for none).
std::string multi_syllable_reference(const json& words);

// Paragraphs of characters → "春(chun1)天(tian1)。": each character with the paper's own reading
// (polyphones and neutral tones as the paper has them), punctuation as it stands, a line per
// paragraph; "" when the paper gives no character a reading.
std::string essay_reference(const json& paragraphs);

// What a whole paper is read against, from its stored details: the characters of a
// single-syllable paper, the words of a multi-syllable paper, the plain text of an essay (all
// trimmed); "" for a topic, which is spoken freely.
std::string paper_reference_text(std::int64_t test_type, const json& details);

}  // namespace kestrix::server::api::content
