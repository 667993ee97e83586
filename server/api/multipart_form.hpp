// A multipart/form-data body split into its parts (RFC 7578 on top of RFC 2046).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::api {

class MultipartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `Data` is std::string for parts that own their bytes, std::string_view for parts that point into
// the body (a large file is then written out without a copy).
template <typename Data>
struct BasicFormPart {
  std::string name;
  std::optional<std::string> filename;  // present for file fields, possibly empty
  std::string content_type;             // empty when the part names none
  Data data;
};
using FormPart = BasicFormPart<std::string>;
using FormPartView = BasicFormPart<std::string_view>;

// The boundary of "multipart/form-data; boundary=…"; nullopt for other types or a bad boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Every part in order; throws MultipartError for a body that is not well formed.
std::vector<FormPart> parse_multipart(std::string_view body, std::string_view boundary);
// The same parts, their data pointing into `body`, which must outlive them.
std::vector<FormPartView> parse_multipart_views(std::string_view body, std::string_view boundary);

// The parts that stand whole at the start of a body of which only `start` has arrived; nothing
// is thrown for the part cut off at its end (or a body too short to hold a boundary yet).
std::vector<FormPartView> leading_multipart_views(std::string_view start,
                                                  std::string_view boundary);

// The first part with that field name, or nullptr.
const FormPart* find_part(const std::vector<FormPart>& parts, std::string_view name);
const FormPartView* find_part(const std::vector<FormPartView>& parts, std::string_view name);

}  // namespace kestrix::server::api
