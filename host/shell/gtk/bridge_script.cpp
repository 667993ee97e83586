/*
 * Builds the page side of the bridge by copying a script template and filling its four
 * placeholders with the header's constants. The script installs its frozen internal object only
 * once per page and sends each `invoke` according to the shape of its arguments. Raw bytes, and
 * arguments holding one typed array under a key without a line feed, go by POST over the app
 * scheme. JSON bodies longer than the threshold take the same route, and shorter ones go to the
 * script-message handler as the name, a line feed, then the body. Both routes resolve with the
 * value or reject with the error text.
 */
#include "shell/gtk/bridge_script.hpp"

#include <string>

namespace kestrix::shell::gtk {
namespace {

// __KESTRIX_INTERNALS__ is the bridge's internal object; __KESTRIX__ its public global, which the
// plug-ins' scripts extend. Both transports answer with a result or reject with the bare error text.
constexpr std::string_view kScript = R"js((() => {
  if (window.__KESTRIX_INTERNALS__) return;
  const THRESHOLD = @THRESHOLD@;
  const INVOKE_URL = 'app://localhost@INVOKE_PATH@';
  const unpack = (ok, value) => (ok ? value : Promise.reject(value));

  function viaScheme(cmd, body, contentType) {
    return fetch(INVOKE_URL + encodeURIComponent(cmd), {
      method: 'POST',
      headers: { 'Content-Type': contentType },
      body,
    }).then((response) => response.text().then((text) => unpack(response.ok, JSON.parse(text))));
  }

  // One string crosses faster than an object: the name, a line feed, then the JSON body (which
  // never holds a raw line feed, so the host splits at the last one).
  function viaMessage(cmd, body) {
    return window.webkit.messageHandlers.@HANDLER@
      .postMessage(cmd + '\n' + body)
      .then((reply) => {
        const answer = JSON.parse(reply);
        return unpack(answer.ok, answer.ok ? answer.value : answer.error);
      });
  }

  // A typed array among the arguments (a recording's bytes) travels as raw bytes after the rest:
  // turned into millions of numbers it would cost more than the whole save.
  // One buffer rather than a Blob, which the app scheme does not take as a request body.
  function viaSchemeWithBytes(cmd, args, key) {
    const head = new TextEncoder().encode(key + '\n' + JSON.stringify({ ...args, [key]: null }) + '\n');
    const value = args[key];
    const bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    const body = new Uint8Array(head.length + bytes.length);
    body.set(head);
    body.set(bytes, head.length);
    return viaScheme(cmd, body, '@ARGS_WITH_BYTES@');
  }

  function invoke(cmd, args = {}) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      return viaScheme(String(cmd), args, 'application/octet-stream');
    }
    const bytesKey = args ? Object.keys(args).find((key) => ArrayBuffer.isView(args[key])) : undefined;
    if (bytesKey !== undefined && !bytesKey.includes('\n')) {
      try {
        return viaSchemeWithBytes(String(cmd), args, bytesKey);
      } catch (error) {
        return Promise.reject(String(error));
      }
    }
    let body;
    try {
      body = JSON.stringify(args ?? {});
    } catch (error) {
      return Promise.reject(String(error));
    }
    return body.length > THRESHOLD
      ? viaScheme(String(cmd), body, 'application/json')
      : viaMessage(String(cmd), body);
  }

  // Download progress of the self-updater arrives as scripts naming a listener registered here.
  const updaterListeners = new Map();
  let nextUpdaterListener = 1;

  Object.defineProperty(window, '__KESTRIX_INTERNALS__', {
    value: Object.freeze({
      invoke,
      registerUpdaterListener: (listener) => {
        const id = nextUpdaterListener++;
        updaterListeners.set(id, listener);
        return id;
      },
      unregisterUpdaterListener: (id) => updaterListeners.delete(id),
      emitUpdaterEvent: (id, event) => updaterListeners.get(id)?.(event),
      transports: Object.freeze({
        scheme: (cmd, args = {}) => viaScheme(cmd, JSON.stringify(args), 'application/json'),
        message: (cmd, args = {}) => viaMessage(cmd, JSON.stringify(args)),
      }),
    }),
  });
  window.__KESTRIX__ = { core: { invoke } };
})();
)js";

// Only the first match is replaced, and each placeholder appears exactly once in `kScript`. A
// missing placeholder makes `find` return npos, and `std::string::replace` then throws
// `std::out_of_range`.
void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

// The script is built afresh on each call. The order of replacements does not matter, since the
// placeholders are distinct and no filled value contains one.
std::string bridge_script() {
  std::string script(kScript);
  // Written in decimal, so 64 * 1024 becomes 65536. The script compares it with the JSON text's
  // length in UTF-16 code units, not bytes.
  replace(script, "@THRESHOLD@", std::to_string(kSchemeTransportThreshold));
  replace(script, "@INVOKE_PATH@", kInvokePathPrefix);
  // Turns the message route into `window.webkit.messageHandlers.kestrix`, the name the GTK shell
  // registers with its user content manager.
  replace(script, "@HANDLER@", kBridgeMessageHandler);
  // Marks bodies made of the key, a line feed, the arguments JSON with that key set to null,
  // another line feed, then the raw bytes.
  replace(script, "@ARGS_WITH_BYTES@", kArgsWithBytesType);
  return script;
}

}  // namespace kestrix::shell::gtk
