/*
 * Runs a test server with the cloud upload route, two access keys and two buckets, and drives POST
 * /cloud/upload with hand-built multipart bodies. Each test checks the status and JSON answer,
 * then inspects the files under the data folder and the cloud_objects rows to show what was or was
 * not stored. One test sends only the start of a body over a raw socket to show that refusals come
 * before the file. A subclass shrinks the body limit and the per-access-key limit to reach the 413
 * paths.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

#include "api/cloud_storage/cloud_storage_routes.hpp"
#include "api/cloud_storage/cloud_storage_store.hpp"
#include "api/cloud_storage/tests/token_maker.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server {
namespace {

namespace fs = std::filesystem;
using api::cloud_storage::testing::make_token;
using nlohmann::json;
using server::testing::HttpResult;
using server::testing::TestServer;
using server::testing::TestServerOptions;

constexpr const char* kAccessKey = "upload-test-access-key-0123456789abcdefg";
constexpr const char* kSecretKey = "upload-test-secret-key-0123456789ABCDEFG";
constexpr const char* kOtherAccessKey = "second-access-key";
// kOtherSecretKey is also used to sign a token for kAccessKey, which gives the wrong-signature
// case.
constexpr const char* kOtherSecretKey = "second-secret-key";
constexpr const char* kBucket = "kestrix-test";
// The boundary must not occur inside any part's data, or the built body would split there.
constexpr const char* kBoundary = "----kestrixCloudBoundary7MA4YWxk";

struct Part {
  std::string name;
  std::string data;
  std::optional<std::string> filename = std::nullopt;
};

// Each part is "--boundary", a Content-Disposition line with an optional filename, a blank line,
// the raw data and CRLF; "--boundary--" closes the body. Data goes in unescaped, so binary bytes
// survive.
std::string multipart_body(const std::vector<Part>& parts) {
  std::string body;
  for (const auto& part : parts) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
            part.name + "\"";
    if (part.filename) body += "; filename=\"" + *part.filename + "\"";
    body += "\r\n\r\n" + part.data + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

// The token is valid for an hour. A bare bucket scope admits any key; "bucket:key" narrows it to
// one key.
std::string valid_token(const std::string& scope = kBucket) {
  return make_token(kAccessKey, kSecretKey, scope, std::time(nullptr) + 3600);
}

std::vector<Part> upload_parts(const std::string& token, const std::string& key,
                               const std::string& data) {
  // Token and key come before file, which the early refusal depends on.
  return {{"token", token}, {"key", key}, {"file", data, "recording.wav"}};
}

std::string pattern(std::size_t size) {
  std::string data(size, '\0');
  // The same bytes as content_hash_test's pattern, so the 9 MiB known hash applies here too.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + (i >> 13)) & 0xff);
  return data;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TestServerOptions cloud_options(http::ServerLimits limits = {}) {
  TestServerOptions options;
  options.limits = limits;
  options.configure = [](ServerConfig& config) {
    config.cloud_accounts = {{kAccessKey, kSecretKey}, {kOtherAccessKey, kOtherSecretKey}};
    config.cloud_buckets = {kBucket, "second"};
  };
  options.endpoints = [](api::ApiRoutes& api) { api::register_cloud_storage_routes(api); };
  return options;
}

class CloudFormUploadTest : public ::testing::Test {
 protected:
  // The defaulted limits argument lets CloudSmallLimitsTest pass smaller limits through the same
  // setup.
  explicit CloudFormUploadTest(http::ServerLimits limits = {}) : server_(cloud_options(limits)) {}

  HttpResult upload(const std::vector<Part>& parts) const {
    return server_.request(
        "POST", api::kCloudUploadPath, multipart_body(parts),
        {{"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}});
  }

  // Every file the uploads left anywhere in the data folder, outside the database.
  std::vector<fs::path> stored_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(server_.data_dir())) {
      const auto name = entry.path().filename().string();
      // Skipping names that start with "kestrix.db" leaves out the database and its companion
      // files. Any temporary file an upload left behind would show up in this list.
      if (entry.is_regular_file() && !name.starts_with("kestrix.db")) files.push_back(entry.path());
    }
    return files;
  }

  bool has_row(const std::string& bucket, const std::string& key) {
    auto db = server_.context().db.lease();
    return api::cloud_storage::find_object(*db, bucket, key).has_value();
  }

  fs::path object_file(const std::string& bucket, const std::string& key) const {
    return server_.data_dir() / "media" / "cloud" / bucket / key;
  }

  TestServer server_;
};

TEST_F(CloudFormUploadTest, StoresTheObjectAndAnswersItsKeyAndHash) {
  const std::string key = "kestrix/20250314/09-05/read_essay_20250314090501_k3j9ab.wav";
  const std::string data = "The quick brown fox jumps over the lazy dog";
  const HttpResult result = upload(upload_parts(valid_token(), key, data));
  ASSERT_EQ(result.status, 200) << result.body;
  EXPECT_EQ(json::parse(result.body),
            (json{{"key", key}, {"hash", "Fi_U4cZ6LSj87YSe4bt25zkbk-sS"}}));
  EXPECT_EQ(read_file(object_file(kBucket, key)), data);
  // Exactly one file means no temporary copy remained beside the object.
  EXPECT_EQ(stored_files(), std::vector<fs::path>{object_file(kBucket, key)});

  // Served at its media address, whole and by byte ranges.
  const std::string address = "/media/cloud/" + std::string(kBucket) + "/" + key;
  const HttpResult whole = server_.request("GET", address);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, data);
  EXPECT_EQ(whole.headers.at("content-type"), "audio/wav");
  struct Range {
    const char* header;
    int status;
    std::string body;
    const char* content_range;
  };
  const Range ranges[] = {
      {"bytes=4-8", 206, "quick", "bytes 4-8/43"},
      {"bytes=40-", 206, "dog", "bytes 40-42/43"},
      {"bytes=-3", 206, "dog", "bytes 40-42/43"},
      {"bytes=43-", 416, "", "bytes */43"},
  };
  for (const auto& range : ranges) {
    const HttpResult part = server_.request("GET", address, "", {{"Range", range.header}});
    EXPECT_EQ(part.status, range.status) << range.header;
    EXPECT_EQ(part.body, range.body) << range.header;
    EXPECT_EQ(part.headers.at("content-range"), range.content_range) << range.header;
  }
}

