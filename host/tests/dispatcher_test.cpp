/*
 * Drives the dispatcher end to end with the host commands, three plugins and five test commands
 * that throw or echo. Each call waits for its single answer, whether it comes back on the calling
 * thread or from the worker pool. The tests check the answer texts, the log under a temporary home
 * and the state left in the fake shell.
 */
#include <gtest/gtest.h>

#include <thread>

#include "services/service_error.hpp"
#include "shell/command_failure.hpp"
#include "shell/crash_hook.hpp"
#include "shell/host_commands.hpp"
#include "shell/plugins/plugin.hpp"
#include "test_support.hpp"

namespace kestrix::shell {
namespace {

using testing::FakeShell;
using testing::TempHome;

// Members are built in declaration order, so the temporary home and everything passed to the
// dispatcher exist before dispatcher_. Commands are added afterwards, in the constructor body.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : pool_(PoolLimits{}), dispatcher_(table_, permissions_, shell_, pool_) {
    add_host_commands(table_);
    for (auto plugin : {window_plugin(), opener_plugin(), process_plugin()}) {
      for (auto& command : plugin.commands) table_.add(std::move(command));
    }
    // The test commands cover each kind of throw. A plain exception and a Panic are logged as
    // panics; a CommandFailure and a ServiceError make their text alone the answer.
    table_.add({"test_async_throws", Mode::async, [](Args&, ShellControl&) -> nlohmann::ordered_json {
                  throw std::runtime_error("worker fault");
                }});
    table_.add({"test_sync_throws", Mode::sync, [](Args&, ShellControl&) -> nlohmann::ordered_json {
                  throw Panic("sync fault");
                }});
    table_.add({"test_sync_fails", Mode::sync, [](Args&, ShellControl&) -> nlohmann::ordered_json {
                  throw CommandFailure("命令自身的失败");
                }});
    table_.add({"test_async_service_fails", Mode::async,
                [](Args&, ShellControl&) -> nlohmann::ordered_json {
                  throw services::ServiceError("服务的失败");
                }});
    // Echoes the value argument, so concurrent answers can be matched to their calls.
    table_.add({"test_async_echo", Mode::async, [](Args& args, ShellControl&) {
                  return nlohmann::ordered_json(args.text("value"));
                }});
  }

  // Dispatches and waits for the one answer, from whichever thread it comes.
  Outcome call(const std::string& name, const std::string& body = "{}",
               BodyKind kind = BodyKind::json) {
    // The promise lets an answer given on a worker thread wake this thread.
    std::promise<Outcome> answer;
    auto future = answer.get_future();
    int replies = 0;
    dispatcher_.dispatch({name, body, kind}, [&](Outcome outcome) {
      ++replies;
      answer.set_value(std::move(outcome));
    });
    Outcome outcome = future.get();
    // Each dispatch must reply exactly once; a repeated reply seen by this point fails the test.
    EXPECT_EQ(replies, 1);
    return outcome;
  }

  TempHome home_;
  FakeShell shell_;
  CommandTable table_;
  // ui_permissions decides which plugin operations may run at all.
  PermissionTable permissions_ = ui_permissions();
  WorkerPool pool_;
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, MatchesNamesExactly) {
  EXPECT_EQ(call("greet", R"({"name":"晴川"})").body, R"("Hello, 晴川! You've been greeted from C++!")");
  // Case, a trailing space, a prefix, an empty name and a bare "plugin" are all unknown names.
  for (const char* name : {"Greet", "greet ", "GET_APP_VERSION", "gree", "", "plugin"}) {
    Outcome outcome = call(name);
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.body, "Command " + std::string(name) + " not found");
  }
}

TEST_F(DispatcherTest, VersionIgnoresArguments) {
  EXPECT_EQ(call("get_app_version").body, R"("2.7.0")");
  // The version is fixed, and this call shows that its arguments are never decoded.
  EXPECT_EQ(call("get_app_version", R"({"x":[1,2],"y":null})").body, R"("2.7.0")");
}

