/*
 * Tests first start of the account endpoints. Each new server prints a fresh ten-character
 * password for the demo learner 13800138000. reset_demo_password replaces that password and ends
 * existing sessions. The development code endpoint answers only loopback requests naming one of
 * the server's own hosts. Registering the routes twice prints one line and makes one user and four
 * training centres. Without development mode the endpoint does not exist.
 */
#include <regex>

#include "accounts_test_support.hpp"
#include "api/accounts/learners.hpp"
#include "http/router.hpp"
#include "storage/core_schema.hpp"

namespace kestrix::server::accounts_testing {
namespace {

TEST(AccountsFirstStart, TheDemoLearnerGetsAPasswordMadeUpThen) {
  ::testing::internal::CaptureStdout();
  // Two servers, each with its own data, each print their own demo password to the captured
  // stdout.
  TestServer first(accounts_options());
  TestServer second(accounts_options());
  const std::string out = ::testing::internal::GetCapturedStdout();

  const std::regex line("演示账号 13800138000 初始密码 ([A-Za-z0-9]{10})");
  std::vector<std::string> passwords;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    passwords.push_back((*it)[1]);
  }
  ASSERT_EQ(passwords.size(), 2u) << out;
  EXPECT_NE(passwords[0], passwords[1]);

  json reply =
      first.post("/pc_user/login", {{"mobile", "13800138000"}, {"password", passwords[0]}});
  EXPECT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["data"]["userInfo"]["nickname"], "学员8000");
  // The second server's password is refused by the first, so each data store keeps its own
  // password.
  EXPECT_EQ(
      first.post("/pc_user/login", {{"mobile", "13800138000"}, {"password", passwords[1]}})["code"],
      0);
}

TEST(AccountsFirstStart, ALostDemoPasswordIsResetAndItsSessionsEnd) {
  ::testing::internal::CaptureStdout();
  TestServer server(accounts_options());
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::smatch first;
  ASSERT_TRUE(std::regex_search(out, first, std::regex("初始密码 ([A-Za-z0-9]{10})"))) << out;
  const std::string old_password = first[1];
  json signed_in =
      server.post("/pc_user/login", {{"mobile", "13800138000"}, {"password", old_password}});
  const std::string token = signed_in["data"]["userInfo"]["token"];

  const std::string password = api::accounts::reset_demo_password(*server.context().db.lease());
  EXPECT_NE(password, old_password);
  // The token issued before the reset now gets 401.
  EXPECT_EQ(server.post("/personal/index", json::object(), token)["code"], 401);
  EXPECT_EQ(server.post("/pc_user/login",
                        {{"mobile", "13800138000"}, {"password", old_password}})["code"],
            0);
  EXPECT_EQ(
      server.post("/pc_user/login", {{"mobile", "13800138000"}, {"password", password}})["code"],
      1);

  // A server whose demo learner is gone gets it back.
  server.context().db.lease()->exec(
      "UPDATE users SET mobile = '13800138001' WHERE mobile = '13800138000'");
  const std::string again = api::accounts::reset_demo_password(*server.context().db.lease());
  EXPECT_EQ(server.post("/pc_user/login", {{"mobile", "13800138000"}, {"password", again}})["code"],
            1);
}