TEST_F(CloudFormUploadTest, LargeObjectIsHashedByBlocksAndServedInFull) {
  // 9 MiB crosses two block boundaries, so the hash takes the three-block form.
  const std::string data = pattern(9 << 20);
  const HttpResult result = upload(upload_parts(valid_token(), "big/nine.wav", data));
  ASSERT_EQ(result.status, 200) << result.body;
  // Computed with openssl over the same bytes: see content_hash_test.cpp.
  EXPECT_EQ(json::parse(result.body)["hash"], "lol6f_CaqDTcfpxTbodNoknX6uG2");
  const HttpResult served = server_.request("GET", "/media/cloud/kestrix-test/big/nine.wav");
  EXPECT_EQ(served.status, 200);
  EXPECT_TRUE(served.body == data);
  const HttpResult tail = server_.request("GET", "/media/cloud/kestrix-test/big/nine.wav", "",
                                          {{"Range", "bytes=9437000-"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == data.substr(9437000));
}

TEST_F(CloudFormUploadTest, AnExistingKeyIsReplaced) {
  ASSERT_EQ(upload(upload_parts(valid_token(), "answer.wav", "first version")).status, 200);
  const HttpResult second = upload(upload_parts(valid_token(), "answer.wav", "second"));
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(server_.request("GET", "/media/cloud/kestrix-test/answer.wav").body, "second");
  // Still one file: the replacement took the old file's place instead of adding one.
  EXPECT_EQ(stored_files().size(), 1u);
}

TEST_F(CloudFormUploadTest, BadTokensAreRefusedWith401AndNothingStored) {
  const std::int64_t now = std::time(nullptr);
  struct Case {
    const char* name;
    std::string token;
    const char* error;
  };
  // Each case fails a different step of the token check, and the expected text is passed through
  // as the error.
  const Case cases[] = {
      {"expired", make_token(kAccessKey, kSecretKey, kBucket, now - 10), "token expired"},
      {"wrong bucket", make_token(kAccessKey, kSecretKey, "elsewhere", now + 60), "no such bucket"},
      {"unknown access key", make_token("nobody", kSecretKey, kBucket, now + 60),
       "unknown access key"},
      {"wrong signature", make_token(kAccessKey, kOtherSecretKey, kBucket, now + 60),
       "bad token signature"},
      {"malformed", "not-a-token", "bad token"},
      {"empty", "", "bad token"},
  };
  for (const auto& c : cases) {
    const HttpResult result = upload(upload_parts(c.token, "refused.wav", "data"));
    EXPECT_EQ(result.status, 401) << c.name;
    EXPECT_EQ(json::parse(result.body), (json{{"error", c.error}})) << c.name;
  }
  // No case left a file or a row, so refusals come before any write.
  EXPECT_TRUE(stored_files().empty());
  EXPECT_FALSE(has_row(kBucket, "refused.wav"));
}

// The token and key come first: a refused one is answered before the file is sent, so a client
// without credentials cannot make the server hold its body.
TEST_F(CloudFormUploadTest, RefusedCredentialsAreAnsweredBeforeTheFileArrives) {
  const std::int64_t now = std::time(nullptr);
  struct Case {
    const char* name;
    std::string token;
    std::string key;
    int status;
  };
  const Case cases[] = {
      {"forged token", "bad:bad:bad", "a.wav", 401},
      {"key outside the scope", make_token(kAccessKey, kSecretKey, "kestrix-test:b.wav", now + 60),
       "a.wav", 403},
      {"bad key", valid_token(), "../a.wav", 400},
  };
  for (const auto& c : cases) {
    const std::string body = multipart_body(upload_parts(c.token, c.key, std::string(20000, 'x')));
    // This takes everything up to 2000 bytes past the file part's header, so token and key are
    // whole but only a slice of the file's 20000 bytes is sent.
    const std::string start =
        body.substr(0, body.find("Content-Disposition: form-data; name=\"file\"") + 2000);
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), server_.port()});
    // 30 MB announced, the start sent, the rest never.
    boost::asio::write(
        stream.socket(),
        boost::asio::buffer(std::string("POST ") + api::kCloudUploadPath +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                            "multipart/form-data; boundary=" +
                            kBoundary + "\r\nContent-Length: 30000000\r\n\r\n" + start));
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::beast::error_code error;
    // If no answer comes within 5 seconds, the read ends with an error and the ASSERT below fails.
    stream.expires_after(std::chrono::seconds(5));
    boost::beast::http::async_read(stream, buffer, response,
                                   [&](boost::beast::error_code e, std::size_t) { error = e; });
    io.run();
    ASSERT_FALSE(error) << c.name << ": no answer before the rest of the body, " << error.message();
    EXPECT_EQ(response.result_int(), c.status) << c.name;
  }
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(CloudFormUploadTest, KeysOutsideTheBucketAreRefused) {
  // Each key is rejected by key_refusal: the empty key is a present but empty part,
  // std::string(1025, 'k') is one byte over kMaxKeyBytes, and "a\0b" holds a NUL control byte.
  const std::string keys[] = {"../x",
                              "/etc/x",
                              "a/../../x",
                              std::string("a\0b", 3),
                              "",
                              "a\\b",
                              std::string(1025, 'k'),
                              "../../../x",
                              "a//b",
                              "./x",
                              "second/../../x"};
  for (const auto& key : keys) {
    const HttpResult result = upload(upload_parts(valid_token(), key, "data"));
    // The message is cut to 30 characters because one key is 1025 bytes long.
    EXPECT_EQ(result.status, 400) << key.substr(0, 30);
    EXPECT_TRUE(json::parse(result.body)["error"].is_string());
  }
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(CloudFormUploadTest, MissingPartsAreRefusedWith400) {
  const std::string token = valid_token();
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* error;
  };
  const Case cases[] = {
      {"no token", {{"key", "a.wav"}, {"file", "data", "a.wav"}}, "token part is missing"},
      {"no key", {{"token", token}, {"file", "data", "a.wav"}}, "key part is missing"},
      {"no file", {{"token", token}, {"key", "a.wav"}}, "file part is missing"},
      {"nothing", {}, "token part is missing"},
  };
  for (const auto& c : cases) {
    const HttpResult result = upload(c.parts);
    EXPECT_EQ(result.status, 400) << c.name;
    EXPECT_EQ(json::parse(result.body), (json{{"error", c.error}})) << c.name;
  }
  const HttpResult not_multipart =
      server_.request("POST", api::kCloudUploadPath, R"({"token":"x"})");
  EXPECT_EQ(not_multipart.status, 400);
  // The part's headers are never followed by a blank line, so parsing fails and the upload gets
  // the malformed-body refusal.
  const HttpResult broken = server_.request("POST", api::kCloudUploadPath, "--b\r\nno headers\r\n",
                                            {{"Content-Type", "multipart/form-data; boundary=b"}});
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(json::parse(broken.body)["error"], "malformed multipart body");
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(CloudFormUploadTest, ScopeWithAKeyAllowsOnlyThatKey) {
  const std::string token = valid_token(std::string(kBucket) + ":only/this.wav");
  const HttpResult other = upload(upload_parts(token, "only/that.wav", "data"));
  EXPECT_EQ(other.status, 403);
  EXPECT_TRUE(stored_files().empty());
  const HttpResult same = upload(upload_parts(token, "only/this.wav", "data"));
  EXPECT_EQ(same.status, 200) << same.body;
}

TEST_F(CloudFormUploadTest, KeysCannotTurnObjectsIntoFoldersOrFoldersIntoObjects) {
  ASSERT_EQ(upload(upload_parts(valid_token(), "day/answer.wav", "one")).status, 200);
  ASSERT_EQ(upload(upload_parts(valid_token(), "single", "two")).status, 200);
  struct Case {
    const char* key;
  };
  // "day" names a folder holding an object, "single/inner.wav" runs through the object "single",
  // and "day/answer.wav/x" runs through "day/answer.wav". All three raise KeyConflict, giving 409.
  for (const Case c : {Case{"day"}, Case{"single/inner.wav"}, Case{"day/answer.wav/x"}}) {
    const HttpResult result = upload(upload_parts(valid_token(), c.key, "three"));
    EXPECT_EQ(result.status, 409) << c.key;
    EXPECT_FALSE(has_row(kBucket, c.key)) << c.key;
  }
  // Two files remain and the first keeps its bytes, so a refused conflict leaves existing objects
  // untouched.
  EXPECT_EQ(stored_files().size(), 2u);
  EXPECT_EQ(read_file(object_file(kBucket, "day/answer.wav")), "one");
}

class CloudSmallLimitsTest : public CloudFormUploadTest {
 protected:
  static http::ServerLimits small_limits() {
    http::ServerLimits limits;
    // The body limit is 64 KiB (65536 bytes), and each access key may keep 100 bytes.
    limits.cloud_upload_body_bytes = 64 << 10;
    limits.cloud_bytes_per_access_key = 100;
    return limits;
  }
  CloudSmallLimitsTest() : CloudFormUploadTest(small_limits()) {}
};

TEST_F(CloudSmallLimitsTest, ABodyOverTheLimitIsRefusedWith413AndNothingStored) {
  // The 80 KiB file alone exceeds 65536, so the body limit answers 413 with its prebuilt message
  // before store_object runs.
  const HttpResult result = upload(upload_parts(valid_token(), "big.wav", pattern(80 << 10)));
  EXPECT_EQ(result.status, 413);
  EXPECT_EQ(json::parse(result.body), (json{{"error", "upload is larger than 65536 bytes"}}));
  EXPECT_TRUE(stored_files().empty());
  EXPECT_FALSE(has_row(kBucket, "big.wav"));
  // The limit is this path's own: the server-wide multipart limit would have allowed it.
  EXPECT_GT(http::ServerLimits{}.upload_body_bytes, std::size_t{80 << 10});
}

TEST_F(CloudSmallLimitsTest, EachAccessKeyIsHeldToItsStorageLimit) {
  const std::string other_token =
      make_token(kOtherAccessKey, kOtherSecretKey, "second", std::time(nullptr) + 60);
  struct Step {
    const char* name;
    std::string token;
    std::string key;
    std::size_t bytes;
    int status;
  };
  // Trace against 100 bytes: 60 fits; 60+41=101 is refused; 60+40=100 fits, since reaching the
  // limit exactly is allowed; 100+1 is refused; replacing a.wav counts 40+50=90; c.wav brings it
  // to 100; the other access key starts from 0.
  const Step steps[] = {
      {"first object", valid_token(), "a.wav", 60, 200},
      {"second passes the limit", valid_token(), "b.wav", 41, 413},
      {"second fits exactly", valid_token(), "b.wav", 40, 200},
      {"full", valid_token(), "c.wav", 1, 413},
      {"replacing a.wav counts only the new size", valid_token(), "a.wav", 50, 200},
      {"then there is room", valid_token(), "c.wav", 10, 200},
      {"another access key has its own limit", other_token, "a.wav", 100, 200},
  };
  for (const auto& step : steps) {
    const HttpResult result = upload(upload_parts(step.token, step.key, pattern(step.bytes)));
    EXPECT_EQ(result.status, step.status) << step.name << ": " << result.body;
    // The quota refusal is told apart from the body-limit refusal by its message prefix.
    if (step.status == 413) {
      EXPECT_TRUE(json::parse(result.body)["error"].get<std::string>().starts_with(
          "storage limit of this access key reached"))
          << result.body;
    }
  }
  EXPECT_EQ(read_file(object_file(kBucket, "a.wav")).size(), 50u);
  EXPECT_EQ(read_file(object_file(kBucket, "b.wav")).size(), 40u);
  EXPECT_EQ(read_file(object_file(kBucket, "c.wav")).size(), 10u);
  EXPECT_EQ(read_file(object_file("second", "a.wav")).size(), 100u);
  // Four files: a, b and c in kestrix-test, and a.wav in "second". Refused steps added none.
  EXPECT_EQ(stored_files().size(), 4u);
}

}  // namespace
}  // namespace kestrix::server
