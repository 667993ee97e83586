#include "services/safe_string.hpp"

#include <glib.h>

#include "text/glib_memory.hpp"
#include "text/text.hpp"

namespace kestrix::services {

std::string safe_string(std::string_view bytes) {
  if (g_utf8_validate_len(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    return std::string(bytes);
  }
  // g_convert fails on any byte sequence GBK does not define and on a cut-off last character, so
  // a name that only partly looks like GBK is not half-converted.
  gsize written = 0;
  GError* raw_error = nullptr;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "GBK",
                               nullptr, &written, &raw_error);
  if (converted != nullptr) {
    const text::GlibChars owned(converted);
    return std::string(converted, written);
  }
  const text::GlibError error(raw_error);
  return text::utf8_lossy(bytes);
}

}  // namespace kestrix::services
