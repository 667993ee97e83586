// A multipart/form-data body split into its parts (RFC 7578 on top of RFC 2046).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::api::accounts {

class MultipartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FormPart {
  std::string name;
  std::optional<std::string> filename;  // present for file fields, possibly empty
  std::string content_type;             // empty when the part names none
  std::string data;
};

// The boundary of "multipart/form-data; boundary=…"; nullopt for other types or a bad boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Every part in order; throws MultipartError for a body that is not well formed.
std::vector<FormPart> parse_multipart(std::string_view body, std::string_view boundary);

// The first part with that field name, or nullptr.
const FormPart* find_part(const std::vector<FormPart>& parts, std::string_view name);

}  // namespace kestrix::server::api::accounts
