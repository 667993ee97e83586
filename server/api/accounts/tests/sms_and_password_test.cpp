/*
 * Exercises SMS codes and the password flows over HTTP: sending codes, registering, logging in,
 * locking out, changing and resetting the password, changing the mobile and logging out. The
 * fixture's helpers register a learner, send a code and return it, log in for a token, and report
 * whether a token still has a session. One code per number per minute is enforced, so a test calls
 * allow_resend before sending another code to a number that was already sent one, as
 * register_learner's numbers were. Refusals are checked by their exact msg text, and some tests
 * edit sms_codes directly to force expiry.
 */
#include <regex>

#include "accounts_test_support.hpp"

namespace kestrix::server::accounts_testing {
namespace {

using SmsCodeTest = AccountsServerTest;
using PasswordFlowTest = AccountsServerTest;

// Refusals, in the order they are checked: no mobile, 10 digits, an 11-digit number starting 12, a
// leading space (the number is not trimmed), no event, and an event outside the allowed set.
// Afterwards sms_codes must still be empty.
TEST_F(SmsCodeTest, RequestsAreCheckedBeforeAnyCodeIsMade) {
  struct Case {
    json body;
    std::string msg;
  };
  const Case cases[] = {
      {{{"event", "register"}}, "请填写手机号"},
      {{{"mobile", "1390000000"}, {"event", "register"}}, "手机号格式不正确"},
      {{{"mobile", "12900000000"}, {"event", "register"}}, "手机号格式不正确"},
      {{{"mobile", " 13900000000"}, {"event", "register"}}, "手机号格式不正确"},
      {{{"mobile", "13900000000"}}, "请填写验证码用途"},
      {{{"mobile", "13900000000"}, {"event", "login"}}, "验证码用途不正确"},
  };
  for (const auto& c : cases) {
    json reply = server_.post("/pc_user/sendSms", c.body);
    EXPECT_EQ(reply["code"], 0) << c.body;
    EXPECT_EQ(reply["msg"], c.msg) << c.body;
  }
  auto db = server_.context().db.lease();
  auto count = db->prepare("SELECT count(*) FROM sms_codes");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 0);
}

// The register event is refused for a registered number and resetPwd for an unknown one.
// changeMobile requires a session (401 without one) and a number nobody has yet. Each accepted
// send yields a 6-digit code.
TEST_F(SmsCodeTest, EventsAgreeWithWhetherTheNumberIsRegistered) {
  // The demo learner exists from the start.
  json reply = server_.post("/pc_user/sendSms", {{"mobile", "13800138000"}, {"event", "register"}});
  EXPECT_EQ(reply["code"], 0);
  EXPECT_NE(reply["msg"].get<std::string>().find("已注册"), std::string::npos) << reply;

  reply = server_.post("/pc_user/sendSms", {{"mobile", "13900000009"}, {"event", "resetPwd"}});
  EXPECT_EQ(reply["code"], 0);
  EXPECT_NE(reply["msg"].get<std::string>().find("未注册"), std::string::npos) << reply;

  // A new number is only asked for by a signed-in learner, and it must be free.
  EXPECT_EQ(server_.post("/pc_user/sendSms",
                         {{"mobile", "13900000009"}, {"event", "changeMobile"}})["code"],
            401);
  const std::string token = register_learner("13900000001")["token"];
  reply = server_.post("/pc_user/sendSms", {{"mobile", "13800138000"}, {"event", "changeMobile"}},
                       token);
  EXPECT_NE(reply["msg"].get<std::string>().find("已注册"), std::string::npos) << reply;
  EXPECT_EQ(send_code("13900000009", "changeMobile", token).size(), 6u);
  allow_resend("13900000001");
  EXPECT_EQ(send_code("13900000001", "resetPwd").size(), 6u);
}

// The log line masks the middle four digits, so 13912345678 appears as 139****5678 followed by the
// code, and the full number never shows up in stderr.
TEST_F(SmsCodeTest, OneCodePerMinuteAndTheLogShowsAMaskedNumber) {
  ::testing::internal::CaptureStderr();
  const std::string first = send_code("13912345678", "register");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{6}"))) << first;
  EXPECT_NE(log.find("sms code for 139****5678 (register): " + first), std::string::npos) << log;
  EXPECT_EQ(log.find("13912345678"), std::string::npos);

  // A repeat within the minute is refused with the seconds left; 58 to 60 are all allowed, so a
  // clock tick during the test does not fail it.
  json again = server_.post("/pc_user/sendSms", {{"mobile", "13912345678"}, {"event", "register"}});
  EXPECT_EQ(again["code"], 0);
  EXPECT_TRUE(
      std::regex_match(again["msg"].get<std::string>(), std::regex(".*请(60|59|58)秒后再试")))
      << again;
  // Another number is not held up.
  send_code("13912345679", "register");

  allow_resend("13912345678");
  const std::string second = send_code("13912345678", "register");
  // A new code can match the old one by chance, so the older code is only tried when the two
  // differ.
  if (second != first) {
    // The newer code replaces the older one.
    json reply =
        server_.post("/pc_user/register",
                     {{"mobile", "13912345678"}, {"captcha", first}, {"password", "secret-123"}});
    EXPECT_EQ(reply["msg"], "验证码错误");
  }
  json reply =
      server_.post("/pc_user/register",
                   {{"mobile", "13912345678"}, {"captcha", second}, {"password", "secret-123"}});
  EXPECT_EQ(reply["code"], 1) << reply;
}

// A code used for a reset cannot be used again. A code sent for register does not work for
// changeMobile even on the same number. Setting expires_at one second in the past makes the code
// invalid. The reset also ends the session made at registration.
TEST_F(SmsCodeTest, CodesAreSingleUseBoundToTheirEventAndExpire) {
  const std::string token = register_learner("13900000002", "first-pass")["token"];
  allow_resend("13900000002");
  const std::string code = send_code("13900000002", "resetPwd");
  const json reset = {{"mobile", "13900000002"}, {"captcha", code}, {"password", "second-pass"}};
  EXPECT_EQ(server_.post("/pc_user/resetPwd", reset)["code"], 1);
  EXPECT_EQ(server_.post("/pc_user/resetPwd", reset)["msg"], "验证码无效或已过期，请重新获取");

  // A code sent for registering does not move an account to that number.
  const std::string fresh = login("13900000002", "second-pass");
  const std::string other = send_code("13900000003", "register");
  EXPECT_EQ(server_.post("/pc_user/changeMobile", {{"mobile", "13900000003"}, {"captcha", other}},
                         fresh)["msg"],
            "验证码无效或已过期，请重新获取");
  {
    auto db = server_.context().db.lease();
    db->prepare(
          "UPDATE sms_codes SET expires_at = strftime('%s','now') - 1 WHERE mobile = '13900000003'")
        .run();
  }
  EXPECT_EQ(server_.post(
                "/pc_user/register",
                {{"mobile", "13900000003"}, {"captcha", other}, {"password", "secret-123"}})["msg"],
            "验证码无效或已过期，请重新获取");
  EXPECT_FALSE(signed_in(token));
}

TEST_F(SmsCodeTest, FiveWrongGuessesVoidTheCode) {
  const std::string code = send_code("13900000004", "register");
  // wrong is picked so it never equals the real code.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  json body = {{"mobile", "13900000004"}, {"captcha", wrong}, {"password", "secret-123"}};
  // Four wrong guesses each give the plain wrong-code message; the fifth voids the code, after
  // which even the right code is invalid and no account exists.
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(server_.post("/pc_user/register", body)["msg"], "验证码错误") << i;
  EXPECT_EQ(server_.post("/pc_user/register", body)["msg"], "验证码错误次数过多，请重新获取");
  body["captcha"] = code;
  EXPECT_EQ(server_.post("/pc_user/register", body)["msg"], "验证码无效或已过期，请重新获取");
  EXPECT_EQ(login("13900000004", "secret-123"), "");
}

// Registration answers a signed-in record: the nickname ends in the mobile's last four digits, the
// admission ticket has 12 digits with no leading zero, and the token has 64 characters. The stored
// hash uses N 32768, r 8 and p 1, with a 32-hex-digit salt and a 64-hex-digit hash.
TEST_F(PasswordFlowTest, RegistrationSignsInAndKeepsOnlyASlowHash) {
  const json info = register_learner("13900001234", "晴川口语-2024");
  EXPECT_EQ(info["mobile"], "13900001234");
  EXPECT_EQ(info["nickname"], "学员1234");
  EXPECT_TRUE(
      std::regex_match(info["admission_ticket"].get<std::string>(), std::regex("[1-9][0-9]{11}")));
  EXPECT_EQ(info["token"].get<std::string>().size(), 64u);
  EXPECT_TRUE(signed_in(info["token"]));

  auto db = server_.context().db.lease();
  auto row = db->prepare("SELECT password_hash FROM users WHERE mobile = '13900001234'");
  ASSERT_TRUE(row.step());
  const std::string stored = row.text(0);
  EXPECT_TRUE(
      std::regex_match(stored, std::regex(R"(scrypt\$32768\$8\$1\$[0-9a-f]{32}\$[0-9a-f]{64})")))
      << stored;
}

// A good login answers the same userInfo as the index call. Wrong password, unknown number,
// malformed number and changed case all give one shared message with no data; only a missing field
// gets its own message.
TEST_F(PasswordFlowTest, LoginNeverTellsWhichPartWasWrong) {
  register_learner("13900005678", "right-pass");
  const json good =
      server_.post("/pc_user/login", {{"mobile", "13900005678"}, {"password", "right-pass"}});
  ASSERT_EQ(good["code"], 1) << good;
  EXPECT_EQ(good["msg"], "登录成功");
  const std::string token = good["data"]["userInfo"]["token"];
  // The login record is the one the profile call answers.
  const json index = server_.post("/personal/index", json::object(), token);
  EXPECT_EQ(good["data"]["userInfo"], index["data"]["userInfo"]);

  struct Case {
    json body;
    std::string msg;
  };
  const Case cases[] = {
      {{{"mobile", "13900005678"}, {"password", "wrong-pass"}}, "手机号或密码错误"},
      {{{"mobile", "13900005679"}, {"password", "right-pass"}}, "手机号或密码错误"},
      {{{"mobile", "139-0000-5678"}, {"password", "right-pass"}}, "手机号或密码错误"},
      {{{"mobile", "13900005678"}, {"password", "RIGHT-PASS"}}, "手机号或密码错误"},
      {{{"mobile", "13900005678"}}, "请填写密码"},
      {{{"password", "right-pass"}}, "请填写手机号"},
  };
  for (const auto& c : cases) {
    json reply = server_.post("/pc_user/login", c.body);
    EXPECT_EQ(reply["code"], 0) << c.body;
    EXPECT_EQ(reply["msg"], c.msg) << c.body;
    EXPECT_FALSE(reply.contains("data")) << c.body;
  }
}

// Five wrong passwords lock this number, and the sixth attempt is refused even with the right
// password. The lock is per number, and a password reset by SMS ends it at once.
TEST_F(PasswordFlowTest, RepeatedWrongPasswordsLockTheNumberUntilAResetBySms) {
  register_learner("13900005600", "right-pass");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(
        server_.post("/pc_user/login", {{"mobile", "13900005600"}, {"password", "guess"}})["msg"],
        "手机号或密码错误");
  }
  // Even the right password is refused now, before any hashing.
  EXPECT_EQ(server_.post("/pc_user/login",
                         {{"mobile", "13900005600"}, {"password", "right-pass"}})["msg"],
            "登录失败次数过多，请 15 分钟后再试");
  // Other learners are not affected.
  register_learner("13900005601", "other-pass");
  EXPECT_NE(login("13900005601", "other-pass"), "");

