// Memory that GLib hands over to its caller, released when the holder goes: strings (g_free) and
// errors (g_error_free). GObject references have their holders in shell/gtk/gobject_ptr.hpp.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace kestrix::text {

struct GlibFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GlibErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GlibChars = std::unique_ptr<gchar, GlibFree>;
using GlibError = std::unique_ptr<GError, GlibErrorFree>;

// The text of a string GLib handed over (empty for null), which is freed.
inline std::string take_glib_string(gchar* owned) {
  const GlibChars chars(owned);
  return chars ? std::string(chars.get()) : std::string();
}

}  // namespace kestrix::text
