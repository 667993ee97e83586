#include "api/accounts/sms_codes.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "api/accounts/account_rules.hpp"
#include "api/api_call.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

std::string random_digits(std::size_t count) {
  std::string digits;
  while (digits.size() < count) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1)
      throw std::runtime_error("no randomness available for an SMS code");
    // 250 is the largest multiple of 10 below 256: rejecting the rest keeps every digit equally
    // likely.
    if (byte < 250) digits += static_cast<char>('0' + byte % 10);
  }
  return digits;
}

std::string code_hash(const std::string& salt, const std::string& code) {
  return sha256_hex(salt + ":" + code);
}

}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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
  const std::int64_t now = unix_now();
  {
    auto last = db.prepare("SELECT max(created_at) FROM sms_codes WHERE mobile = ?1");
    last.bind_all(mobile);
    if (last.step() && !last.is_null(0)) {
      const std::int64_t wait = last.integer(0) + kSmsResendSeconds - now;
      if (wait > 0) throw ApiError("验证码发送过于频繁，请" + std::to_string(wait) + "秒后再试");
    }
  }
  // Codes a day old matter to nothing any more, not even to the resend interval.
  db.prepare("DELETE FROM sms_codes WHERE created_at < ?1").bind_all(now - 24 * 60 * 60).run();
  db.prepare("UPDATE sms_codes SET used = 1 WHERE mobile = ?1 AND event = ?2 AND used = 0")
      .bind_all(mobile, sms_event_name(event))
      .run();
  const std::string code = random_digits(6);
  const std::string salt = random_hex(8);
  db.prepare(
        "INSERT INTO sms_codes (mobile, event, salt, code_hash, created_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(mobile, sms_event_name(event), salt, code_hash(salt, code), now,
                now + kSmsCodeLifetimeSeconds)
      .run();
  return code;
}

void SmsCodes::deliver(const std::string& mobile, SmsEvent event, const std::string& code) {
  std::cerr << "sms code for " << mask_mobile(mobile) << " (" << sms_event_name(event)
            << "): " << code << std::endl;
  if (!keep_) return;
  const std::int64_t now = unix_now();
  std::lock_guard lock(mutex_);
  std::erase_if(sent_, [now](const auto& entry) { return entry.second.expires_at <= now; });
  sent_[mobile] = SentSmsCode{code, event, now + kSmsCodeLifetimeSeconds};
}

SmsCheck SmsCodes::check(storage::Connection& db, const std::string& mobile, SmsEvent event,
                         const std::string& code) {
  std::int64_t id = 0;
  std::string salt, hash;
  std::int64_t wrong = 0;
  {
    auto current = db.prepare(
        "SELECT id, salt, code_hash, wrong_attempts FROM sms_codes "
        "WHERE mobile = ?1 AND event = ?2 AND used = 0 AND expires_at > ?3 ORDER BY id DESC LIMIT "
        "1");
    current.bind_all(mobile, sms_event_name(event), unix_now());
    if (!current.step()) return SmsCheck::missing;
    id = current.integer(0);
    salt = current.text(1);
    hash = current.text(2);
    wrong = current.integer(3);
  }
  const std::string offered = code_hash(salt, code);
  if (offered.size() == hash.size() &&
      CRYPTO_memcmp(offered.data(), hash.data(), hash.size()) == 0) {
    db.prepare("UPDATE sms_codes SET used = 1 WHERE id = ?1").bind_all(id).run();
    return SmsCheck::accepted;
  }
  const bool exhausted = wrong + 1 >= kSmsMaxWrongAttempts;
  db.prepare("UPDATE sms_codes SET wrong_attempts = wrong_attempts + 1, used = ?2 WHERE id = ?1")
      .bind_all(id, exhausted ? 1 : 0)
      .run();
  return exhausted ? SmsCheck::exhausted : SmsCheck::wrong;
}

std::optional<SentSmsCode> SmsCodes::latest(const std::string& mobile) const {
  std::lock_guard lock(mutex_);
  auto it = sent_.find(mobile);
  if (it == sent_.end() || it->second.expires_at <= unix_now()) return std::nullopt;
  return it->second;
}

}  // namespace kestrix::server::api::accounts
