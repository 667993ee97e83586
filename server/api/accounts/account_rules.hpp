// What the account endpoints accept as a mobile number, a password, a nickname and a ticket.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/plain_text.hpp"

namespace kestrix::server::api::accounts {

// Mainland mobile numbers as the client checks them: 11 digits, "1" then 3–9.
bool is_mainland_mobile(std::string_view mobile);

// "138****1234" for logs; anything that is not 11 characters is masked whole.
std::string mask_mobile(std::string_view mobile);

// Each answers the refusal text for a value that breaks the rule, nullopt when it is fine.
std::optional<std::string> password_problem(std::string_view password);
std::optional<std::string> nickname_problem(std::string_view nickname);
std::optional<std::string> admission_ticket_problem(std::string_view ticket);

inline constexpr std::size_t kPasswordMin = 6;
inline constexpr std::size_t kPasswordMax = 20;
inline constexpr std::size_t kNicknameMax = 20;

}  // namespace kestrix::server::api::accounts
