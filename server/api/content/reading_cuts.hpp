// Cutting running text (lists of {text, pinyin} characters) into sentences.
#pragma once

#include <nlohmann/json.hpp>

namespace kestrix::server::api::content {

using nlohmann::json;

// Splits one paragraph after each sentence end (。！？；… and their ASCII forms), keeping the
// closing quotation marks and brackets that follow an end with its sentence.
json split_sentences(const json& paragraph);

}  // namespace kestrix::server::api::content
