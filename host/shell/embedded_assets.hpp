// The UI's files compiled into the host, Brotli-compressed, keyed by their path from the site root.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::string_view mime_type;
  std::string_view brotli;
};

// The table generated from the UI build at compile time.
std::span<const EmbeddedAsset> embedded_ui_assets();

struct ServedAsset {
  std::string mime_type;
  std::string body;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // The file for a request path, trying path, path + ".html", path + "/index.html", then
  // "/index.html", so that a reload on a history-mode route still loads the application.
  std::optional<ServedAsset> resolve(std::string_view request_path) const;

 private:
  const EmbeddedAsset* find(std::string_view path) const;

  std::span<const EmbeddedAsset> assets_;
};

}  // namespace kestrix::shell
