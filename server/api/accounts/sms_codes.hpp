// One-time SMS codes: six digits, valid five minutes, used once, at most one per number a minute.
// There is no SMS gateway: a sent code goes to the server's log, and in development mode also
// to a loopback-only endpoint.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "storage/database.hpp"

namespace kestrix::server::api::accounts {

enum class SmsEvent { register_account, reset_password, change_mobile };

std::optional<SmsEvent> parse_sms_event(std::string_view name);
const char* sms_event_name(SmsEvent event);

inline constexpr std::int64_t kSmsCodeLifetimeSeconds = 5 * 60;
inline constexpr std::int64_t kSmsResendSeconds = 60;
inline constexpr int kSmsMaxWrongAttempts = 5;

enum class SmsCheck { accepted, wrong, exhausted, missing };

// The refusal text for every outcome but `accepted`.
std::string sms_check_message(SmsCheck check);

struct SentSmsCode {
  std::string code;
  SmsEvent event;
  std::int64_t expires_at;
};

class SmsCodes {
 public:
  explicit SmsCodes(bool keep_for_development) : keep_(keep_for_development) {}

  // Stores a new code for the number (earlier unused ones for the event stop counting) and
  // answers it; refuses with "请…秒后再试" while the number's last code is younger than a minute.
  // Call inside the caller's transaction and `deliver` once it is committed.
  std::string issue(storage::Connection& db, const std::string& mobile, SmsEvent event);
  void deliver(const std::string& mobile, SmsEvent event, const std::string& code);

  // Uses up the number's current code for the event when `code` is it; a wrong guess counts
  // against the code, which is void after five. Call inside the caller's transaction and commit
  // it on every outcome so that wrong guesses are kept.
  SmsCheck check(storage::Connection& db, const std::string& mobile, SmsEvent event,
                 const std::string& code);

  // The newest unexpired code sent to the number, in development mode only.
  std::optional<SentSmsCode> latest(const std::string& mobile) const;

 private:
  bool keep_;
  mutable std::mutex mutex_;
  std::map<std::string, SentSmsCode> sent_;
};

}  // namespace kestrix::server::api::accounts
