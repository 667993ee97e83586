/*
 * Registers the host's commands in the command table. Each is a lambda that reads named arguments
 * through Args, calls a log, service or platform function and returns the result as ordered JSON.
 * Most are added through the local sync helper. The recordings summary and clearing, the three
 * upload commands and the HTTP proxy are added as async. The upload and proxy commands also
 * receive the shell's stop token, and the network probe and uploads take their hosts from the
 * shell configuration rather than from the page.
 */
#include "shell/host_commands.hpp"

#include "logs/log_commands.hpp"
#include "platform/system_facts.hpp"
#include "services/cloud_upload.hpp"
#include "services/devices.hpp"
#include "services/http_proxy.hpp"
#include "services/kept_recordings.hpp"
#include "services/recordings.hpp"
#include "services/system_probe.hpp"
#include "shell/command_failure.hpp"

namespace kestrix::shell {

using nlohmann::ordered_json;

void add_host_commands(CommandTable& table) {
  // Captures the table by reference, so it is valid only while add_host_commands runs; every
  // command added through it gets Mode::sync.
  auto sync = [&table](std::string name, CommandBody body) {
    table.add({std::move(name), Mode::sync, std::move(body)});
  };

  sync("greet", [](Args& args, ShellControl&) {
    return ordered_json("Hello, " + args.text("name") + "! You've been greeted from C++!");
  });
  sync("get_app_version",
       [](Args&, ShellControl& app) { return ordered_json(app.config().identity.version); });

  // level, module and message are all decoded before anything is written; module may be absent.
  // The page receives null.
  sync("write_client_log", [](Args& args, ShellControl&) {
    auto level = args.text("level");
    auto module = args.optional_text("module");
    auto message = args.text("message");
    logs::write_client_log(level, module, message);
    return ordered_json(nullptr);
  });
  sync("read_today_log", [](Args& args, ShellControl&) {
    // maxBytes here and keepDays below are optional, and an absent one is passed on as an empty
    // optional.
    return ordered_json(logs::read_today_log(args.optional_usize("maxBytes")));
  });
  sync("cleanup_logs", [](Args& args, ShellControl&) {
    return ordered_json(logs::cleanup_logs(args.optional_u32("keepDays")));
  });
  sync("open_log_dir", [](Args&, ShellControl&) {
    // A returned failure text becomes a CommandFailure; no failure gives the page null.
    if (auto failure = logs::open_log_dir()) throw CommandFailure(*failure);
    return ordered_json(nullptr);
  });
  sync("get_log_dir", [](Args&, ShellControl&) { return ordered_json(logs::get_log_dir()); });

  sync("save_recording", [](Args& args, ShellControl&) {
    // fileName, data and recordingType are decoded in that order before the recording is saved.
    auto file_name = args.text("fileName");
    auto data = args.bytes("data");
    auto recording_type = args.text("recordingType");
    return services::to_json(services::save_recording(file_name, data, recording_type));
  });
  // They walk every day's folder: off the main loop.
  table.add({"get_recordings_summary", Mode::async, [](Args&, ShellControl&) {
               return services::to_json(
                   services::summarize_recordings(services::recordings_root_dir()));
             }});
  table.add({"clear_recordings", Mode::async, [](Args&, ShellControl&) {
               return services::to_json(
                   services::clear_recordings(services::recordings_root_dir()));
             }});

  sync("get_system_info",
       [](Args&, ShellControl&) { return services::to_json(services::get_system_info()); });
  sync("check_network", [](Args&, ShellControl& app) {
    // The probe target comes from the configuration; the page supplies no address.
    return services::to_json(services::check_network(app.config().services.network_probe_target));
  });
  sync("get_audio_devices",
       [](Args&, ShellControl&) { return services::to_json(services::get_audio_devices()); });
  sync("get_video_devices",
       [](Args&, ShellControl&) { return services::to_json(services::get_video_devices()); });
  sync("set_audio_input_device", [](Args& args, ShellControl&) {
    // Both device setters receive platform::open_sound_settings as a callable; the page supplies
    // only the device id.
    return services::to_json(
        services::set_audio_input_device(args.text("deviceId"), platform::open_sound_settings));
  });
  sync("set_audio_output_device", [](Args& args, ShellControl&) {
    return services::to_json(
        services::set_audio_output_device(args.text("deviceId"), platform::open_sound_settings));
  });

  // Arguments in the order they are decoded: the first that fails ends the call.
  auto upload_account = [](Args& args) {
    // Shared by the three upload commands and copied into each of their lambdas; uploadHost and
    // keyPrefix may be absent, the other three fields are required.
    services::UploadAccount account;
    account.access_key = args.text("accessKey");
    account.secret_key = args.text("secretKey");
    account.bucket = args.text("bucket");
    account.upload_host = args.optional_text("uploadHost");
    account.key_prefix = args.optional_text("keyPrefix");
    return account;
  };
  table.add(
      {"upload_single_file_to_qiniu", Mode::async,
       [upload_account](Args& args, ShellControl& shell) {
         // filePath is decoded before the account fields, so a missing path is the failure
         // reported even when account fields are missing too.
         auto file_path = args.text("filePath");
         auto account = upload_account(args);
         // Besides the page's account, the upload receives the upload host from shell
         // configuration and the shell's stop token.
         return services::to_json(services::upload_single_file_to_qiniu(
             file_path, account, shell.config().services.cloud_upload_host, shell.stop_token()));
       }});
  table.add({"upload_recording_folder_to_qiniu", Mode::async,
             [upload_account](Args& args, ShellControl& shell) {
               auto local_directory = args.text("localDirectory");
               auto account = upload_account(args);
               return services::to_json(services::upload_recording_folder_to_qiniu(
                   local_directory, account, shell.config().services.cloud_upload_host,
                   shell.stop_token()));
             }});

  table.add({"upload_unsent_recordings_to_qiniu", Mode::async,
             [upload_account](Args& args, ShellControl& shell) {
               // There is no folder argument: this command always works on recordings_root_dir.
               auto account = upload_account(args);
               return services::to_json(services::upload_unsent_recordings_to_qiniu(
                   services::recordings_root_dir(), account,
                   shell.config().services.cloud_upload_host, shell.stop_token()));
             }});

  table.add({"proxy_http_request", Mode::async, [](Args& args, ShellControl& shell) {
               services::HttpProxyRequest request;
               request.url = args.text("url");
               request.method = args.text("method");
               // Missing headers become an empty list; body and timeoutSecs stay optional and are
               // passed on as they are.
               request.headers = args.optional_string_map("headers").value_or(
                   std::vector<std::pair<std::string, std::string>>{});
               request.body = args.optional_text("body");
               request.timeout_secs = args.optional_u32("timeoutSecs");
               // The proxy's result is returned as it is, without the to_json step the other
               // commands use.
               return services::proxy_http_request(request, shell.stop_token());
             }});
}

}  // namespace kestrix::shell