// Each error names the argument, the command and the decoding reason. Numbers must fit the target
// width: 4294967296 is 2^32, one past the u32 maximum, and 256 is one past the u8 maximum.
TEST_F(DispatcherTest, ArgumentErrorsUseTheFixedTexts) {
  struct Case {
    const char* command;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"greet", "{}",
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", R"({"name":null})",
       "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {"greet", R"({"name":7})",
       "invalid args `name` for command `greet`: invalid type: integer `7`, expected a string"},
      {"cleanup_logs", R"({"keepDays":-1})",
       "invalid args `keepDays` for command `cleanup_logs`: invalid value: integer `-1`, expected u32"},
      {"cleanup_logs", R"({"keepDays":1.5})",
       "invalid args `keepDays` for command `cleanup_logs`: invalid type: floating point `1.5`, "
       "expected u32"},
      {"cleanup_logs", R"({"keepDays":4294967296})",
       "invalid args `keepDays` for command `cleanup_logs`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"read_today_log", R"({"maxBytes":"10"})",
       "invalid args `maxBytes` for command `read_today_log`: invalid type: string \"10\", expected "
       "usize"},
      // The first argument that fails ends decoding: `level` is reported, not `message`.
      {"write_client_log", R"({"level":1})",
       "invalid args `level` for command `write_client_log`: invalid type: integer `1`, expected a "
       "string"},
      {"write_client_log", R"({"level":"info"})",
       "invalid args `message` for command `write_client_log`: command write_client_log missing "
       "required key message"},
      {"save_recording", R"({"fileName":"a","data":"abc","recordingType":"t"})",
       "invalid args `data` for command `save_recording`: invalid type: string \"abc\", expected a "
       "sequence"},
      {"save_recording", R"({"fileName":"a","data":[1,256],"recordingType":"t"})",
       "invalid args `data` for command `save_recording`: invalid value: integer `256`, expected u8"},
      {"save_recording", R"({"fileName":"a","data":[1,-1],"recordingType":"t"})",
       "invalid args `data` for command `save_recording`: invalid value: integer `-1`, expected u8"},
      {"save_recording", R"({"fileName":"a","data":[1,2.5],"recordingType":"t"})",
       "invalid args `data` for command `save_recording`: invalid type: floating point `2.5`, "
       "expected u8"},
  };
  for (const auto& c : cases) {
    Outcome outcome = call(c.command, c.body);
    EXPECT_FALSE(outcome.ok) << c.body;
    EXPECT_EQ(outcome.body, c.error);
  }
  // Rejected calls never reach their commands, so no log file or app folder appears.
  EXPECT_EQ(testing::today_log(), "") << "a rejected write_client_log writes nothing";
  EXPECT_FALSE(std::filesystem::exists(home_.app_root())) << "nothing is written or created";
}

// A lone high surrogate used as a key breaks decoding before any argument is found. The error
// names the command's first argument whether the command is sync, async or a plugin operation.
TEST_F(DispatcherTest, MalformedKeysAreAnsweredWithAnErrorInEveryMode) {
  struct Case {
    const char* command;
    const char* key;
  };
  for (const Case& c : {Case{"greet", "name"}, Case{"test_async_echo", "value"},
                        Case{"plugin:window|set_fullscreen", "value"},
                        Case{"plugin:opener|open_url", "url"}}) {
    const Outcome outcome = call(c.command, R"({"\ud800":1})");
    EXPECT_FALSE(outcome.ok) << c.command;
    const std::string prefix = "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: ";
    EXPECT_TRUE(outcome.body.starts_with(prefix)) << outcome.body;
    EXPECT_NE(outcome.body.find("surrogate"), std::string::npos) << outcome.body;
  }
}

// A bytes body has no keys, so any named argument fails with its own text.
TEST_F(DispatcherTest, BytesPayloadFailsEveryNamedArgument) {
  EXPECT_EQ(call("greet", "\x01\x02", BodyKind::bytes).body,
            "invalid args `name` for command `greet`: command greet expected a value for key name "
            "but the IPC call used a bytes payload");
  // A command without arguments does not look at the payload.
  EXPECT_TRUE(call("get_app_version", "", BodyKind::bytes).ok);
}

TEST_F(DispatcherTest, OptionalArgumentsTakeDefaultsWhenAbsentOrNull) {
  // An absent key, a null, a null beside unknown keys, or an empty body all give the default and
  // the answer 0.
  for (const char* body : {"{}", R"({"keepDays":null})", R"({"keepDays":null,"other":1})", ""}) {
    Outcome outcome = call("cleanup_logs", body);
    EXPECT_TRUE(outcome.ok) << body << ": " << outcome.body;
    EXPECT_EQ(outcome.body, "0");
  }
  EXPECT_EQ(call("write_client_log", R"({"level":"warn","message":"hello","extra":true})").body,
            "null");
  EXPECT_NE(testing::today_log().find(" [WARN] [ui] hello\n"), std::string::npos);
}

