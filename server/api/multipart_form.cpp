/*
 * Splits a multipart/form-data body into named parts by scanning from one boundary delimiter to
 * the next. It can demand a well-formed whole body, or, for a body still arriving, stop quietly at
 * the first part that is cut off. multipart_boundary first reads the boundary out of a
 * Content-Type value. The shared scanner multipart_views hands each part's header block to
 * parse_part_headers, which uses parse_header_value for Content-Disposition, and keeps each part's
 * data as a view into the body. parse_multipart copies those views into owned strings, and the two
 * find_part overloads pick a part by name from either kind of result.
 */
#include "api/multipart_form.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "text/plain_text.hpp"

namespace kestrix::server::api {
namespace {

// Checked after each part is added, so a body of 64 parts passes and a 65th part is refused.
constexpr std::size_t kMaxParts = 64;
// Measured from just after a part's boundary line to its blank line; a longer block is refused
// even when it does end.
constexpr std::size_t kMaxHeaderBlock = 8 * 1024;

// params is a map filled with emplace, which does not replace an existing key, so when a parameter
// name repeats the first value wins.
struct HeaderValue {
  std::string value;                          // the part before the first ';', in lower case
  std::map<std::string, std::string> params;  // names in lower case, values unquoted
};

// `type; name=value; name="quoted \" value"` as used by Content-Type and Content-Disposition.
HeaderValue parse_header_value(std::string_view text) {
  // Scans the parameters left to right: blanks and separators are skipped, a name runs to '=' or
  // ';', and the value is either quoted or runs to the next ';'. For example, `form-data;
  // name="a\"b"; filename=x.txt` gives value "form-data", name `a"b` and filename "x.txt".
  HeaderValue result;
  std::size_t i = 0;
  const auto semicolon = text.find(';');
  result.value = text::ascii_lower(text::trim(text.substr(0, semicolon)));
  if (semicolon == std::string_view::npos) return result;
  i = semicolon + 1;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ';')) ++i;
    const std::size_t name_start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    const std::string name = text::ascii_lower(text::trim(text.substr(name_start, i - name_start)));
    // A name followed by ';' or by the end of the text has no value and is stored with an empty
    // one; continue resumes at the ';', which the skip loop then passes.
    if (i >= text.size() || text[i] == ';') {
      if (!name.empty()) result.params.emplace(name, "");
      continue;
    }
    ++i;  // '='
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        // A backslash takes the next character literally, so \" stays in the value instead of
        // closing it; a backslash that is the last character is kept as itself.
        if (c == '\\' && i < text.size()) {
          value += text[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      // multipart_boundary turns this into nullopt, while parse_part_headers lets it reach the
      // caller of the parse.
      if (!closed) throw MultipartError("unterminated quoted parameter");
    } else {
      const std::size_t value_start = i;
      while (i < text.size() && text[i] != ';') ++i;
      // An unquoted value ends at the next ';' and is trimmed, so `boundary= abc ;` gives "abc".
      value = std::string(text::trim(text.substr(value_start, i - value_start)));
    }
    if (!name.empty()) result.params.emplace(name, std::move(value));
  }
  return result;
}

// Accepts 1 to 70 characters drawn from letters, digits and kAllowed; a space may appear inside
// the boundary but not last.
bool valid_boundary(std::string_view boundary) {
  if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ') return false;
  static constexpr std::string_view kAllowed = "'()+_,-./:=? ";
  return std::all_of(boundary.begin(), boundary.end(), [](char c) {
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values; such bytes then
    // fail both tests.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           kAllowed.find(c) != std::string_view::npos;
  });
}

FormPartView parse_part_headers(std::string_view block) {
  // Splits the block at CRLF, skips blank lines and matches header names without regard to case;
  // only Content-Disposition and Content-Type are used, and a repeated one overwrites the earlier.
  // Content-Disposition must be form-data with a name parameter, otherwise the part is refused.
  FormPartView part;
  bool has_disposition = false;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    // For a last line without CRLF this steps past block.size(), which ends the loop.
    start = end + 2;
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) throw MultipartError("part header without ':'");
    const std::string name = text::ascii_lower(text::trim(line.substr(0, colon)));
    const std::string_view value = text::trim(line.substr(colon + 1));
    if (name == "content-disposition") {
      HeaderValue disposition = parse_header_value(value);
      if (disposition.value != "form-data") throw MultipartError("part is not form-data");
      auto field = disposition.params.find("name");
      if (field == disposition.params.end()) throw MultipartError("part without a name");
      part.name = field->second;
      if (auto file = disposition.params.find("filename"); file != disposition.params.end()) {
        part.filename = file->second;
      }
      has_disposition = true;
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  if (!has_disposition) throw MultipartError("part without Content-Disposition");
  return part;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  // A malformed quoted parameter gives nullopt, the same answer as a wrong media type or a
  // boundary that valid_boundary refuses, so header syntax never reaches the caller as an
  // exception.
  try {
    HeaderValue type = parse_header_value(content_type);
    if (type.value != "multipart/form-data") return std::nullopt;
    auto boundary = type.params.find("boundary");
    if (boundary == type.params.end() || !valid_boundary(boundary->second)) return std::nullopt;
    return boundary->second;
  } catch (const MultipartError&) {
    return std::nullopt;
  }
}

