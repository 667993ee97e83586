#include "api/accounts/user_routes.hpp"

#include "api/accounts/account_rules.hpp"
#include "api/accounts/accounts_store.hpp"
#include "api/accounts/learners.hpp"
#include "api/accounts/password_hash.hpp"
#include "api/learning/invitations.hpp"
#include "api/local_time.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

std::string required_mobile(const ApiCall& call) {
  std::string mobile = call.required_text("mobile", "手机号");
  if (!is_mainland_mobile(mobile)) throw ApiError("手机号格式不正确");
  return mobile;
}

std::string required_new_password(const ApiCall& call) {
  std::string password = call.required_text("password", "密码");
  if (auto problem = password_problem(password)) throw ApiError(*problem);
  return password;
}

// A code that does not match is refused, but the failed guess is committed first so that it
// counts towards the code's limit; so call this before the transaction writes anything else.
void use_code_or_refuse(storage::Connection& db, storage::Transaction& transaction, SmsCodes& sms,
                        const std::string& mobile, SmsEvent event, const std::string& code) {
  const SmsCheck check = sms.check(db, mobile, event, code);
  if (check == SmsCheck::accepted) return;
  transaction.commit();
  throw ApiError(sms_check_message(check));
}

// What login and registration answer: the learner's record with a fresh token.
json signed_in(storage::Connection& db, const ServerContext& context, std::int64_t user_id) {
  const std::string token = issue_token(db, user_id, context.config.token_lifetime);
  return json{{"userInfo", learner_info(db, user_id, token, context.config.public_origin)}};
}

}  // namespace

