#include "api/accounts/password_hash.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::accounts {
namespace {

// Small parameters keep these tests quick; the stored text carries them, so checking works alike.
const ScryptParams kQuick{1024, 8, 1};

TEST(PasswordHash, StoredTextNamesItsParametersAndSalt) {
  const std::string stored = hash_password("晴川口语台2024", kQuick);
  EXPECT_TRUE(stored.starts_with("scrypt$1024$8$1$")) << stored;
  EXPECT_EQ(stored.size(), std::string("scrypt$1024$8$1$").size() + 32 + 1 + 64);
  EXPECT_EQ(stored.find("晴川口语台2024"), std::string::npos);
  EXPECT_TRUE(verify_password("晴川口语台2024", stored));
  EXPECT_FALSE(verify_password("晴川口语台2025", stored));
  EXPECT_FALSE(verify_password("", stored));
  // A fresh salt each time: the same password never gives the same text.
  EXPECT_NE(hash_password("晴川口语台2024", kQuick), stored);
}

TEST(PasswordHash, DefaultParametersAreTheSlowOnes) {
  const std::string stored = hash_password("secret-1");
  EXPECT_TRUE(stored.starts_with("scrypt$32768$8$1$")) << stored;
  EXPECT_TRUE(verify_password("secret-1", stored));
}

TEST(PasswordHash, DamagedOrForeignStoredTextsNeverMatch) {
  const std::string good = hash_password("password1", kQuick);
  const std::string salt_and_hash = good.substr(std::string("scrypt$1024$8$1$").size());
  const std::string cases[] = {
      "",
      "password1",
      "x",
      "bcrypt$1024$8$1$" + salt_and_hash,
      "scrypt$1000$8$1$" + salt_and_hash,        // N not a power of two
      "scrypt$1073741824$8$1$" + salt_and_hash,  // N far too large to attempt
      "scrypt$1024$0$1$" + salt_and_hash,
      "scrypt$1024$8$1$" + salt_and_hash.substr(1),
      "scrypt$1024$8$1$zz" + salt_and_hash.substr(2),
      "scrypt$1024$8$1$" + salt_and_hash + "$extra",
      good.substr(0, good.size() - 2),
  };
  for (const auto& stored : cases) EXPECT_FALSE(verify_password("password1", stored)) << stored;
}

}  // namespace
}  // namespace kestrix::server::api::accounts