namespace {

// Every part of `body`; when `whole` is false the body may end anywhere, and the parts before
// the cut are answered.
std::vector<FormPartView> multipart_views(std::string_view body, std::string_view boundary,
                                          bool whole) {
  // The public entry points accept any boundary string, so the rule is checked here as well.
  if (!valid_boundary(boundary)) throw MultipartError("bad boundary");
  const std::string delimiter = "--" + std::string(boundary);
  // Each delimiter after the first includes the CRLF before it, so that CRLF is not part of the
  // preceding part's data.
  const std::string inner_delimiter = "\r\n" + delimiter;

  // The first delimiter opens the body or follows a preamble line.
  std::size_t position;
  // With boundary "b", a body starting "--b\r\n" sets position to 3; a body starting
  // "hello\r\n--b" finds the inner delimiter at 5 and sets position to 5 + 5 = 10.
  if (body.substr(0, delimiter.size()) == delimiter) {
    position = delimiter.size();
  } else {
    position = body.find(inner_delimiter);
    if (position == std::string_view::npos) throw MultipartError("no boundary in body");
    position += inner_delimiter.size();
  }

  std::vector<FormPartView> parts;
  while (true) {
    // Four bytes are enough to see either the "--" of the close delimiter or the CRLF that ends a
    // boundary line; with fewer, a partial body stops here.
    if (!whole && body.size() < position + 4) return parts;
    if (body.substr(position, 2) == "--")
      return parts;  // the close delimiter; an epilogue may follow
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) ++position;
    // Blanks may follow the delimiter before its CRLF. Anything else is refused, including a
    // longer string that only begins with the delimiter, such as "--bb" for boundary "b".
    if (body.substr(position, 2) != "\r\n") throw MultipartError("boundary line not ended");
    position += 2;

    // An immediately empty line means a part without headers, which form-data does not allow.
    if (body.substr(position, 2) == "\r\n")
      throw MultipartError("part without Content-Disposition");
    const std::size_t header_end = body.find("\r\n\r\n", position);
    // In a partial body, a missing blank line means the headers are still arriving, so the parts
    // found so far are answered.
    if (!whole && header_end == std::string_view::npos) return parts;
    if (header_end == std::string_view::npos || header_end - position > kMaxHeaderBlock) {
      throw MultipartError("part headers not ended");
    }
    // The headers are parsed before the end of the data is known, so a cut-off part with bad
    // headers still throws, even in partial mode.
    FormPartView part = parse_part_headers(body.substr(position, header_end - position));
    const std::size_t data_start = header_end + 4;
    // The data runs up to the CRLF that opens the next delimiter; bytes such as "--" inside the
    // data are kept unless CRLF and the full boundary precede them.
    const std::size_t data_end = body.find(inner_delimiter, data_start);
    if (!whole && data_end == std::string_view::npos) return parts;
    if (data_end == std::string_view::npos) throw MultipartError("part not ended");
    part.data = body.substr(data_start, data_end - data_start);
    parts.push_back(std::move(part));
    if (parts.size() > kMaxParts) throw MultipartError("too many parts");
    // Resumes just after the delimiter, where the next pass looks for "--" (the end) or the CRLF
    // of a boundary line.
    position = data_end + inner_delimiter.size();
  }
}

}  // namespace

std::vector<FormPartView> parse_multipart_views(std::string_view body, std::string_view boundary) {
  return multipart_views(body, boundary, true);
}

std::vector<FormPartView> leading_multipart_views(std::string_view start,
                                                  std::string_view boundary) {
  // A start shorter than the boundary plus its two leading dashes cannot hold the first delimiter
  // yet; for example, with boundary "abc" a start of 4 bytes answers no parts.
  if (start.size() < boundary.size() + 2) return {};
  return multipart_views(start, boundary, false);
}

std::vector<FormPart> parse_multipart(std::string_view body, std::string_view boundary) {
  std::vector<FormPart> parts;
  // Each view's data is copied into an owned string, so the result no longer depends on body; the
  // other strings are moved out of the temporary views.
  for (auto& view : parse_multipart_views(body, boundary)) {
    parts.push_back({std::move(view.name), std::move(view.filename), std::move(view.content_type),
                     std::string(view.data)});
  }
  return parts;
}

const FormPart* find_part(const std::vector<FormPart>& parts, std::string_view name) {
  // A linear search in order, so when a field name repeats, the first part wins.
  auto it = std::find_if(parts.begin(), parts.end(),
                         [name](const FormPart& part) { return part.name == name; });
  return it == parts.end() ? nullptr : &*it;
}

const FormPartView* find_part(const std::vector<FormPartView>& parts, std::string_view name) {
  // The returned pointer points into parts and stays valid only while that vector is unchanged.
  auto it = std::find_if(parts.begin(), parts.end(),
                         [name](const FormPartView& part) { return part.name == name; });
  return it == parts.end() ? nullptr : &*it;
}

}  // namespace kestrix::server::api
