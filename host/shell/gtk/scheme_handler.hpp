// Answers every app:// request: the embedded UI files and the bridge's invoke endpoint.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/dispatcher.hpp"
#include "shell/embedded_assets.hpp"

namespace kestrix::shell::gtk {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

class SchemeHandler {
 public:
  SchemeHandler(const AssetTable& assets, const Dispatcher& dispatcher, std::string content_policy)
      : assets_(assets), dispatcher_(dispatcher), content_policy_(std::move(content_policy)) {}

  void handle(WebKitURISchemeRequest* request) const;

 private:
  void serve_asset(WebKitURISchemeRequest* request, const std::string& path) const;
  void serve_invoke(WebKitURISchemeRequest* request, const std::string& command) const;

  const AssetTable& assets_;
  const Dispatcher& dispatcher_;
  std::string content_policy_;
};

// Whether a page address belongs to the application's own origin.
bool is_app_page(const char* uri);

}  // namespace kestrix::shell::gtk