  // The learner gets back in at once through a password reset.
  allow_resend("13900005600");
  const std::string code = send_code("13900005600", "resetPwd");
  ASSERT_EQ(server_.post(
                "/pc_user/resetPwd",
                {{"mobile", "13900005600"}, {"captcha", code}, {"password", "new-pass-1"}})["code"],
            1);
  EXPECT_NE(login("13900005600", "new-pass-1"), "");
}

// register_learner has already used the number's code, so "123456" is only a made-up captcha, yet
// the reply still reports the taken number.
TEST_F(PasswordFlowTest, RegisteringATakenNumberIsRefused) {
  register_learner("13900000010");
  allow_resend("13900000010");
  json reply =
      server_.post("/pc_user/register",
                   {{"mobile", "13900000010"}, {"captcha", "123456"}, {"password", "secret-123"}});
  EXPECT_EQ(reply["code"], 0);
  EXPECT_NE(reply["msg"].get<std::string>().find("已注册"), std::string::npos);
}

// Two sessions for one learner. Without a token the change gives 401, and the refused changes
// leave the other session alive. A successful change keeps the calling session, ends the other one
// and retires the old password.
TEST_F(PasswordFlowTest, ChangingThePasswordEndsEveryOtherSession) {
  register_learner("13900000020", "old-pass-1");
  const std::string here = login("13900000020", "old-pass-1");
  const std::string elsewhere = login("13900000020", "old-pass-1");

  EXPECT_EQ(server_.post("/pc_user/changePwd",
                         {{"oldPassword", "old-pass-1"}, {"password", "new-pass-1"}})["code"],
            401);
  struct Case {
    json body;
    std::string msg;
  };
  const Case refusals[] = {
      {{{"oldPassword", "not-it"}, {"password", "new-pass-1"}}, "原密码错误"},
      {{{"oldPassword", "old-pass-1"}, {"password", "short"}}, "密码须为6-20个字符"},
      {{{"oldPassword", "old-pass-1"}, {"password", "old-pass-1"}}, "新密码不能与原密码相同"},
      {{{"password", "new-pass-1"}}, "请填写原密码"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(server_.post("/pc_user/changePwd", c.body, here)["msg"], c.msg) << c.body;
  EXPECT_TRUE(signed_in(elsewhere));

  json changed = server_.post("/pc_user/changePwd",
                              {{"oldPassword", "old-pass-1"}, {"password", "new-pass-1"}}, here);
  EXPECT_EQ(changed["code"], 1) << changed;
  EXPECT_TRUE(signed_in(here));
  EXPECT_FALSE(signed_in(elsewhere));
  EXPECT_EQ(login("13900000020", "old-pass-1"), "");
  EXPECT_NE(login("13900000020", "new-pass-1"), "");
}

TEST_F(PasswordFlowTest, ResettingThePasswordEndsEverySession) {
  const std::string token = register_learner("13900000030", "old-pass-1")["token"];
  allow_resend("13900000030");
  const std::string code = send_code("13900000030", "resetPwd");
  // The too-short password and the unregistered number are refused without using up the code,
  // since the same code then succeeds. A successful reset ends the registration session and
  // retires the old password.
  EXPECT_EQ(
      server_.post("/pc_user/resetPwd",
                   {{"mobile", "13900000030"}, {"captcha", code}, {"password", "abc"}})["msg"],
      "密码须为6-20个字符");
  EXPECT_EQ(server_.post(
                "/pc_user/resetPwd",
                {{"mobile", "13900000031"}, {"captcha", code}, {"password", "new-pass-1"}})["msg"],
            "该手机号未注册");
  json reset =
      server_.post("/pc_user/resetPwd",
                   {{"mobile", "13900000030"}, {"captcha", code}, {"password", "new-pass-1"}});
  EXPECT_EQ(reset["code"], 1) << reset;
  EXPECT_FALSE(signed_in(token));
  EXPECT_EQ(login("13900000030", "old-pass-1"), "");
  EXPECT_NE(login("13900000030", "new-pass-1"), "");
}

TEST_F(PasswordFlowTest, ChangingTheMobileNumber) {
  const std::string token = register_learner("13900000040", "secret-123")["token"];
  register_learner("13900000041");
  EXPECT_EQ(server_.post("/pc_user/changeMobile",
                         {{"mobile", "13900000042"}, {"captcha", "123456"}})["code"],
            401);

  // The refusals are, in order: a wrong guess, no captcha, a malformed number, another learner's
  // number, the learner's own number, and a free number the code was not sent to. The code stays
  // good for 13900000042, and after the change only that number logs in with the old password.
  const std::string code = send_code("13900000042", "changeMobile", token);
  const std::string wrong = code == "000000" ? "111111" : "000000";
  struct Case {
    json body;
    std::string msg;
  };
  const Case refusals[] = {
      {{{"mobile", "13900000042"}, {"captcha", wrong}}, "验证码错误"},
      {{{"mobile", "13900000042"}}, "请填写验证码"},
      {{{"mobile", "1390000004"}, {"captcha", code}}, "手机号格式不正确"},
      {{{"mobile", "13900000041"}, {"captcha", code}}, "该手机号已注册，不能绑定"},
      {{{"mobile", "13900000040"}, {"captcha", code}}, "新手机号与当前手机号相同"},
      {{{"mobile", "13900000043"}, {"captcha", code}}, "验证码无效或已过期，请重新获取"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(server_.post("/pc_user/changeMobile", c.body, token)["msg"], c.msg) << c.body;

  json changed =
      server_.post("/pc_user/changeMobile", {{"mobile", "13900000042"}, {"captcha", code}}, token);
  EXPECT_EQ(changed["code"], 1) << changed;
  EXPECT_EQ(server_.post("/personal/index", json::object(), token)["data"]["userInfo"]["mobile"],
            "13900000042");
  EXPECT_EQ(login("13900000040", "secret-123"), "");
  EXPECT_NE(login("13900000042", "secret-123"), "");
}

// Logout without a token gives 401. With a token it ends only that session, leaving the second
// login signed in.
TEST_F(PasswordFlowTest, LogoutEndsTheCallingSessionOnly) {
  const std::string token = register_learner("13900000050", "secret-123")["token"];
  const std::string other = login("13900000050", "secret-123");
  EXPECT_EQ(server_.post("/pc_user/logout")["code"], 401);
  EXPECT_EQ(server_.post("/pc_user/logout", json::object(), token)["code"], 1);
  EXPECT_FALSE(signed_in(token));
  EXPECT_TRUE(signed_in(other));
  // Ending a session that has already ended is still done.
  EXPECT_EQ(server_.post("/pc_user/logout", json::object(), token)["code"], 1);
}

}  // namespace
}  // namespace kestrix::server::accounts_testing