// All twenty calls are in flight before any wait. promises is sized up front, so no later growth
// moves the promises the callbacks refer to. Matching each echo to its index shows that every
// answer reaches its own callback.
TEST_F(DispatcherTest, AsyncCommandsAnswerFromTheWorkerPool) {
  std::vector<std::future<Outcome>> answers;
  std::vector<std::promise<Outcome>> promises(20);
  for (int i = 0; i < 20; ++i) {
    answers.push_back(promises[i].get_future());
    dispatcher_.dispatch(
        {"test_async_echo", R"({"value":")" + std::to_string(i) + "\"}", BodyKind::json},
        [&promises, i](Outcome outcome) { promises[i].set_value(std::move(outcome)); });
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(answers[i].get().body, "\"" + std::to_string(i) + "\"");
}

TEST_F(DispatcherTest, FaultsInsideCommandsAreLoggedAndAnswered) {
  struct Case {
    const char* command;
    const char* message;
    bool with_location;
  };
  // Only a Panic carries a source location, so only the sync case names this file in the log.
  for (const Case& c : {Case{"test_async_throws", "worker fault", false},
                        Case{"test_sync_throws", "sync fault", true}}) {
    Outcome outcome = call(c.command);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.body.find(c.message), std::string::npos) << outcome.body;
    std::string log = testing::today_log();
    auto line = log.find(" [ERROR] [native] panic: panicked at ");
    ASSERT_NE(line, std::string::npos) << log;
    // The message's own line is a continuation of the entry.
    EXPECT_NE(log.find(std::string(":\n    ") + c.message + "\n", line), std::string::npos) << log;
    EXPECT_EQ(log.find("dispatcher_test.cpp:", line) != std::string::npos, c.with_location) << log;
  }
}

TEST_F(DispatcherTest, CommandAndServiceFailuresAnswerWithTheirTextAlone) {
  const std::pair<const char*, const char*> cases[] = {{"test_sync_fails", "命令自身的失败"},
                                                       {"test_async_service_fails", "服务的失败"}};
  for (const auto& [command, text] : cases) {
    SCOPED_TRACE(command);
    const Outcome outcome = call(command);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, text);
  }
  // Neither failure kind leaves a panic entry in the log.
  EXPECT_EQ(testing::today_log().find("panic"), std::string::npos) << testing::today_log();
}

TEST_F(DispatcherTest, PluginOperationsPassThePermissionTable) {
  // FakeShell keeps the fullscreen state, so the query returns what was just set.
  EXPECT_EQ(call("plugin:window|set_fullscreen", R"({"value":true})").body, "null");
  EXPECT_EQ(call("plugin:window|is_fullscreen").body, "true");
  // The permission table refuses each of these, including an empty plugin name, before any lookup.
  for (const char* name : {"plugin:window|minimize", "plugin:window|close", "plugin:window|set_title",
                           "plugin:shell|execute", "plugin:opener|open_path", "plugin:"}) {
    EXPECT_EQ(call(name).body, "Command " + std::string(name) + " not allowed by ACL");
  }
  // Allowed, but not part of this shell yet.
  EXPECT_EQ(call("plugin:updater|check").body, "Command plugin:updater|check not found");
}

TEST_F(DispatcherTest, OpenerRefusesFilesAndBarePaths) {
  // A file scheme in either case, a bare path and a script URL are all refused.
  for (const char* url : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "FILE:///x"}) {
    nlohmann::json args = {{"url", url}};
    EXPECT_EQ(call("plugin:opener|open_url", args.dump()).body,
              "Command plugin:opener|open_url not allowed by ACL")
        << url;
  }
}

// Process operations act on the fake shell: exit records its code and restart is counted.
TEST_F(DispatcherTest, ProcessOperationsReachTheShell) {
  EXPECT_EQ(call("plugin:process|exit", R"({"code":3})").body, "null");
  EXPECT_EQ(shell_.exit_status, 3);
  EXPECT_EQ(call("plugin:process|restart").body, "null");
  EXPECT_EQ(shell_.restarts, 1);
}

}  // namespace
}  // namespace kestrix::shell
