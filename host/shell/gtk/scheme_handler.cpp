#include "shell/gtk/scheme_handler.hpp"

#include <libsoup/soup.h>

#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/main_loop.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::shell::gtk {
namespace {

// One reply's status, MIME type and body; the status is 200 unless the caller sets another.
struct Response {
  guint status = 200;
  std::string content_type;
  std::string body;
};

void finish(WebKitURISchemeRequest* request, Response response,
            const std::string* content_policy = nullptr) {
  // The length is read before the body is moved out on the next line, because the move empties
  // response.body.
  const gsize length = response.body.size();
  // The body moves to the heap so the GBytes can point at its data without a copy; the free
  // function given with it deletes the string when the last reference to the bytes goes.
  auto* text = new std::string(std::move(response.body));
  const auto bytes = BytesPtr::adopt(g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      text));
  const auto stream =
      GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  // Every reply carries Cache-Control: no-cache; the policy header is added only when the caller
  // passes one, which serve_asset does for found assets alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  if (content_policy != nullptr) {
    soup_message_headers_append(headers, "Content-Security-Policy", content_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Reads the whole request body in 64 KiB chunks until the stream reports end (0) or an error
// (negative); with no body stream the result is empty, and a read error keeps what was read so
// far.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  const auto stream =
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  char buffer[1 << 16];
  while (true) {
    gssize read = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (read <= 0) break;
    body.append(buffer, static_cast<std::size_t>(read));
  }
  return body;
}

// The invoke endpoint answers only pages of the application itself. WebKit sends no Origin header
// to custom schemes, so the referring page and the view's own page are checked instead.
bool from_app_page(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* referer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return is_app_page(referer) && view != nullptr && is_app_page(webkit_web_view_get_uri(view));
}

}  // namespace

bool is_app_page(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
}

// A missing path is treated as "/". Only a POST reaches the invoke endpoint; a GET under the
// invoke prefix falls through to the asset table.
void SchemeHandler::handle(WebKitURISchemeRequest* request) const {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string request_path = path != nullptr ? path : "/";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (request_path.starts_with(kInvokePathPrefix) && method != nullptr &&
      std::string_view(method) == "POST") {
    // The rest of the path after the prefix is percent-decoded into the command name, so
    // "plugin%3Awindow%7Cis_fullscreen" becomes "plugin:window|is_fullscreen".
    serve_invoke(request, text::take_glib_string(g_uri_unescape_string(
                              request_path.c_str() + kInvokePathPrefix.size(), nullptr)));
    return;
  }
  serve_asset(request, request_path);
}

void SchemeHandler::serve_asset(WebKitURISchemeRequest* request, const std::string& path) const {
  auto asset = assets_.resolve(path);
  if (!asset) {
    finish(request, {404, "text/plain; charset=utf-8", "not found"});
    return;
  }
  // The body is moved out of the resolved asset; the content policy is attached here and nowhere
  // else, not to the 404 or to invoke replies.
  finish(request, {200, asset->mime_type, std::move(asset->body)}, &content_policy_);
}

void SchemeHandler::serve_invoke(WebKitURISchemeRequest* request,
                                 const std::string& command) const {
  // A refused request gets 403 with the not-allowed message as a JSON string, before its body is
  // read or the dispatcher is reached.
  if (!from_app_page(request)) {
    finish(request, {403, "application/json", json_string(not_allowed_error(command))});
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  const std::string_view content_type = type != nullptr ? type : "";
  // The Content-Type picks how the body is read: application/octet-stream means raw bytes,
  // kArgsWithBytesType means the key/JSON/bytes layout, and anything else, including no header,
  // means a JSON object.
  Invocation invocation{command, read_body(request),
                        content_type == "application/octet-stream" ? BodyKind::bytes
                        : content_type == kArgsWithBytesType       ? BodyKind::json_with_bytes
                                                                   : BodyKind::json};
  // The request stays alive until its answer has been given, and is let go, on the main loop:
  // the reference moves along rather than being copied, so no worker holds the last one.
  auto pending = GObjectPtr<WebKitURISchemeRequest>::share(request);
  // The callback may run off the main loop, so it only queues the reply; both finish and the
  // release of pending happen inside run_on_main_loop.
  dispatcher_.dispatch(
      std::move(invocation), [pending = std::move(pending)](Outcome outcome) mutable {
        run_on_main_loop([pending = std::move(pending), outcome = std::move(outcome)]() mutable {
          // A success body is sent as the dispatcher produced it; a failure body is wrapped as a
          // JSON string and sent with status 400.
          finish(pending.get(), {outcome.ok ? 200u : 400u, "application/json",
                                 outcome.ok ? std::move(outcome.body) : json_string(outcome.body)});
        });
      });
}

}  // namespace kestrix::shell::gtk
