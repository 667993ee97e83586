/*
 * Drives the learner's personal-area calls end to end through the in-process server of the
 * AccountsServerTest fixture: session checks, the index summary, one-field profile edits, picture
 * uploads, training-organisation binding and the contact pictures. Each test registers its own
 * learner for a token, sends JSON or multipart bodies and checks the reply envelope's code and msg
 * (1 on success, 0 on refusal, 401 without a session). Some tests lease the database connection
 * from the context to plant, disable or age rows, then go back to HTTP calls to see the effect.
 * UploadTest adds a helper that wraps raw bytes in a one-part multipart body sent with a bearer
 * token.
 */
#include <regex>

#include "accounts_test_support.hpp"

namespace kestrix::server::accounts_testing {
namespace {

using PersonalTest = AccountsServerTest;

// Builds a single-part multipart/form-data body: the opening delimiter, a Content-Disposition
// naming the field and filename, an octet-stream content type, a blank line, the raw data, then
// the closing delimiter ending in "--". The boundary must match the one named in the request's
// Content-Type header, which is why upload() passes "kx-boundary" to both. The filename and
// declared type never change, so the upload tests show the stored extension comes from the bytes
// alone: JPEG bytes named a.png are stored as .jpg.
std::string multipart_body(const std::string& boundary, const std::string& field,
                           const std::string& filename, const std::string& data) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
         "\"; filename=\"" + filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
         data + "\r\n--" + boundary + "--\r\n";
}

// A whole 2 × 2 greyscale PNG.
std::string small_png() {
  // The length 69 is given explicitly because the literal holds zero bytes, and building the
  // string from the pointer alone would stop at the first of them.
  return std::string(
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x02\x00\x00\x00\x02\x08\x00\x00\x00\x00"
      "\x57\xdd\x52\xf8\x00\x00\x00\x0cIDAT\x78\xda\x63\x60\xf8\x0f\x84\x00\x06\x00\x01\xff"
      "\xad\x2c\x37\x25\x00\x00\x00\x00IEND\xae\x42\x60\x82",
      69);
}

class UploadTest : public AccountsServerTest {
 protected:
  // Goes through request() rather than post() because the body is multipart, not JSON. The token
  // travels in an Authorization Bearer header. The field defaults to "file"; passing another name
  // shows that a part under any other name counts as no picture at all.
  testing::HttpResult upload(const std::string& token, const std::string& data,
                             const std::string& field = "file") {
    return server_.request("POST", "/pcapi/common/upload",
                           multipart_body("kx-boundary", field, "a.png", data),
                           {{"Content-Type", "multipart/form-data; boundary=kx-boundary"},
                            {"Authorization", "Bearer " + token}});
  }
};

// Each of the eight calls is tried twice: with no token header at all, and with a 16-hex-digit
// token that belongs to no session. Both must give 401. POST calls send "{}" so the body is well
// formed and only the session is missing.
TEST_F(PersonalTest, EveryPersonalCallNeedsAValidSession) {
  const std::pair<const char*, const char*> calls[] = {
      {"POST", "/pcapi/personal/index"},     {"POST", "/pcapi/personal/profile"},
      {"GET", "/pcapi/personal/centerList"}, {"POST", "/pcapi/personal/bindCenter"},
      {"GET", "/pcapi/personal/center"},     {"POST", "/pcapi/common/upload"},
      {"POST", "/pcapi/pc_user/changePwd"},  {"POST", "/pcapi/pc_user/changeMobile"}};
  for (const auto& [method, path] : calls) {
    for (const std::string& token : {std::string(), std::string("0123456789abcdef")}) {
      std::map<std::string, std::string> headers;
      if (!token.empty()) headers["token"] = token;
      auto result =
          server_.request(method, path, std::string(method) == "POST" ? "{}" : "", headers);
      EXPECT_EQ(result.envelope()["code"], 401) << path << " " << token;
    }
  }
}

// A fresh learner's nickname and name come from the last four digits of the mobile (13911112222
// gives the 2222 suffix); avatar, level and level icon are empty, the test count and balance are
// zero, id and user_id both equal the registered id, and the caller's own token is echoed back.
TEST_F(PersonalTest, IndexDescribesTheLearnerAndTheirExams) {
  const json registered = register_learner("13911112222");
  const std::string token = registered["token"];
  const std::int64_t id = registered["id"];
  json reply = server_.post("/personal/index", json::object(), token);
  ASSERT_EQ(reply["code"], 1) << reply;
  json info = reply["data"]["userInfo"];
  EXPECT_EQ(info["id"], id);
  EXPECT_EQ(info["user_id"], id);
  EXPECT_EQ(info["nickname"], "学员2222");
  EXPECT_EQ(info["name"], "学员2222");
  EXPECT_EQ(info["username"], "13911112222");
  EXPECT_EQ(info["avatar"], "");
  EXPECT_EQ(info["mock_exam_avatar"], "");
  EXPECT_EQ(info["token"], token);
  EXPECT_EQ(info["latest_testing_level"], "");
  EXPECT_EQ(info["latest_testing_level_icon"], "");
  EXPECT_EQ(info["test_num"], 0);
  EXPECT_EQ(info["balance"], 0.0);
  EXPECT_EQ(reply["data"]["platform_wechat"], "qingchuan_putonghua");
  EXPECT_EQ(reply["data"]["wechat_or_code"],
            server_.context().config.public_origin + "/media/contact/wechat.svg");
  EXPECT_TRUE(reply["data"].contains("platform_mobile"));

  {
    // Four exam rows are planted: two completed for this learner (created at 1000 and 2000), one
    // still running (complete 0, no completed_at) and one completed by user 1 at 4000. Only the
    // two completed rows of this learner count, so test_num becomes 2 and the latest level is the
    // one created at 2000, not the other learner's later row.
    auto db = server_.context().db.lease();
    const char* insert =
        "INSERT INTO exam_records (user_id, paper_id, complete, level_title, created_at, "
        "completed_at) "
        "VALUES (?1, 1, ?2, ?3, ?4, ?5)";
    db->prepare(insert).bind_all(id, 1, "二级乙等", 1000, 1100).run();
    db->prepare(insert).bind_all(id, 1, "一级乙等", 2000, 2100).run();
    db->prepare(insert).bind_all(id, 0, "", 3000, storage::Null{}).run();  // still running
    db->prepare(insert).bind_all(1, 1, "一级甲等", 4000, 4100).run();      // someone else's
  }
  info = server_.post("/personal/index", json::object(), token)["data"]["userInfo"];
  EXPECT_EQ(info["test_num"], 2);
  EXPECT_EQ(info["latest_testing_level"], "一级乙等");
}

TEST_F(PersonalTest, ProfileChangesExactlyOneValidField) {
  const std::string token = register_learner("13922223333")["token"];
  const json other = register_learner("13922224444");
  struct Case {
    json body;
    int code;
    std::string msg;
  };
  // All cases run in order against one learner, so successful edits stack up. Nicknames: empty or
  // blank is refused, 21 characters is one over the 20 limit, and surrounding spaces are trimmed
  // on success. Tickets: 5 digits, 21 digits and a letter are refused, another learner's ticket is
  // taken, 20 digits pass, and the number 123456 is accepted as well. Avatars: a foreign origin, a
  // well-formed uploads path this learner never uploaded, and a path climbing out of uploads are
  // all refused.
  const Case cases[] = {
      {json::object(), 0, "每次请只修改一项：昵称、准考证号或头像"},
      {{{"nickname", "晴川"}, {"admission_ticket", "123456"}},
       0,
       "每次请只修改一项：昵称、准考证号或头像"},
      {{{"nickname", ""}}, 0, "请填写昵称"},
      {{{"nickname", "   "}}, 0, "请填写昵称"},
      {{{"nickname", std::string(21, 'x')}}, 0, "昵称不能超过20个字"},
      {{{"nickname", "  晴川的学员  "}}, 1, "修改成功"},
      {{{"admission_ticket", "12345"}}, 0, "准考证号请填 6-20 位数字"},
      {{{"admission_ticket", std::string(21, '1')}}, 0, "准考证号请填 6-20 位数字"},
      {{{"admission_ticket", "12345a"}}, 0, "准考证号请填 6-20 位数字"},
      {{{"admission_ticket", other["admission_ticket"]}}, 0, "该准考证号已被使用"},
      {{{"admission_ticket", std::string(20, '7')}}, 1, "修改成功"},
      {{{"admission_ticket", 123456}}, 1, "修改成功"},
      {{{"avatar", "https://elsewhere.example/media/uploads/0123456789abcdef0123456789abcdef.png"}},
       0,
       "头像地址无效，请先上传图片"},
      {{{"avatar", "/media/uploads/0123456789abcdef0123456789abcdef.png"}},
       0,
       "头像地址无效，请先上传图片"},
      {{{"avatar", "/media/uploads/../kestrix.db"}}, 0, "头像地址无效，请先上传图片"},
  };
  for (const auto& c : cases) {
    json reply = server_.post("/personal/profile", c.body, token);
    EXPECT_EQ(reply["code"], c.code) << c.body;
    EXPECT_EQ(reply["msg"], c.msg) << c.body;
  }
  // The trimmed nickname and the last ticket stick, the numeric 123456 reads back as the string
  // "123456", and since every avatar edit was refused the avatar is still empty.
  json info = server_.post("/personal/index", json::object(), token)["data"]["userInfo"];
  EXPECT_EQ(info["nickname"], "晴川的学员");
  EXPECT_EQ(info["admission_ticket"], "123456");
  EXPECT_EQ(info["avatar"], "");
}

// The stored name is 32 lowercase hex digits plus the extension; fullurl is the configured public
// origin followed by the relative url, and a GET of the url returns the uploaded bytes unchanged
// with an image/png type.
TEST_F(UploadTest, PicturesAreStoredServedAndBecomeTheAvatar) {
  const std::string token = register_learner("13933334444")["token"];
  const std::string png = small_png();
  auto reply = upload(token, png).envelope();
  ASSERT_EQ(reply["code"], 1) << reply;
  const std::string url = reply["data"]["url"];
  EXPECT_TRUE(std::regex_match(url, std::regex("/media/uploads/[0-9a-f]{32}\\.png"))) << url;
  EXPECT_EQ(reply["data"]["fullurl"], server_.context().config.public_origin + url);

  auto served = server_.request("GET", url);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, png);
  EXPECT_EQ(served.headers["content-type"], "image/png");

