/*
 * Implements the self-updater plugin. check stores the newest manifest, download fetches and
 * verifies its package, and install puts that package into the install folder and then clears the
 * stored state. All four commands share one UpdaterState behind a mutex. download, install and
 * download_and_install run under a BusyGuard, so only one runs at a time, while check may run
 * alongside them without replacing the stored update. The order check, download, install is kept
 * by failing when the manifest or package a step needs is absent, and download progress reaches
 * the page through scripts that call emitUpdaterEvent with the listener id the page passed.
 */
#include "shell/plugins/updater_plugin.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "platform/paths.hpp"
#include "services/update_client.hpp"
#include "services/update_signature.hpp"
#include "shell/command_failure.hpp"

namespace kestrix::shell {
namespace {

using nlohmann::ordered_json;
using services::UpdateManifest;

// What the plug-in remembers between check, download and install of one update.
struct UpdaterState {
  // Guards the three other fields; it is taken only briefly and never held across network or file
  // work.
  std::mutex mutex;
  std::optional<UpdateManifest> pending;                 // from the last check that found an update
  std::shared_ptr<services::DownloadedPackage> package;  // downloaded and verified `pending`
  bool busy = false;                                     // a download or install is running
};

// Marks the state busy for one operation, so two downloads never interleave.
class BusyGuard {
 public:
  // Throws when another operation already holds the flag, so the second caller fails at once
  // instead of waiting; the destructor clears the flag even when the operation throws.
  explicit BusyGuard(UpdaterState& state) : state_(state) {
    std::lock_guard lock(state_.mutex);
    if (state_.busy) throw CommandFailure("更新正在进行中");
    state_.busy = true;
  }
  ~BusyGuard() {
    std::lock_guard lock(state_.mutex);
    state_.busy = false;
  }

