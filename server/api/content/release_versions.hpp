// Dotted release numbers ("2.7.0") compared part by part as numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix::server::api::content {

// "2.10.1" → {2, 10, 1}; nullopt unless the text is numbers joined by single dots (a leading
// "v" is allowed).
std::optional<std::vector<long>> parse_version(const std::string& text);

// <0, 0 or >0 as a is older than, the same as, or newer than b; missing parts count as 0.
int compare_versions(const std::vector<long>& a, const std::vector<long>& b);

}  // namespace kestrix::server::api::content