// A router of its own, so that requests can claim to come from another machine.
class AccountsRouterTest : public ::testing::Test {
 protected:
  // Creates a fresh temporary data directory, a development-mode context with two own hosts, and
  // the core schema. Routes are registered per test so that stdout capture can wrap it.
  AccountsRouterTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrix-accounts-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    ServerConfig config;
    config.data_dir = dir_;
    config.dev_sms = true;
    config.public_origin = "http://127.0.0.1:18080";
    config.own_hosts = {"127.0.0.1:18080", "localhost:18080"};
    context_ = std::make_unique<ServerContext>(config);
    storage::migrate_core_schema(*context_->db.lease());
  }
  // The context is released first, so the database is closed before its files are removed.
  ~AccountsRouterTest() override {
    context_.reset();
    std::filesystem::remove_all(dir_);
  }

  void register_routes() {
    api::ApiRoutes api(router_, *context_);
    api::register_accounts_routes(api);
  }

  // Builds a request directly, so a test can set the loopback flag and the Host header, then
  // parses the reply body as JSON.
  json call(const std::string& method, const std::string& path,
            const std::map<std::string, std::string>& query, const std::string& body,
            bool from_loopback, const std::string& host = "127.0.0.1:18080") {
    http::Request request;
    request.headers["host"] = host;
    request.method = method;
    request.path = path;
    request.query = query;
    request.body = body;
    request.from_loopback = from_loopback;
    return json::parse(router_.route(request).body);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ServerContext> context_;
  http::Router router_;
};

TEST_F(AccountsRouterTest, SentCodesAreShownOnlyToThisMachine) {
  ::testing::internal::CaptureStdout();
  register_routes();
  ::testing::internal::GetCapturedStdout();
  const std::string body = R"({"mobile":"13966667777","event":"register"})";
  ::testing::internal::CaptureStderr();
  // Captures stderr so that the logged code stays out of the test output.
  ASSERT_EQ(call("POST", "/pcapi/pc_user/sendSms", {}, body, false)["code"], 1);
  ::testing::internal::GetCapturedStderr();

  // Another machine, or a page whose own name was made to resolve to this one.
  for (const auto& [loopback, host] :
       std::vector<std::pair<bool, std::string>>{{false, "127.0.0.1:18080"},
                                                 {true, "rebind.example:18080"},
                                                 {true, "127.0.0.1:9"},
                                                 {true, ""}}) {
    json refused =
        call("GET", "/pcapi/dev/lastSms", {{"mobile", "13966667777"}}, "", loopback, host);
    EXPECT_EQ(refused["code"], 403) << host;
    EXPECT_FALSE(refused.contains("data"));
  }
  EXPECT_EQ(call("GET", "/pcapi/dev/lastSms", {{"mobile", "13966667777"}}, "", true,
                 "localhost:18080")["code"],
            1);
  json local = call("GET", "/pcapi/dev/lastSms", {{"mobile", "13966667777"}}, "", true);
  EXPECT_EQ(local["code"], 1);
  EXPECT_EQ(local["data"]["event"], "register");
  EXPECT_EQ(call("GET", "/pcapi/dev/lastSms", {{"mobile", "13966667778"}}, "", true)["msg"],
            "该手机号没有有效的验证码");
}

TEST_F(AccountsRouterTest, StartingAgainKeepsTheDataAndMakesNoSecondDemoLearner) {
  ::testing::internal::CaptureStdout();
  register_routes();
  register_routes();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // A single line means the demo password is printed only by the first registration. The counts
  // then show one user and four training centres.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  auto db = context_->db.lease();
  auto counts =
      db->prepare("SELECT (SELECT count(*) FROM users), (SELECT count(*) FROM training_centers)");
  ASSERT_TRUE(counts.step());
  EXPECT_EQ(counts.integer(0), 1);
  EXPECT_EQ(counts.integer(1), 4);
}

TEST(AccountsWithoutDevSms, TheCodeEndpointDoesNotExist) {
  TestServer server(accounts_options(false));
  // The endpoint is a 404 both before and after a code is sent, while sendSms itself still
  // succeeds.
  EXPECT_EQ(server.request("GET", "/pcapi/dev/lastSms?mobile=13977778888").status, 404);
  EXPECT_EQ(
      server.post("/pc_user/sendSms", {{"mobile", "13977778888"}, {"event", "register"}})["code"],
      1);
  EXPECT_EQ(server.request("GET", "/pcapi/dev/lastSms?mobile=13977778888").status, 404);
}

}  // namespace
}  // namespace kestrix::server::accounts_testing