  // Relative and absolute forms of the address both work; the record answers it absolute.
  for (const json& address : {json(url), reply["data"]["fullurl"], json(url.substr(1))}) {
    // The three forms are the relative url, the absolute fullurl and the relative url without its
    // leading slash; each one is stored and answered as fullurl.
    json changed = server_.post("/personal/profile", {{"avatar", address}}, token);
    EXPECT_EQ(changed["code"], 1) << address << changed;
    EXPECT_EQ(changed["data"]["userInfo"]["avatar"], reply["data"]["fullurl"]);
  }
  // Another learner cannot take it over.
  const std::string other = register_learner("13933335555")["token"];
  EXPECT_EQ(server_.post("/personal/profile", {{"avatar", url}}, other)["msg"],
            "头像地址无效，请先上传图片");
}

// limit is 2 MiB, 2097152 bytes. The 8-byte PNG signature plus limit.substr(8) is exactly 2097152
// bytes and is accepted; plus limit.substr(7) it is 2097153, one byte over, and is refused, so the
// bound is inclusive. Kinds are told by their leading bytes: PNG, JPEG, GIF and RIFF/WEBP pass,
// while SVG text and a shell script are refused. Empty data and a part named "picture" both count
// as no picture.
TEST_F(UploadTest, OnlySmallKnownPicturesAreAccepted) {
  const std::string token = register_learner("13944445555")["token"];
  const std::string limit(2 * 1024 * 1024, 'x');
  struct Case {
    std::string data;
    std::string field;
    int code;
    std::string msg_or_extension;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n" + limit.substr(8), "file", 1, "png"},
      {"\x89PNG\r\n\x1a\n" + limit.substr(7), "file", 0, "图片不能超过 2MB"},
      {"\xff\xd8\xff\xe0 jpeg", "file", 1, "jpg"},
      {"GIF89a gif", "file", 1, "gif"},
      {std::string("RIFF\x04\0\0\0WEBPVP8 ", 16), "file", 1, "webp"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", "file", 0,
       "仅支持 PNG、JPEG、GIF 或 WebP 格式的图片"},
      {"#!/bin/sh\nrm -rf /", "file", 0, "仅支持 PNG、JPEG、GIF 或 WebP 格式的图片"},
      {"", "file", 0, "请选择要上传的图片"},
      {small_png(), "picture", 0, "请选择要上传的图片"},
  };
  for (const auto& c : cases) {
    json reply = upload(token, c.data, c.field).envelope();
    EXPECT_EQ(reply["code"], c.code) << c.msg_or_extension;
    if (c.code == 1) {
      EXPECT_TRUE(reply["data"]["url"].get<std::string>().ends_with("." + c.msg_or_extension))
          << reply;
    } else {
      EXPECT_EQ(reply["msg"], c.msg_or_extension);
    }
  }

  // A body that is not multipart gets its own refusal, apart from the one for a multipart body
  // with no file part.
  auto not_multipart =
      server_.request("POST", "/pcapi/common/upload", "{}", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(not_multipart.envelope()["msg"], "请以 multipart/form-data 方式上传图片");
  // The only part has no name and is never closed by a final delimiter, which gives the
  // malformed-upload message rather than the no-picture one.
  auto broken = server_.request(
      "POST", "/pcapi/common/upload", "--kx\r\nContent-Disposition: form-data\r\n\r\nx",
      {{"Content-Type", "multipart/form-data; boundary=kx"}, {"Authorization", "Bearer " + token}});
  EXPECT_EQ(broken.envelope()["msg"], "上传内容格式错误");

  // Refused uploads leave nothing behind.
  std::size_t stored = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(server_.context().media_dir() / "uploads")) {
    EXPECT_FALSE(entry.path().string().ends_with(".partial"));
    ++stored;
  }
  // Four files are left: the 2 MiB PNG, the JPEG, the GIF and the WebP. Neither the refused
  // uploads nor any ".partial" file remain in the uploads directory.
  EXPECT_EQ(stored, 4u);
}

