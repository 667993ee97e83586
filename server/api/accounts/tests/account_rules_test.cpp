/*
 * Tests the account input rules: which mobile numbers count as mainland numbers and how they are
 * masked, password length counted in characters rather than bytes, nickname and admission-ticket
 * limits, and the exact refusal texts.
 */
#include "api/accounts/account_rules.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::accounts {
namespace {

TEST(AccountRules, MobileNumbersFollowTheClientPattern) {
  struct Case {
    const char* mobile;
    bool valid;
  };
  // Valid numbers are 11 digits starting with 1, with a second digit such as 3 or 9. A second
  // digit of 2, 10 or 12 digits, a leading space, a letter, empty text and a leading 2 are all
  // refused.
  const Case cases[] = {
      {"13800138000", true},   {"19912345678", true},
      {"12800138000", false},  {"1380013800", false},
      {"138001380000", false}, {" 13800138000", false},
      {"1380013800a", false},  {"", false},
      {"23800138000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_mainland_mobile(c.mobile), c.valid) << c.mobile;
  // The first three and last four digits stay visible. A five-digit input is masked entirely.
  EXPECT_EQ(mask_mobile("13812341234"), "138****1234");
  EXPECT_EQ(mask_mobile("12345"), "*****");
}

TEST(AccountRules, PasswordsAreSixToTwentyCharactersNotBytes) {
  struct Case {
    std::string password;
    bool valid;
  };
  // Each CJK character is three bytes in UTF-8, so 20 of them take 60 bytes and still pass. A tab
  // and a lone 0xff byte are refused.
  const Case cases[] = {
      {"12345", false},
      {"123456", true},
      {std::string(20, 'a'), true},
      {std::string(21, 'a'), false},
      {"普通话口语台", true},                              // 6 characters, 18 bytes
      {"普通话口语台普通话口语台普通话口语台普通", true},  // 20 characters, 60 bytes
      {"普通话口语台普通话口语台普通话口语台普通话", false},
      {"abc\tdef", false},
      {"abcde\xff", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!password_problem(c.password).has_value(), c.valid) << c.password;
  }
  EXPECT_EQ(password_problem("12345").value(), "密码须为6-20个字符");
}

TEST(AccountRules, NicknamesAndAdmissionTickets) {
  EXPECT_FALSE(nickname_problem("晴").has_value());
  // Exactly 20 characters pass; the 21-character case below is refused with its own message.
  EXPECT_FALSE(nickname_problem("晴川口语台晴川口语台晴川口语台晴川口语台").has_value());
  EXPECT_EQ(nickname_problem("晴川口语台晴川口语台晴川口语台晴川口语台晴").value(),
            "昵称不能超过20个字");
  EXPECT_EQ(nickname_problem("").value(), "请填写昵称");
  EXPECT_TRUE(nickname_problem("a\nb").has_value());

  struct Case {
    std::string ticket;
    bool valid;
  };
  // Only ASCII digits count, 6 to 20 of them; full-width digits and a letter are refused.
  const Case cases[] = {{"123456", true},  {std::string(20, '9'), true},
                        {"12345", false},  {std::string(21, '9'), false},
                        {"12345a", false}, {"１２３４５６", false}};
  for (const auto& c : cases)
    EXPECT_EQ(!admission_ticket_problem(c.ticket).has_value(), c.valid) << c.ticket;
}

}  // namespace
}  // namespace kestrix::server::api::accounts