 private:
  UpdaterState& state_;
};

std::filesystem::path install_dir(const UpdaterOptions& options) {
  // A non-empty install_dir option wins; otherwise the running executable's folder is used, and an
  // unknown executable path fails.
  if (!options.install_dir.empty()) return options.install_dir;
  auto executable = platform::current_executable();
  if (executable.empty()) throw CommandFailure("无法确定安装目录");
  return executable.parent_path();
}

UpdateManifest pending_update(UpdaterState& state) {
  std::lock_guard lock(state.mutex);
  // Returns a copy, so the caller works on the manifest without holding the lock.
  if (!state.pending) throw CommandFailure("没有可用的更新，请先检查更新");
  return *state.pending;
}

ordered_json check(const UpdaterOptions& options, UpdaterState& state, ShellControl& shell) {
  const auto& config = shell.config();
  std::optional<UpdateManifest> found;
  try {
    found = services::check_for_update(
        config.updater.endpoints, config.identity.version,
        options.platform.empty() ? services::current_update_platform() : options.platform,
        options.check_timeout, shell.stop_token());
  } catch (const std::exception& error) {
    // Any failure of the check becomes a CommandFailure carrying its message.
    throw CommandFailure(error.what());
  }
  std::lock_guard lock(state.mutex);
  // While a download or install runs, a fresh check leaves pending and the package that operation
  // uses alone, but still reports what it found.
  if (!state.busy) {
    state.pending = found;
    state.package.reset();
  }
  // With no update the page gets null; otherwise date is null when the manifest has no publication
  // date.
  if (!found) return nullptr;
  return {{"version", found->version},
          {"currentVersion", config.identity.version},
          {"date", found->pub_date.empty() ? ordered_json(nullptr) : ordered_json(found->pub_date)},
          {"body", found->notes}};
}

// Downloads and verifies the pending update; events go to the page's channel when it gave one.
void download(UpdaterState& state, const UpdaterOptions& options, Args& args, ShellControl& shell) {
  const UpdateManifest update = pending_update(state);
  const std::string& key = shell.config().updater.public_key;
  try {
    // A host without a key, or one that could not put the new version in place, refuses before
    // spending the learner's bandwidth.
    services::parse_configured_public_key(key);
    services::check_install_place(install_dir(options));
  } catch (const std::exception& error) {
    throw CommandFailure(std::string("无法更新: ") + error.what());
  }
  // Download progress reaches the page's listener through a script, when the page gave one.
  const auto channel = args.optional_usize("onEvent");
  // emit and the listener lambdas capture by reference, so they must not outlive this call.
  auto emit = [&](ordered_json event) {
    if (channel) shell.run_page_script(updater_event_script(*channel, event));
  };
  services::DownloadListener listener;
  listener.started = [&](std::optional<std::uint64_t> total) {
    emit({{"event", "Started"},
          {"data", {{"contentLength", total ? ordered_json(*total) : ordered_json(nullptr)}}}});
  };
  listener.progress = [&](std::uint64_t length) {
    emit({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
  };
  std::shared_ptr<services::DownloadedPackage> package;
  try {
    package = services::download_package(update.url, listener, options.connect_timeout,
                                         options.stall_timeout, shell.stop_token());
    // The package is verified against the manifest's signature before it is stored, so
    // state.package is set only to a download that passed verification.
    services::verify_package(package->file(), update.signature, key);
  } catch (const std::exception& error) {
    throw CommandFailure(error.what());
  }
  // Finished is sent only after the download and verification both succeed.
  emit({{"event", "Finished"}});
  std::lock_guard lock(state.mutex);
  state.package = std::move(package);
}

void install(UpdaterState& state, const UpdaterOptions& options, ShellControl& shell) {
  // The manifest and the package pointer are copied out under the lock, and install runs without
  // it; the shared_ptr keeps the package alive even if the state is reset meanwhile.
  const UpdateManifest update = pending_update(state);
  std::shared_ptr<services::DownloadedPackage> package;
  {
    std::lock_guard lock(state.mutex);
    if (!state.package) throw CommandFailure("更新尚未下载");
    package = state.package;
  }
  try {
    // Verified again here: the install step must never depend on an earlier call's check.
    services::install_package(package->file(), update.signature, shell.config().updater.public_key,
                              install_dir(options));
  } catch (const std::exception& error) {
    throw CommandFailure(error.what());
  }
  std::lock_guard lock(state.mutex);
  // Both are cleared only after a successful install, so a failed install can be retried with the
  // same package.
  state.pending.reset();
  state.package.reset();
}

}  // namespace

std::string updater_event_script(std::uint64_t channel, const nlohmann::ordered_json& event) {
  return "window.__KESTRIX_INTERNALS__.emitUpdaterEvent(" + std::to_string(channel) + ", " +
         event.dump(-1, ' ', true) + ");";
}

Plugin make_updater_plugin(UpdaterOptions options) {
  // One state and one options copy are shared by all four command lambdas, so check, download and
  // install see the same pending update.
  auto state = std::make_shared<UpdaterState>();
  auto shared = std::make_shared<const UpdaterOptions>(std::move(options));
  return {"updater",
          {{plugin_command("updater", "check"), Mode::async,
            [state, shared](Args&, ShellControl& shell) { return check(*shared, *state, shell); }},
           {plugin_command("updater", "download"), Mode::async,
            [state, shared](Args& args, ShellControl& shell) {
              BusyGuard busy(*state);
              download(*state, *shared, args, shell);
              return ordered_json(nullptr);
            }},
           {plugin_command("updater", "install"), Mode::async,
            [state, shared](Args&, ShellControl& shell) {
              BusyGuard busy(*state);
              install(*state, *shared, shell);
              return ordered_json(nullptr);
            }},
           {plugin_command("updater", "download_and_install"), Mode::async,
            [state, shared](Args& args, ShellControl& shell) {
              // One guard covers both steps, so no other download or install can run between them.
              BusyGuard busy(*state);
              download(*state, *shared, args, shell);
              install(*state, *shared, shell);
              return ordered_json(nullptr);
            }}},
          // Listener registration and emitUpdaterEvent live on the bridge's internal object.
          R"js(window.__KESTRIX__.updater = (() => {
  const internals = window.__KESTRIX_INTERNALS__;
  const withListener = (cmd, onEvent) => {
    if (typeof onEvent !== 'function' || !internals.registerUpdaterListener) {
      return internals.invoke(cmd, {});
    }
    const id = internals.registerUpdaterListener(onEvent);
    return internals.invoke(cmd, { onEvent: id }).finally(() => internals.unregisterUpdaterListener(id));
  };
  return {
    check: () => internals.invoke('plugin:updater|check', {}),
    download: (onEvent) => withListener('plugin:updater|download', onEvent),
    install: () => internals.invoke('plugin:updater|install', {}),
    downloadAndInstall: (onEvent) => withListener('plugin:updater|download_and_install', onEvent),
  };
})();)js"};
}

// Uses default-constructed options; an empty install_dir or platform falls back to the
// executable's folder or current_update_platform.
Plugin updater_plugin() { return make_updater_plugin({}); }

}  // namespace kestrix::shell