// picture is the 8-byte signature plus 2097144 bytes, exactly 2 MiB, so five uploads fill the 10
// MiB allowance and even a tiny sixth picture is refused. After the first picture becomes the
// avatar and every upload row is aged past an hour, the next upload is accepted: the four unused
// pictures answer 404, and only two rows remain for this learner, the avatar and the new upload.
TEST_F(UploadTest, EachLearnerKeepsAtMostTenMegabytesAndUnusedPicturesExpire) {
  const std::string token = register_learner("13955556666")["token"];
  const std::string picture = "\x89PNG\r\n\x1a\n" + std::string(2 * 1024 * 1024 - 8, 'p');
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    json reply = upload(token, picture).envelope();
    ASSERT_EQ(reply["code"], 1) << i << reply;
    urls.push_back(reply["data"]["url"]);
  }
  EXPECT_EQ(upload(token, small_png()).envelope()["msg"],
            "上传的图片过多（最多保留 10MB），请稍后再试");
  // Another learner is not affected.
  EXPECT_EQ(upload(register_learner("13955557777")["token"], small_png()).envelope()["code"], 1);

  // The avatar stays; pictures never used expire after an hour, files and all.
  ASSERT_EQ(server_.post("/personal/profile", {{"avatar", urls[0]}}, token)["code"], 1);
  // Subtracting 3601 seconds puts every upload row, including the other learner's, just past the
  // one-hour mark.
  server_.context().db.lease()->exec("UPDATE uploads SET created_at = created_at - 3601");
  EXPECT_EQ(upload(token, small_png()).envelope()["code"], 1);
  EXPECT_EQ(server_.request("GET", urls[0]).status, 200);
  for (std::size_t i = 1; i < urls.size(); ++i)
    EXPECT_EQ(server_.request("GET", urls[i]).status, 404) << i;
  auto db = server_.context().db.lease();
  auto count = db->prepare(
      "SELECT count(*) FROM uploads u JOIN users s ON s.id = u.user_id WHERE s.mobile = "
      "'13955556666'");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 2);
}

