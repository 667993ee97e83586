/*
 * Serves files from a folder tree, with whole-file or single-range answers. A relative path is
 * refused with 404 when it holds a NUL or backslash, has a ".." part, passes through a symbolic
 * link, or names no regular file. serve_static resolves the path through file_below, may fall back
 * to index.html, then reads either the whole file or the one byte range the Range header names.
 * Content types come from a fixed extension table. The body is read fully into memory in both
 * cases.
 */
#include "http/static_files.hpp"

#include <fstream>
#include <map>
#include <optional>

namespace kestrix::server::http {
namespace {

namespace fs = std::filesystem;

bool is_safe_relative(const std::string& relative) {
  // On this POSIX platform fs::path treats a backslash as an ordinary character, so "..\x" would
  // not split into a ".." part below; such paths are refused before the split.
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) return false;
  for (const auto& part : fs::path(relative)) {
    // Any ".." part is refused, even one that stays inside the root, such as "a/../b".
    if (part == "..") return false;
  }
  return true;
}

// A link inside the tree could lead anywhere on the machine; only real files and folders are
// served.
bool passes_symlink(const fs::path& root, const std::string& relative) {
  fs::path path = root;
  std::error_code error;
  // relative_path() drops a leading "/", so "/x" is checked as root/x, the same way file_below
  // joins it; root itself is not tested, only each part added below it.
  for (const auto& part : fs::path(relative).relative_path()) {
    path /= part;
    // symlink_status looks at the link itself rather than its target. A missing part yields a
    // status that is not a link, so the walk goes on and is_regular_file decides later.
    if (fs::is_symlink(fs::symlink_status(path, error))) return true;
  }
  return false;
}

std::string read_range(const fs::path& file, std::uintmax_t offset, std::uintmax_t length) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string data(length, '\0');
  in.read(data.data(), static_cast<std::streamsize>(length));
  // When the file holds fewer bytes than asked for, gcount trims the string to what was read, so
  // no trailing zero bytes are sent.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

struct ByteRange {
  std::uintmax_t first;
  std::uintmax_t last;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" within `size`; nullopt for anything unsatisfiable.
std::optional<ByteRange> parse_range(const std::string& header, std::uintmax_t size) {
  // A comma means several ranges, which are not served, and an empty file has no satisfiable
  // range; both lead to a 416.
  if (!header.starts_with("bytes=") || header.find(',') != std::string::npos || size == 0) return std::nullopt;
  const std::string ranges = header.substr(6);
  const auto dash = ranges.find('-');
  if (dash == std::string::npos) return std::nullopt;
  try {
    const std::string first = ranges.substr(0, dash);
    const std::string last = ranges.substr(dash + 1);
    if (first.empty()) {
      const auto suffix = std::stoull(last);
      if (suffix == 0) return std::nullopt;
      // Suffix form: "bytes=-500" on a 1200-byte file gives 700-1199, and "bytes=-5000" gives the
      // whole file, 0-1199.
      return ByteRange{size - std::min<std::uintmax_t>(suffix, size), size - 1};
    }
    const auto from = std::stoull(first);
    // An end past the file is cut to its last byte: both "bytes=100-99999" and "bytes=100-" on
    // 1200 bytes give 100-1199.
    const auto to = last.empty() ? size - 1 : std::min<std::uintmax_t>(std::stoull(last), size - 1);
    // "bytes=1200-" on a 1200-byte file and the reversed "bytes=5-3" are both unsatisfiable.
    if (from > to || from >= size) return std::nullopt;
    return ByteRange{from, to};
  } catch (const std::exception&) {
    // std::stoull throws on text that is not a number and on overflow; both end as a 416.
    return std::nullopt;
  }
}

}  // namespace

std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},
      {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                 {".webp", "image/webp"},
      {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
      {".mp3", "audio/mpeg"},                {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},                 {".m4a", "audio/mp4"},
      {".mp4", "video/mp4"},                 {".webm", "video/webm"},
      {".txt", "text/plain; charset=utf-8"}, {".zip", "application/zip"},
      {".gz", "application/gzip"},           {".sig", "text/plain; charset=utf-8"}};
  auto it = types.find(file.extension().string());
  // The extension is matched exactly, so ".PNG" is sent as application/octet-stream.
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<fs::path> file_below(const fs::path& root, const std::string& relative) {
  if (root.empty() || !is_safe_relative(relative) || passes_symlink(root, relative)) return std::nullopt;
  fs::path file = root / fs::path(relative).relative_path();
  std::error_code error;
  // is_regular_file follows links, but passes_symlink has already refused any link on the way, so
  // only folders and missing files end here.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

Response serve_static(const fs::path& root, const std::string& relative, const Request& request,
                      bool history_fallback) {
  auto found = file_below(root, relative);
  // Client-side routes are answered with the application; a path that climbs out is not.
  if (!found && history_fallback && is_safe_relative(relative)) found = file_below(root, "index.html");
  if (!found) return text_response(404, "not found");
  const fs::path& file = *found;
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return text_response(404, "not found");

  Response response;
  response.content_type = content_type_for(file);
  // Sent on full answers too, so a player knows it can seek later.
  response.headers["Accept-Ranges"] = "bytes";
  const std::string* range_header = request.header("range");
  if (range_header == nullptr) {
    response.body = read_range(file, 0, size);
    return response;
  }
  auto range = parse_range(*range_header, size);
  if (!range) {
    response.status = 416;
    response.headers["Content-Range"] = "bytes */" + std::to_string(size);
    return response;
  }
  response.status = 206;
  response.headers["Content-Range"] = "bytes " + std::to_string(range->first) + "-" +
                                      std::to_string(range->last) + "/" + std::to_string(size);
  // Both ends are inclusive: 100-1199 reads 1100 bytes.
  response.body = read_range(file, range->first, range->last - range->first + 1);
  return response;
}

}  // namespace kestrix::server::http
