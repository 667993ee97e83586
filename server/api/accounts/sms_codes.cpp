/*
 * Issues, stores and checks one-time SMS codes. issue enforces the resend interval, prunes day-old
 * rows, retires earlier codes for the same number and event, and stores only a salted SHA-256 of
 * the new six-digit code. deliver then writes the plain code to stderr and, when keep_ is set,
 * into an in-memory map that latest reads under mutex_. check finds the live code, compares hashes
 * in constant time, and either marks the code used or counts a wrong guess against it.
 */
#include "api/accounts/sms_codes.hpp"

#include <openssl/crypto.h>

#include <iostream>

#include "api/accounts/account_rules.hpp"
#include "api/accounts/accounts_store.hpp"
#include "api/accounts/random_text.hpp"
#include "api/api_call.hpp"
#include "api/local_time.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

// Salt and code are joined with ':' before hashing, so equal codes stored with different salts
// hash differently.
std::string code_hash(const std::string& salt, const std::string& code) {
  return sha256_hex(salt + ":" + code);
}

}  // namespace

// Accepts exactly the three names sms_event_name produces; any other text gives nullopt.
std::optional<SmsEvent> parse_sms_event(std::string_view name) {
  if (name == "register") return SmsEvent::register_account;
  if (name == "resetPwd") return SmsEvent::reset_password;
  if (name == "changeMobile") return SmsEvent::change_mobile;
  return std::nullopt;
}

const char* sms_event_name(SmsEvent event) {
  switch (event) {
    case SmsEvent::register_account:
      return "register";
    case SmsEvent::reset_password:
      return "resetPwd";
    case SmsEvent::change_mobile:
      return "changeMobile";
  }
  // Reached only for a value outside the enum; the caller then gets an empty name.
  return "";
}

std::string sms_check_message(SmsCheck check) {
  switch (check) {
    case SmsCheck::accepted:
      return "";
    case SmsCheck::wrong:
      return "验证码错误";
    case SmsCheck::exhausted:
      return "验证码错误次数过多，请重新获取";
    case SmsCheck::missing:
      return "验证码无效或已过期，请重新获取";
  }
  return "验证码错误";
}

std::string SmsCodes::issue(storage::Connection& db, const std::string& mobile, SmsEvent event) {
  const std::int64_t now = now_seconds();
  // Example: last code sent at 1000, now 1045, so wait is 15 and the caller is told to retry in 15
  // seconds. At 1060 wait is 0 and issuing goes ahead.
  if (const auto last = last_sms_sent_at(db, mobile)) {
    const std::int64_t wait = *last + kSmsResendSeconds - now;
    if (wait > 0) throw ApiError("验证码发送过于频繁，请" + std::to_string(wait) + "秒后再试");
  }
  // Codes a day old matter to nothing any more, not even to the resend interval.
  delete_sms_codes_sent_before(db, now - 24 * 60 * 60);
  retire_sms_codes(db, mobile, sms_event_name(event));
  const std::string code = random_text(kDigits, 6);
  const std::string salt = random_hex(8);
  insert_sms_code(db, {mobile, sms_event_name(event), salt, code_hash(salt, code), now,
                       now + kSmsCodeLifetimeSeconds});
  return code;
}

void SmsCodes::deliver(const std::string& mobile, SmsEvent event, const std::string& code) {
  std::cerr << "sms code for " << mask_mobile(mobile) << " (" << sms_event_name(event)
            << "): " << code << std::endl;
  // Without development mode the code goes only to the log.
  if (!keep_) return;
  const std::int64_t now = now_seconds();
  std::lock_guard lock(mutex_);
  // Expired entries are dropped on each delivery, and the number's entry is overwritten, so the
  // map holds at most the newest code per number.
  std::erase_if(sent_, [now](const auto& entry) { return entry.second.expires_at <= now; });
  sent_[mobile] = SentSmsCode{code, event, now + kSmsCodeLifetimeSeconds};
}

SmsCheck SmsCodes::check(storage::Connection& db, const std::string& mobile, SmsEvent event,
                         const std::string& code) {
  const auto current = find_live_sms_code(db, mobile, sms_event_name(event), now_seconds());
  if (!current) return SmsCheck::missing;
  const std::string offered = code_hash(current->salt, code);
  // Lengths are compared first because CRYPTO_memcmp reads the same count from both buffers.
  if (offered.size() == current->code_hash.size() &&
      CRYPTO_memcmp(offered.data(), current->code_hash.data(), offered.size()) == 0) {
    mark_sms_code_used(db, current->id);
    return SmsCheck::accepted;
  }
  // With kSmsMaxWrongAttempts 5, a code with 4 earlier wrong guesses reaches 4 + 1 ≥ 5 on this one
  // and is voided.
  const bool exhausted = current->wrong_attempts + 1 >= kSmsMaxWrongAttempts;
  count_wrong_sms_guess(db, current->id, exhausted);
  return exhausted ? SmsCheck::exhausted : SmsCheck::wrong;
}

std::optional<SentSmsCode> SmsCodes::latest(const std::string& mobile) const {
  std::lock_guard lock(mutex_);
  auto it = sent_.find(mobile);
  // Expiry is checked again on reading, since an entry may outlive its code between deliveries.
  if (it == sent_.end() || it->second.expires_at <= now_seconds()) return std::nullopt;
  return it->second;
}

}  // namespace kestrix::server::api::accounts