// The seeded list holds four organisations and a new learner has no binding, so the center key is
// absent. A missing id, an id that matches nothing and a non-numeric id each get their own
// refusal.
TEST_F(PersonalTest, TrainingOrganisations) {
  const std::string token = register_learner("13955556666")["token"];
  json list = server_.get("/personal/centerList", {}, token)["data"]["list"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["name"], "晴川普通话培训中心");
  EXPECT_FALSE(server_.get("/personal/center", {}, token)["data"].contains("center"));

  struct Case {
    json body;
    std::string msg;
  };
  const Case refusals[] = {
      {json::object(), "请选择机构"},
      {{{"center_id", 999}}, "机构不存在"},
      {{{"center_id", "abc"}}, "参数错误: center_id"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(server_.post("/personal/bindCenter", c.body, token)["msg"], c.msg) << c.body;

  // A successful bind answers the organisation with its code, status 1 and a bind time shaped
  // "YYYY-MM-DD HH:MM", and a later GET of the center returns exactly the same object.
  json bound = server_.post("/personal/bindCenter", {{"center_id", list[0]["id"]}}, token);
  ASSERT_EQ(bound["code"], 1) << bound;
  json center = bound["data"]["center"];
  EXPECT_EQ(center["name"], "晴川普通话培训中心");
  EXPECT_EQ(center["code"], "QC1001");
  EXPECT_EQ(center["status"], 1);
  EXPECT_TRUE(std::regex_match(center["bind_time_text"].get<std::string>(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}")))
      << center;
  EXPECT_EQ(server_.get("/personal/center", {}, token)["data"]["center"], center);

  // Binding again moves the learner; a disabled organisation is neither listed nor bindable, and
  // a learner bound to one sees it as disabled.
  EXPECT_EQ(server_.post("/personal/bindCenter",
                         {{"center_id", std::to_string(list[1]["id"].get<int>())}},
                         token)["data"]["center"]["name"],
            list[1]["name"]);
  {
    // The learner is now bound to list[1], having rebound with the id sent as a numeric string.
    // Disabling list[1] and list[2] leaves two listed organisations, makes list[2] refuse binding,
    // and the learner's current center is still returned but with status 0.
    auto db = server_.context().db.lease();
    db->prepare("UPDATE training_centers SET status = 0 WHERE id IN (?1, ?2)")
        .bind_all(list[1]["id"].get<int>(), list[2]["id"].get<int>())
        .run();
  }
  EXPECT_EQ(server_.get("/personal/centerList", {}, token)["data"]["list"].size(), 2u);
  EXPECT_EQ(server_.post("/personal/bindCenter", {{"center_id", list[2]["id"]}}, token)["msg"],
            "该机构已停用，无法绑定");
  EXPECT_EQ(server_.get("/personal/center", {}, token)["data"]["center"]["status"], 0);
}

// Both contact addresses are absolute under the public origin's /media/contact/ path. Cutting off
// the origin gives the path the in-process server answers, which serves an SVG document with an
// image/svg+xml type, and the two addresses point at different pictures.
TEST_F(PersonalTest, ContactDetailsPointAtServedPictures) {
  json contact = server_.get("/configuration/contactInfo")["data"]["contact"];
  EXPECT_EQ(contact["platform_wechat"], "qingchuan_putonghua");
  const std::string origin = server_.context().config.public_origin;
  for (const char* key : {"miniprogram", "wechat_or_code"}) {
    const std::string address = contact[key];
    ASSERT_TRUE(address.starts_with(origin + "/media/contact/")) << address;
    auto picture = server_.request("GET", address.substr(origin.size()));
    EXPECT_EQ(picture.status, 200) << address;
    EXPECT_EQ(picture.headers["content-type"], "image/svg+xml");
    EXPECT_TRUE(picture.body.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << address;
  }
  EXPECT_NE(contact["miniprogram"], contact["wechat_or_code"]);
}

}  // namespace
}  // namespace kestrix::server::accounts_testing
