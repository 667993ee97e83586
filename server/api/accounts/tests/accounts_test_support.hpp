// A test server with the account endpoints and the steps most account tests begin with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/accounts/accounts_routes.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server::accounts_testing {

using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

inline TestServerOptions accounts_options(bool dev_sms = true) {
  TestServerOptions options;
  options.dev_sms = dev_sms;
  options.endpoints = [](api::ApiRoutes& api) { api::register_accounts_routes(api); };
  return options;
}

class AccountsServerTest : public ::testing::Test {
 protected:
  TestServer server_{accounts_options()};

  // Sends a code and reads it back the way a developer would.
  std::string send_code(const std::string& mobile, const std::string& event,
                        const std::string& token = "") {
    json sent = server_.post("/pc_user/sendSms", {{"mobile", mobile}, {"event", event}}, token);
    EXPECT_EQ(sent["code"], 1) << sent;
    json latest = server_.get("/dev/lastSms", {{"mobile", mobile}});
    EXPECT_EQ(latest["code"], 1) << latest;
    return latest["data"].value("code", std::string());
  }

  // Moves the number's codes back in time so that another can be sent at once.
  void allow_resend(const std::string& mobile) {
    auto db = server_.context().db.lease();
    db->prepare("UPDATE sms_codes SET created_at = created_at - 61 WHERE mobile = ?1")
        .bind_all(mobile)
        .run();
  }

  // Registers a learner and answers their userInfo (with a token).
  json register_learner(const std::string& mobile, const std::string& password = "secret-123") {
    const std::string code = send_code(mobile, "register");
    json reply = server_.post("/pc_user/register",
                              {{"mobile", mobile}, {"captcha", code}, {"password", password}});
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"]["userInfo"];
  }

  std::string login(const std::string& mobile, const std::string& password) {
    json reply = server_.post("/pc_user/login", {{"mobile", mobile}, {"password", password}});
    return reply["code"] == 1 ? reply["data"]["userInfo"]["token"].get<std::string>()
                              : std::string();
  }

  bool signed_in(const std::string& token) {
    return server_.post("/personal/index", json::object(), token)["code"] == 1;
  }
};

}  // namespace kestrix::server::accounts_testing
