/*
 * Collects plug-ins, a setup hook and commands in an AppBuilder and hands them, with the built-in
 * context, to the GTK shell. It also runs a context builder on a separate thread with an 8 MiB
 * stack.
 */
#include "shell/app_builder.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "shell/crash_hook.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace kestrix::shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kContextPanicExitStatus = 101;

struct ContextJob {
  std::function<BuiltinContext()> build;
  std::optional<BuiltinContext> result;
  bool failed = false;
};

// Start routine for pthread_create: it catches every exception so none leaves the thread, and
// reports failure only through job->failed.
void* run_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->result = job->build();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandTable commands) {
  commands_ = std::move(commands);
  return *this;
}

int AppBuilder::run(BuiltinContext context, const RunOptions& options) {
  // Moves plugins_ and commands_ out, so the builder no longer holds them after one run.
  return gtk::run_app(std::move(context), std::move(plugins_), std::move(commands_), setup_,
                      options);
}

BuiltinContext build_context_on_thread(std::function<BuiltinContext()> build) {
  // job lives on this stack, which works only because the thread is joined before the function
  // returns.
  ContextJob job{std::move(build), std::nullopt, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) throw Panic("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failed || !job.result) {
    std::fputs("thread 'main' panicked: the generated context panicked during creation\n", stderr);
    std::exit(kContextPanicExitStatus);
  }
  return std::move(*job.result);
}

}  // namespace kestrix::shell
