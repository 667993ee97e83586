/*
 * Tests the QR and base64 helpers and the sharing endpoints. `painted` parses an SVG from
 * `modules_svg` back into a grid of dark modules, so pictures are compared by content, and
 * `unbase64` reverses the data address. `SharingTest` checks the format and stability of share
 * codes, the link and QR picture from `/pc_share/info`, and how `record_invitation` and
 * `record_share_visit` feed the statistics and invite list. It also checks that mobiles are masked
 * in that list.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

#include "api/learning/invitations.hpp"
#include "api/learning/qr_code.hpp"
#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

using api::learning::kQuietZone;

std::string unbase64(const std::string& text) {
  // The buffer matches the input length, which is enough because decoding shrinks the data.
  std::string out(text.size(), '\0');
  // `EVP_DecodeBlock` counts padded positions as zero bytes, so trailing '=' signs are subtracted
  // afterwards. "Zg==" decodes to 3 bytes, minus 2, leaving 1.
  int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                             reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<int>(text.size()));
  if (size < 0) throw std::runtime_error("bad base64");
  int padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<std::size_t>(size - padding));
  return out;
}

// The dark modules an SVG from modules_svg paints, read back from its path, and its size.
std::pair<int, std::vector<std::vector<bool>>> painted(const std::string& svg) {
  std::smatch box;
  // The size comes from the viewBox width, and the grid is made square from it.
  if (!std::regex_search(svg, box, std::regex("viewBox=\"0 0 (\\d+) (\\d+)\"")))
    throw std::runtime_error("no box");
  const int size = std::stoi(box[1]);
  std::vector<std::vector<bool>> dark(size, std::vector<bool>(size, false));
  // Each dark run is drawn as a one-module-high rectangle: a move, a horizontal stroke, down one,
  // back the same length, then close.
  const std::regex run("M(\\d+) (\\d+)h(\\d+)v1h-(\\d+)z");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), run); it != std::sregex_iterator();
       ++it) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), length = std::stoi((*it)[3]);
    EXPECT_EQ(length, std::stoi((*it)[4]));
    // `at` throws if a run reaches outside the box.
    for (int i = 0; i < length; ++i) dark.at(y).at(x + i) = true;
  }
  return {size, dark};
}

TEST(QrCodeTest, ModulesArePaintedWhereTheyAreInsideTheQuietZone) {
  // 3 × 3: a dark run of two, a lone module, a full row.
  const std::vector<bool> modules = {true, true, false, false, true, false, true, true, true};
  const std::string svg = api::learning::modules_svg(3, modules);
  auto [size, dark] = painted(svg);
  ASSERT_EQ(size, 3 + 2 * kQuietZone);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool inside =
          x >= kQuietZone && x < kQuietZone + 3 && y >= kQuietZone && y < kQuietZone + 3;
      const bool expected = inside && modules[(y - kQuietZone) * 3 + (x - kQuietZone)];
      EXPECT_EQ(dark[y][x], expected) << x << "," << y;
    }
  }
  // Only move commands match "M" followed by a digit. Three moves mean one run per row, so
  // adjacent dark modules in a row are merged into a single run.
  const std::regex move("M\\d");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(svg.begin(), svg.end(), move), std::sregex_iterator()), 3);
}

TEST(QrCodeTest, AQrCodeHasItsThreeFinderPatterns) {
  auto [size, dark] =
      painted(api::learning::qr_code_svg("http://127.0.0.1:18080/register?code=ABCD2345"));
  // The symbol width excludes the quiet zone on both sides.
  const int width = size - 2 * kQuietZone;
  ASSERT_GE(width, 21);
  ASSERT_EQ((width - 17) % 4, 0);  // QR sizes are 17 + 4 × version
  // A finder pattern: a dark 7 × 7 ring, a light ring, a dark 3 × 3 centre, and a light separator.
  auto finder_at = [&](int left, int top) {
    for (int y = -1; y <= 7; ++y) {
      for (int x = -1; x <= 7; ++x) {
        const int ax = left + x, ay = top + y;
        if (ax < kQuietZone || ay < kQuietZone || ax >= kQuietZone + width ||
            ay >= kQuietZone + width)
          continue;
        // `ring` is the distance to the nearest edge of the 7 × 7 square. Ring 1 is the light
        // ring, rings 0, 2 and 3 are dark, and cells at −1 or 7 form the light separator. Cells
        // beyond the symbol are skipped.
        const bool outside = x < 0 || y < 0 || x > 6 || y > 6;
        const int ring = std::min(std::min(x, y), std::min(6 - x, 6 - y));
        const bool expected = !outside && ring != 1;
        if (dark[ay][ax] != expected) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(finder_at(kQuietZone, kQuietZone));
  EXPECT_TRUE(finder_at(kQuietZone + width - 7, kQuietZone));
  EXPECT_TRUE(finder_at(kQuietZone, kQuietZone + width - 7));
  // The bottom-right corner holds no finder pattern.
  EXPECT_FALSE(finder_at(kQuietZone + width - 7, kQuietZone + width - 7));
  // The outermost rows and columns of the quiet zone stay light.
  for (int i = 0; i < size; ++i)
    EXPECT_FALSE(dark[0][i] || dark[i][0] || dark[size - 1][i] || dark[i][size - 1]);
}

TEST(QrCodeTest, Base64OfEveryLengthRemainder) {
  EXPECT_EQ(api::learning::base64(""), "");
  // Inputs of one, two and three bytes cover each length remainder mod 3, with two, one and no
  // padding signs.
  EXPECT_EQ(api::learning::base64("f"), "Zg==");
  EXPECT_EQ(api::learning::base64("fo"), "Zm8=");
  EXPECT_EQ(api::learning::base64("foo"), "Zm9v");
  EXPECT_EQ(api::learning::svg_data_address("<svg/>"), "data:image/svg+xml;base64,PHN2Zy8+");
}

class SharingTest : public ::testing::Test {
 protected:
  json info(const Learner& learner) {
    json reply = learning_.get("/pc_share/info", {}, learner);
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"];
  }

  void invite(const std::string& code, const Learner& invitee) {
    auto db = learning_.db();
    // Files an invitation directly through the call made when an account is created with a code.
    api::record_invitation(*db, code, invitee.id);
  }

  LearningServer learning_;
  Learner inviter_ = learning_.add_learner("13800001234", "小明");
};

TEST_F(SharingTest, EachLearnerHasOneStableCodeWithItsLinkAndQrPicture) {
  json first = info(inviter_);
  const std::string code = first["share_code"];
  // Eight characters from capital letters and digits, leaving out I, O, 0 and 1.
  EXPECT_TRUE(std::regex_match(code, std::regex("[A-HJ-NP-Z2-9]{8}"))) << code;
  EXPECT_EQ(info(inviter_)["share_code"], code);
  EXPECT_NE(info(learning_.add_learner("13800000002"))["share_code"], code);

  // The link is built on the test server's own origin and port.
  const std::string origin = "http://127.0.0.1:" + std::to_string(learning_.server().port());
  EXPECT_EQ(first["share_url"], origin + "/register?code=" + code);
  const std::string qr = first["qr_code"];
  const std::string prefix = "data:image/svg+xml;base64,";
  ASSERT_TRUE(qr.starts_with(prefix));
  const std::string svg = unbase64(qr.substr(prefix.size()));
  // The picture is exactly the SVG the helper makes for that link.
  EXPECT_EQ(svg, api::learning::qr_code_svg(first["share_url"]));
  EXPECT_EQ(first["statistics"],
            (json{{"visit_count", 0}, {"total_invite_count", 0}, {"valid_count", 0}}));
}

TEST_F(SharingTest, InvitationsCountOncePerNewAccount) {
  const std::string code = info(inviter_)["share_code"];
  Learner friend_a = learning_.add_learner("13912345678", "阿青");
  Learner friend_b = learning_.add_learner("13700000000");
  Learner rival = learning_.add_learner("13600000000");
  const std::string rival_code = info(rival)["share_code"];

  invite(code, friend_a);
  // The code is padded with blanks and lower-cased, and it is still matched.
  std::string typed = " " + code + " ";
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  invite(typed, friend_b);       // typed in lower case with blanks
  invite(rival_code, friend_a);  // already invited: the first inviter keeps them
  invite(code, inviter_);        // one's own code
  invite("NOSUCHCD", rival);     // unknown code
  invite("", rival);
  {
    auto db = learning_.db();
    // An account id that does not exist.
    api::record_invitation(*db, code, 987654);  // no such account
  }

  json statistics = info(inviter_)["statistics"];
  // Only friend_a and friend_b count. None is valid before studying.
  EXPECT_EQ(statistics["total_invite_count"], 2);
  EXPECT_EQ(statistics["valid_count"], 0);
  EXPECT_EQ(info(rival)["statistics"]["total_invite_count"], 0);

  // A friend who has studied is a valid invitation.
  ASSERT_EQ(learning_.post("/pc_study/report", {{"seconds", 60}}, friend_a)["code"], 1);
  EXPECT_EQ(info(inviter_)["statistics"]["valid_count"], 1);

  {
    auto db = learning_.db();
    api::record_share_visit(*db, code);
    // A trailing blank still matches the code. The unknown code is not counted, so the total is 2
    // visits.
    api::record_share_visit(*db, std::string(code).append(" "));
    api::record_share_visit(*db, "NOSUCHCD");
  }
  EXPECT_EQ(info(inviter_)["statistics"]["visit_count"], 2);

  json list = learning_.get("/pc_share/inviteList", {{"page", "1"}, {"limit", "20"}}, inviter_);
  ASSERT_EQ(list["code"], 1) << list;
  const json& lists = list["data"]["lists"];
  ASSERT_EQ(lists.size(), 2u);
  std::set<std::string> seen;
  for (const auto& entry : lists) {
    seen.insert(entry["mobile"].get<std::string>());
    // The creation time is shown to the minute.
    EXPECT_TRUE(std::regex_match(entry["create_time_text"].get<std::string>(),
                                 std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}")));
    if (entry["pc_user_id"] == friend_a.id) EXPECT_EQ(entry["nickname"], "阿青");
  }
  // Each mobile keeps its first three and last four digits.
  EXPECT_EQ(seen, (std::set<std::string>{"139****5678", "137****0000"}));
  // Page 2 with a limit of 1 holds the second of the two invitees.
  EXPECT_EQ(
      learning_
          .get("/pc_share/inviteList", {{"page", "2"}, {"limit", "1"}}, inviter_)["data"]["lists"]
          .size(),
      1u);
  EXPECT_TRUE(learning_.get("/pc_share/inviteList", {}, rival)["data"]["lists"].empty());
  // A limit of 0 is refused.
  EXPECT_EQ(learning_.get("/pc_share/inviteList", {{"limit", "0"}}, inviter_)["code"], 0);
}

TEST(MaskedMobileTest, KeepsOnlyTheEnds) {
  EXPECT_EQ(api::learning::masked_mobile("13812341234"), "138****1234");
  EXPECT_EQ(api::learning::masked_mobile("+8613812341234"), "+86****1234");
  // An eight-digit number and an empty one are masked completely.
  EXPECT_EQ(api::learning::masked_mobile("13812345"), "****");
  EXPECT_EQ(api::learning::masked_mobile(""), "****");
}

}  // namespace
}  // namespace kestrix::server::learning_testing
