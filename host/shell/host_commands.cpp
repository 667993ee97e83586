#include "shell/host_commands.hpp"

#include "logs/log_commands.hpp"
#include "shell/command_failure.hpp"
#include "services/http_proxy.hpp"
#include "services/recordings.hpp"

namespace kestrix::shell {

using nlohmann::ordered_json;

void add_host_commands(CommandTable& table) {
  auto sync = [&table](std::string name, CommandBody body) {
    table.add({std::move(name), Mode::sync, std::move(body)});
  };

  sync("greet", [](Args& args, ShellControl&) {
    return ordered_json("Hello, " + args.text("name") + "! You've been greeted from C++!");
  });
  sync("get_app_version",
       [](Args&, ShellControl& app) { return ordered_json(app.config().identity.version); });

  sync("write_client_log", [](Args& args, ShellControl&) {
    auto level = args.text("level");
    auto module = args.optional_text("module");
    auto message = args.text("message");
    logs::write_client_log(level, module, message);
    return ordered_json(nullptr);
  });
  sync("read_today_log", [](Args& args, ShellControl&) {
    return ordered_json(logs::read_today_log(args.optional_usize("maxBytes")));
  });
  sync("cleanup_logs", [](Args& args, ShellControl&) {
    return ordered_json(logs::cleanup_logs(args.optional_u32("keepDays")));
  });
  sync("open_log_dir", [](Args&, ShellControl&) {
    if (auto failure = logs::open_log_dir()) throw CommandFailure(*failure);
    return ordered_json(nullptr);
  });
  sync("get_log_dir", [](Args&, ShellControl&) { return ordered_json(logs::get_log_dir()); });

  sync("save_recording", [](Args& args, ShellControl&) {
    auto file_name = args.text("fileName");
    auto data = args.bytes("data");
    auto recording_type = args.text("recordingType");
    return services::to_json(services::save_recording(file_name, data, recording_type));
  });

  table.add({"proxy_http_request", Mode::async, [](Args& args, ShellControl& shell) {
               services::HttpProxyRequest request;
               request.url = args.text("url");
               request.method = args.text("method");
               request.headers = args.optional_string_map("headers").value_or(
                   std::vector<std::pair<std::string, std::string>>{});
               request.body = args.optional_text("body");
               request.timeout_secs = args.optional_u32("timeoutSecs");
               return services::proxy_http_request(request, shell.stop_token());
             }});
}

}  // namespace kestrix::shell
