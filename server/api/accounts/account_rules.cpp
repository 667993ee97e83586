/*
 * Field rules for the account endpoints. Each *_problem function returns the refusal text sent
 * back to the client, or nullopt when the value passes. Password and nickname lengths come from
 * text::utf8_length, and a missing length is refused just like one out of range.
 */
#include "api/accounts/account_rules.hpp"
#include "text/plain_text.hpp"

#include <algorithm>

namespace kestrix::server::api::accounts {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Control characters (C0, DEL) never belong in a name or a password.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

bool is_mainland_mobile(std::string_view mobile) {
  // The size test comes first so indexing [0] and [1] is in range; "13812345678" passes,
  // "12812345678" fails on its second digit.
  return mobile.size() == 11 && mobile[0] == '1' && mobile[1] >= '3' && mobile[1] <= '9' &&
         std::all_of(mobile.begin(), mobile.end(), is_digit);
}

std::string mask_mobile(std::string_view mobile) {
  // Odd lengths are masked whole so that no part of a malformed number reaches a log.
  if (mobile.size() != 11) return std::string(mobile.size(), '*');
  return std::string(mobile.substr(0, 3)) + "****" + std::string(mobile.substr(7));
}

std::optional<std::string> password_problem(std::string_view password) {
  const auto length = text::utf8_length(password);
  // Both bounds are inclusive: 6 and 20 characters pass, 5 and 21 do not.
  if (!length || *length < kPasswordMin || *length > kPasswordMax) return "密码须为6-20个字符";
  if (has_control_character(password)) return "密码不能包含控制字符";
  return std::nullopt;
}

std::optional<std::string> nickname_problem(std::string_view nickname) {
  const auto length = text::utf8_length(nickname);
  // An empty nickname gets its own message rather than the length one.
  if (!length || *length == 0) return "请填写昵称";
  if (*length > kNicknameMax) return "昵称不能超过20个字";
  if (has_control_character(nickname)) return "昵称不能包含控制字符";
  return std::nullopt;
}

std::optional<std::string> admission_ticket_problem(std::string_view ticket) {
  // Counted in bytes, which for digits alone equals the character count; "123456" passes, "12345a"
  // fails.
  if (ticket.size() < 6 || ticket.size() > 20 ||
      !std::all_of(ticket.begin(), ticket.end(), is_digit)) {
    return "准考证号请填 6-20 位数字";
  }
  return std::nullopt;
}

}  // namespace kestrix::server::api::accounts
