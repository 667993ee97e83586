// Hands work to the GTK main loop from any thread.
#pragma once

#include <glib.h>

#include <functional>

namespace kestrix::shell::gtk {

// Runs `work` on the main loop: at once when called there, else at the loop's next turn.
inline void run_on_main_loop(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace kestrix::shell::gtk