void register_user_routes(ApiRoutes& api, std::shared_ptr<AccountsState> state) {
  api.post("/pc_user/sendSms", [state](ApiCall& call) {
    const std::string mobile = required_mobile(call);
    const auto event = parse_sms_event(call.required_text("event", "验证码用途"));
    if (!event) throw ApiError("验证码用途不正确");
    // A new number for an account is only asked for from inside that account.
    if (*event == SmsEvent::change_mobile) call.user_id();

    auto db = call.context().db.lease();
    std::string code;
    {
      storage::Transaction transaction(*db);
      const bool registered = find_learner(*db, mobile).has_value();
      if (registered && *event == SmsEvent::register_account)
        throw ApiError("该手机号已注册，请直接登录");
      if (registered && *event == SmsEvent::change_mobile)
        throw ApiError("该手机号已注册，不能绑定");
      if (!registered && *event == SmsEvent::reset_password) throw ApiError("该手机号未注册");
      code = state->sms.issue(*db, mobile, *event);
      transaction.commit();
    }
    state->sms.deliver(mobile, *event, code);
    return ApiReply(json{{"expires_in", kSmsCodeLifetimeSeconds}, {"resend_in", kSmsResendSeconds}},
                    "验证码已发送");
  });

  if (api.context().config.dev_sms) {
    // Development only: stands in for the phone that would receive the code.
    api.get("/dev/lastSms", [state](ApiCall& call) {
      // A page on another name that resolves to this machine (DNS rebinding) sends its own Host.
      const std::string* host = call.request().header("host");
      if (!call.request().from_loopback || host == nullptr ||
          !call.context().config.own_hosts.contains(*host)) {
        throw ApiError("仅限本机访问", 403);
      }
      const std::string mobile = required_mobile(call);
      auto sent = state->sms.latest(mobile);
      if (!sent) throw ApiError("该手机号没有有效的验证码");
      return ApiReply(
          json{{"mobile", mobile},
               {"event", sms_event_name(sent->event)},
               {"code", sent->code},
               {"expires_in", std::max<std::int64_t>(0, sent->expires_at - now_seconds())}});
    });
  }

  api.post("/pc_user/register", [state](ApiCall& call) {
    const std::string mobile = required_mobile(call);
    const std::string captcha = call.required_text("captcha", "验证码");
    const std::string hash = hash_password(required_new_password(call));

    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    if (find_learner(*db, mobile)) throw ApiError("该手机号已注册，请直接登录");
    use_code_or_refuse(*db, transaction, state->sms, mobile, SmsEvent::register_account, captcha);
    const std::int64_t user_id = create_learner(*db, mobile, hash);
    // The share code of the invitation link the learner came by: its owner invited them.
    record_invitation(*db, call.text_or("share_code", ""), user_id);
    json data = signed_in(*db, call.context(), user_id);
    transaction.commit();
    return ApiReply(std::move(data), "注册成功");
  });

  api.post("/pc_user/login", [state](ApiCall& call) {
    const std::string mobile = call.required_text("mobile", "手机号");
    const std::string password = call.required_text("password", "密码");
    const bool well_formed = is_mainland_mobile(mobile);
    // Whatever was typed in place of a number counts as one key, so keys stay small.
    const std::string number = well_formed ? mobile : std::string("-");
    const std::string& address = call.request().remote_address;
    if (auto refusal = state->logins.refusal(number, address)) throw ApiError(*refusal);
    std::optional<LearnerLogin> learner;
    if (well_formed) learner = find_learner(*call.context().db.lease(), mobile);
    // One answer for an unknown number and a wrong password, and the same work for both.
    const bool matches =
        verify_password(password, learner ? learner->password_hash : state->unknown_learner_hash);
    if (!learner || !matches) {
      state->logins.record_failure(number, address);
      throw ApiError("手机号或密码错误");
    }
    state->logins.forget(mobile);
    auto db = call.context().db.lease();
    return ApiReply(signed_in(*db, call.context(), learner->id), "登录成功");
  });

  api.post("/pc_user/resetPwd", [state](ApiCall& call) {
    const std::string mobile = required_mobile(call);
    const std::string captcha = call.required_text("captcha", "验证码");
    const std::string hash = hash_password(required_new_password(call));

    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    const auto learner = find_learner(*db, mobile);
    if (!learner) throw ApiError("该手机号未注册");
    use_code_or_refuse(*db, transaction, state->sms, mobile, SmsEvent::reset_password, captcha);
    update_password_hash(*db, learner->id, hash);
    // Whoever knew the old password is signed out everywhere.
    revoke_all_tokens(*db, learner->id);
    transaction.commit();
    state->logins.forget(mobile);
    return ApiReply(nullptr, "密码重置成功，请重新登录");
  });

  api.post("/pc_user/changePwd", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const std::string old_password = call.required_text("oldPassword", "原密码");
    const std::string password = required_new_password(call);
    const auto old_hash = find_password_hash(*call.context().db.lease(), user_id);
    if (!old_hash) throw ApiError("登录已过期，请重新登录", kCodeLoginExpired);
    if (!verify_password(old_password, *old_hash)) throw ApiError("原密码错误");
    if (password == old_password) throw ApiError("新密码不能与原密码相同");
    const std::string hash = hash_password(password);

    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    // Only if nobody changed the password since it was checked above.
    if (!replace_password_hash(*db, user_id, *old_hash, hash))
      throw ApiError("密码已被修改，请重试");
    // Every other session ends; the one that changed the password stays signed in.
    revoke_other_tokens(*db, user_id, call.token().value_or(""));
    transaction.commit();
    return ApiReply(nullptr, "密码修改成功");
  });

  api.post("/pc_user/changeMobile", [state](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const std::string mobile = required_mobile(call);
    const std::string captcha = call.required_text("captcha", "验证码");

    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    if (const auto owner = find_learner(*db, mobile)) {
      throw ApiError(owner->id == user_id ? "新手机号与当前手机号相同"
                                          : "该手机号已注册，不能绑定");
    }
    use_code_or_refuse(*db, transaction, state->sms, mobile, SmsEvent::change_mobile, captcha);
    update_mobile(*db, user_id, mobile);
    json data = json{{"userInfo", learner_info(*db, user_id, *call.token(),
                                               call.context().config.public_origin)}};
    transaction.commit();
    return ApiReply(std::move(data), "手机号修改成功");
  });

  api.post("/pc_user/logout", [](ApiCall& call) {
    // Logging out a session that has already ended is done, not an error; a call without any
    // token is refused like every signed-in call.
    const auto token = call.token();
    if (!token) throw ApiError("登录已过期，请重新登录", kCodeLoginExpired);
    revoke_token(*call.context().db.lease(), *token);
    return ApiReply(nullptr, "已退出登录");
  });
}

}  // namespace kestrix::server::api::accounts
