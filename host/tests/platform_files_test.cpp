/*
 * Exercises the platform file helpers inside a throwaway home folder: swapping two folders'
 * contents, creating owner-only temporary files, opening a file to replace or append, and mapping
 * a file's bytes into memory. Each helper reports failure through a std::error_code, either
 * returned or written into an out parameter. The tests check both the success path and the error
 * for a missing path.
 */
#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "test_support.hpp"

namespace kestrix::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

TEST(ExchangeFolders, SwapsTwoFoldersAndRefusesAMissingOne) {
  TempHome home;
  const fs::path a = home.path() / "a";
  const fs::path b = home.path() / "b";
  testing::write_file(a / "file", "from a");
  testing::write_file(b / "file", "from b");
  // exchange_folders returns an error code, so false means success; afterwards each folder holds
  // the other's file.
  ASSERT_FALSE(exchange_folders(a, b));
  EXPECT_EQ(testing::read_file(a / "file"), "from b");
  EXPECT_EQ(testing::read_file(b / "file"), "from a");

  // With one side missing the call fails, and the following read of a shows that nothing moved.
  EXPECT_EQ(exchange_folders(a, home.path() / "missing"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(testing::read_file(a / "file"), "from b");
}

TEST(PrivateTempFile, IsNewReadableByItsOwnerOnlyAndTakesWrites) {
  TempHome home;
  std::error_code error;
  TempFile first = create_private_temp_file("kestrix-test-", error);
  ASSERT_FALSE(error) << error.message();
  TempFile second = create_private_temp_file("kestrix-test-", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_NE(first.path, second.path);
  EXPECT_TRUE(first.path.filename().string().starts_with("kestrix-test-")) << first.path;
  // Masking with perms::all drops type and special bits, so only the permission bits are compared:
  // read and write for the owner, nothing else.
  EXPECT_EQ(fs::status(first.path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_FALSE(first.file.write_all("written"));
  ASSERT_FALSE(first.file.close());
  EXPECT_EQ(testing::read_file(first.path), "written");
  fs::remove(first.path);
  fs::remove(second.path);
}

TEST(OpenForWriting, ReplacesOrAppends) {
  TempHome home;
  const fs::path path = home.path() / "file";
  struct Case {
    WriteMode mode;
    const char* written;
    const char* expected;
  };
  // The cases run in order on one path, so each expectation depends on the file left before it:
  // replace writes one, append makes onetwo, and replace again truncates to three.
  for (const Case& c :
       {Case{WriteMode::replace, "one", "one"}, Case{WriteMode::append, "two", "onetwo"},
        Case{WriteMode::replace, "three", "three"}}) {
    SCOPED_TRACE(c.written);
    std::error_code error;
    File file =
        open_for_writing(path, c.mode, fs::perms::owner_read | fs::perms::owner_write, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_FALSE(file.write_all(c.written));
    ASSERT_FALSE(file.close());
    EXPECT_EQ(testing::read_file(path), c.expected);
  }
  std::error_code error;
  // The parent folder does not exist, so opening fails and the returned file is not open.
  const File refused = open_for_writing(home.path() / "no/such/folder", WriteMode::replace,
                                        fs::perms::owner_write, error);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(MappedFile, ShowsTheBytesOfAnyFileAndFailsForAMissingOne) {
  TempHome home;
  // The three-argument string constructor keeps the embedded NUL, so the mapped bytes must match
  // past it; the empty and large contents check both ends of the size range.
  for (const std::string& contents :
       {std::string(), std::string("a\0b", 3), std::string(100000, 'x')}) {
    testing::write_file(home.path() / "file", contents);
    std::error_code error;
    const MappedFile mapped(home.path() / "file", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(mapped.bytes(), contents);
  }
  std::error_code error;
  const MappedFile missing(home.path() / "missing", error);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(missing.bytes().empty());
}

}  // namespace
}  // namespace kestrix::platform
