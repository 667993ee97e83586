/*
 * Tests the cloud upload service at three levels. First come the pure helpers that build the
 * upload token, its policy and the object keys. Then the upload commands are driven through the
 * host's command harness against a scripted loopback HTTP server that records every request it
 * reads. Finally, the same commands run against a started kestrix-server process, whose stored
 * objects are read back over HTTP. Log checks read the day's log, and several tests confirm that
 * neither key of the development account ever appears in it.
 */
#include "services/cloud_upload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <set>

#include "kestrix_server_process.hpp"
#include "loopback_http_server.hpp"
#include "services/kept_recordings.hpp"
#include "services/object_keys.hpp"
#include "services/recordings.hpp"
#include "services/upload_token.hpp"
#include "shell/host_commands.hpp"
#include "test_support.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using shell::Outcome;
using testing::KestrixServerProcess;
using testing::LoopbackHttpServer;
using Strings = std::vector<std::string>;

// kestrix-server's development account (its seed, read by CMake), which a server started without
// --cloud-account accepts.
const std::string kAccessKey = KESTRIX_DEV_CLOUD_ACCESS_KEY;
const std::string kSecretKey = KESTRIX_DEV_CLOUD_SECRET_KEY;
const std::string kBucket = KESTRIX_DEV_CLOUD_BUCKET;

// Lines of today's log under the upload module, in order. Tests note the count before a call so
// they can look only at the lines that call added. As the expected lines show, durations come back
// as "Nms".
Strings upload_log() { return testing::module_log("upload"); }

// Searches the whole day's log, not only the upload lines, for either account key.
void expect_no_secrets_logged() {
  const std::string log = testing::today_log();
  EXPECT_EQ(log.find(kSecretKey), std::string::npos) << log;
  EXPECT_EQ(log.find(kAccessKey), std::string::npos) << log;
}

// Deterministic, varied content that starts with a zero byte. A body cut at a NUL or rewritten as
// text would therefore fail the byte-for-byte comparisons.
std::string bytes_of_every_value(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

// ---- the token and the keys, without a server

TEST(UploadToken, PutPolicyIsCompactJsonWithTheDeadlineAnHourOn) {
  // The deadline is the given time plus 3600: 1700000000 gives 1700003600. The keys come in the
  // order deadline then scope, with no spaces.
  EXPECT_EQ(put_policy("kestrix-dev", 1700000000),
            R"({"deadline":1700003600,"scope":"kestrix-dev"})");
  // Time zero gets the same hour added, giving 3600.
  EXPECT_EQ(put_policy("b", 0), R"({"deadline":3600,"scope":"b"})");
  // A bucket name is written as a JSON string, never spliced in raw.
  EXPECT_EQ(put_policy(R"(a"b)", 10), R"({"deadline":3610,"scope":"a\"b"})");
}

TEST(UploadToken, SignsTheEncodedPolicyWithHmacSha1InUrlSafeBase64) {
  // Expected parts made with `base64 | tr '+/' '-_'` and `openssl dgst -sha1 -hmac`.
  const std::string token = build_qiniu_upload_token_at(
      "test-access-key", "test-secret-key-0123456789abcdefghijklmnop", "kestrix-dev", 1700000000);
  // The token is the access key, the signature and the encoded policy, joined by colons.
  EXPECT_EQ(token,
            "test-access-key:XrK0UbnsRMcC3Varly4VwNKGucR=:"
            "eyJkZWFkbGluZSI6MTcwMDAwMzYwMCwic2NvcGUiOiJrZXN0cml4LWRldiJ9");

  // Inputs of length 0 to 3 cover no padding, two pad characters, one pad character and a full
  // group. The last two inputs produce the characters that replace + and /, so the URL-safe
  // alphabet is checked.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"\xfb\xff", "-_8="}, {"\xfb\xef\xbe", "----"}};
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(url_safe_base64(bytes), encoded);
}

TEST(ObjectKeys, SingleFilesKeepTheirPlaceBelowTheApplicationFolder) {
  const fs::path root = "/home/learner/.local/share/kestrix";
  const fs::path recording = root / "20250314/09-05/read_essay_20250314090501_k3j9ab.wav";
  const std::string below = "20250314/09-05/read_essay_20250314090501_k3j9ab.wav";
  struct Case {
    fs::path file;
    std::optional<std::string> prefix;
    std::string key;
  };
  // The prefix loses its leading and trailing slashes. A null, empty or all-slash prefix means no
  // prefix at all. A file below the root keeps its relative path, normalised lexically (x/./y/../z
  // becomes x/z). A file outside the root keeps only its name, and a bare relative name is used as
  // it is. A file name that is not valid UTF-8 becomes recording.wav, while its folder is kept.
  const Case cases[] = {
      {recording, "kestrix", "kestrix/" + below},
      {recording, "//kestrix/", "kestrix/" + below},
      {recording, "a/b/", "a/b/" + below},
      {recording, std::nullopt, below},
      {recording, "", below},
      {recording, "///", below},
      {"/tmp/elsewhere/answer.wav", "kestrix", "kestrix/answer.wav"},
      {root / "answer.wav", "kestrix", "kestrix/answer.wav"},
      {root / "../kestrix-old/answer.wav", "kestrix", "kestrix/answer.wav"},
      {root / "x/./y/../z/a.wav", "p", "p/x/z/a.wav"},
      {root / "2025" / "name\xff.wav", "kestrix", "kestrix/2025/recording.wav"},
      {"answer.wav", "kestrix", "kestrix/answer.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_remote_key_for_file_below(root, c.file, c.prefix), c.key) << c.file;
  }
  // The same with the trailing separator on the application folder.
  EXPECT_EQ(build_remote_key_for_file_below(root.string() + "/", recording, "kestrix"),
            "kestrix/" + below);
}

// The key is the folder's own last name followed by the file's path inside it, so
// minute/sub/deeper/b.txt under a folder named 09-05 becomes kestrix/09-05/sub/deeper/b.txt.
TEST(ObjectKeys, FolderUploadsKeyByTheFolderNameAndThePathInside) {
  const fs::path minute = "/data/kestrix/20250314/09-05";
  struct Case {
    fs::path folder;
    fs::path file;
    std::optional<std::string> prefix;
    std::string key;
  };
  // A backslash in a name becomes a slash. A folder whose name is not valid text, or that has no
  // last name ("/" or "."), is called "recordings".
  const Case cases[] = {
      {minute, minute / "a.wav", "kestrix", "kestrix/09-05/a.wav"},
      {minute, minute / "sub/deeper/b.txt", "/kestrix//", "kestrix/09-05/sub/deeper/b.txt"},
      {minute.string() + "/", minute / "a.wav", "kestrix", "kestrix/09-05/a.wav"},
      {minute, minute / "a.wav", std::nullopt, "09-05/a.wav"},
      {minute, minute / "a.wav", "", "09-05/a.wav"},
      {minute, minute / "back\\slash.wav", "k", "k/09-05/back/slash.wav"},
      {"/data/na\xffme", "/data/na\xffme/a.wav", "k", "k/recordings/a.wav"},
      {"/", "/a.wav", "k", "k/recordings/a.wav"},
      {".", "./a.wav", "k", "k/recordings/a.wav"},
      {minute, "/other/a.wav", "k", "k/09-05//other/a.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_remote_key(c.folder, c.file, c.prefix), c.key) << c.folder << " " << c.file;
  }
}

TEST(UploadEndpoint, TheDefaultWhenNoneIsGivenAndNoTrailingSlashes) {
  const std::string fallback = "https://upload.example.com/";
  struct Case {
    std::optional<std::string> given;
    std::string used;
  };
  // With no endpoint given, the fallback is used. Trailing slashes are trimmed either way, one or
  // several, including the fallback's own.
  const Case cases[] = {
      {std::nullopt, "https://upload.example.com"},
      {"http://127.0.0.1:18080/cloud/upload", "http://127.0.0.1:18080/cloud/upload"},
      {"http://127.0.0.1:18080/cloud/upload///", "http://127.0.0.1:18080/cloud/upload"},
      {"https://up-z2.example.com/", "https://up-z2.example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(upload_endpoint(c.given, fallback), c.used);
}

// ---- the commands as the page reaches them: through the dispatcher onto the worker pool

class UploadCommandTest : public ::testing::Test {
 protected:
  // Goes through the host's command dispatcher and waits for the command's Outcome.
  Outcome call(const std::string& command, const json& args) { return host_.call(command, args); }

  // The development account with `extra` arguments added or replaced.
  static json account(const json& extra) {
    json args = {{"accessKey", kAccessKey}, {"secretKey", kSecretKey}, {"bucket", kBucket}};
    // update replaces any key already present, so a test can swap in a wrong secret or another
    // bucket while keeping the rest.
    args.update(extra);
    return args;
  }

  // A failed call is recorded by the EXPECT, and an empty object is returned instead of parsing an
  // error text. The test therefore goes on rather than throwing.
  ordered_json succeed(const std::string& command, const json& args) {
    Outcome outcome = call(command, args);
    EXPECT_TRUE(outcome.ok) << outcome.body;
    return outcome.ok ? ordered_json::parse(outcome.body) : ordered_json::object();
  }

  std::string fail(const std::string& command, const json& args) {
    Outcome outcome = call(command, args);
    EXPECT_FALSE(outcome.ok) << outcome.body;
    return outcome.body;
  }

  // The bytes go as a JSON array of numbers. Each is read as unsigned char so that bytes above 127
  // are sent as 128 to 255, not as negative numbers.
  ordered_json save_recording(const std::string& name, const std::string& bytes,
                              const std::string& type) {
    json data = json::array();
    for (unsigned char byte : bytes) data.push_back(byte);
    return succeed("save_recording", {{"fileName", name}, {"data", data}, {"recordingType", type}});
  }

  testing::HostCommandHarness host_;
  const testing::TempHome& home_ = host_.home;
};

// Each bad path is refused with a fixed text followed by the path as given. The server is never
// contacted, and not even a start line is logged.
TEST_F(UploadCommandTest, PathsThatCannotBeUploadedAreNamedBeforeAnythingIsSent) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, "{}"));
  });
  const fs::path missing = home_.path() / "missing.wav";
  const fs::path folder = home_.path() / "folder";
  const fs::path only_folders = home_.path() / "only-folders";
  const fs::path file = home_.path() / "file.wav";
  fs::create_directories(folder);
  fs::create_directories(only_folders / "a" / "b");
  fs::create_directories(only_folders / "c");
  testing::write_file(file, "RIFF");
  const std::string endpoint = server.url("/cloud/upload");
  struct Case {
    std::string command;
    std::string argument;
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {"upload_single_file_to_qiniu", "filePath", missing, "文件不存在: "},
      {"upload_single_file_to_qiniu", "filePath", folder, "给定路径不是文件: "},
      {"upload_recording_folder_to_qiniu", "localDirectory", missing, "目录不存在: "},
      {"upload_recording_folder_to_qiniu", "localDirectory", file, "给定路径不是目录: "},
      {"upload_recording_folder_to_qiniu", "localDirectory", folder, "目录中没有可上传的文件: "},
      {"upload_recording_folder_to_qiniu", "localDirectory", only_folders,
       "目录中没有可上传的文件: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail(c.command, account({{c.argument, c.path.string()}, {"uploadHost", endpoint}})),
              c.error + c.path.string());
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(upload_log(), Strings{}) << "nothing was about to be sent";
}

// Arguments are read one after another, and the first bad one is named. In the first call, the
// missing filePath is reported although accessKey already has the wrong type. In the second,
// localDirectory and accessKey pass, so secretKey's null is the one reported.
TEST_F(UploadCommandTest, ArgumentsAreDecodedInOrderWithTheShellsTexts) {
  EXPECT_EQ(fail("upload_single_file_to_qiniu", {{"accessKey", 1}}),
            "invalid args `filePath` for command `upload_single_file_to_qiniu`: command "
            "upload_single_file_to_qiniu missing required key filePath");
  EXPECT_EQ(fail("upload_recording_folder_to_qiniu",
                 {{"localDirectory", "/x"}, {"accessKey", "a"}, {"secretKey", nullptr}}),
            "invalid args `secretKey` for command `upload_recording_folder_to_qiniu`: invalid "
            "type: null, expected a string");
}

// Parts of a multipart body by name: their header block and their content.
struct FormPart {
  std::string headers;
  std::string content;
};

// Splits a multipart body into its named parts, in the order they appear.
std::vector<std::pair<std::string, FormPart>> form_parts(
    const LoopbackHttpServer::Request& request) {
  const std::string type = request.header_values("content-type").at(0);
  // Adding 9 skips "boundary=". In the body, each delimiter is "--" followed by the boundary.
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  std::vector<std::pair<std::string, FormPart>> parts;
  std::size_t at = request.body.find(boundary);
  // Stops at the closing delimiter, which is the boundary followed by "--", or when no delimiter
  // is found.
  while (at != std::string::npos && request.body.compare(at + boundary.size(), 2, "--") != 0) {
    // Adding 2 skips the CRLF that ends the delimiter line. The part's headers run up to the blank
    // line.
    const std::size_t head = at + boundary.size() + 2;
    const std::size_t head_end = request.body.find("\r\n\r\n", head);
    // A part's content ends at the CRLF just before the next delimiter.
    const std::size_t next = request.body.find("\r\n" + boundary, head_end);
    FormPart part{request.body.substr(head, head_end - head),
                  request.body.substr(head_end + 4, next - head_end - 4)};
    // Adding 6 skips name=" so that the part's name runs up to the next quote.
    const std::size_t name = part.headers.find("name=\"") + 6;
    parts.emplace_back(part.headers.substr(name, part.headers.find('"', name) - name), part);
    // Adding 2 skips that CRLF, so the next pass starts exactly on the following delimiter.
    at = next + 2;
  }
  return parts;
}

// Four uploads of the same 300000-byte file, one per scripted answer. The result's key order, the
// form's layout and the token are then checked on the first request.
TEST_F(UploadCommandTest, TheFormCarriesTokenKeyAndFileInThatOrder) {
  // Each request gets the next answer; only a string "hash" is taken from it.
  const Strings answers = {R"({"hash":"FtoR8d","key":"x"})", R"({"key":"x"})", R"({"hash":5})",
                           R"(["hash"])"};
  // next advances once per request. A fifth request would make at() throw.
  LoopbackHttpServer server([&answers, next = 0](const auto&, auto& connection) mutable {
    connection.send(LoopbackHttpServer::answer(200, {}, answers.at(next++)));
  });
  const fs::path file = home_.path() / "elsewhere" / "answer.wav";
  const std::string bytes = bytes_of_every_value(300000);
  testing::write_file(file, bytes);
  // Only the first answer has a string hash. A missing hash, a number and a JSON array all give
  // null, and none of them fails the upload.
  const json hashes[] = {"FtoR8d", nullptr, nullptr, nullptr};
  const auto before = std::chrono::system_clock::now();
  for (const json& hash : hashes) {
    const ordered_json result =
        succeed("upload_single_file_to_qiniu", account({{"filePath", file.string()},
                                                        {"uploadHost", server.url("/up")},
                                                        {"keyPrefix", "kestrix"}}));
    // Comparing dumps also checks the order of the result's keys.
    EXPECT_EQ(result.dump(), ordered_json({{"localPath", file.string()},
                                           {"remoteKey", "kestrix/answer.wav"},
                                           {"size", bytes.size()},
                                           {"hash", hash},
                                           {"uploadHost", server.url("/up")}})
                                 .dump());
  }

  const auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/up");
  // No Expect header is sent, so the client sends the body without waiting for an interim answer.
  EXPECT_EQ(request.header_values("expect"), Strings{});
  const auto parts = form_parts(request);
  ASSERT_EQ(parts.size(), 3u) << request.body.substr(0, 2000);
  EXPECT_EQ(parts[0].first, "token");
  EXPECT_EQ(parts[1].first, "key");
  EXPECT_EQ(parts[2].first, "file");
  EXPECT_EQ(parts[1].second.content, "kestrix/answer.wav");
  EXPECT_EQ(parts[2].second.content, bytes);
  EXPECT_NE(parts[2].second.headers.find(R"(filename="answer.wav")"), std::string::npos);
  // The file part carries a file name but no content type.
  EXPECT_EQ(text::ascii_lower(parts[2].second.headers).find("content-type"), std::string::npos)
      << parts[2].second.headers;

  // access key : signature : policy, the policy's deadline an hour from the call.
  const std::string token = parts[0].second.content;
  ASSERT_EQ(std::count(token.begin(), token.end(), ':'), 2) << token;
  const std::string policy_text = token.substr(token.rfind(':') + 1);
  EXPECT_EQ(token.substr(0, token.find(':')), kAccessKey);
  // The signature is 28 characters long: 20 bytes of HMAC-SHA1 in base64 take ceil(20/3)*4 = 28.
  EXPECT_EQ(token.find(':', kAccessKey.size() + 1) - kAccessKey.size() - 1, 28u);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  bool matched = false;
  // The command reads the clock itself at some moment after `before`. The token is therefore
  // rebuilt for each second from then up to five seconds later, and any match proves the deadline
  // was that second plus an hour.
  for (std::int64_t t = now; t <= now + 5 && !matched; ++t) {
    matched = build_qiniu_upload_token_at(kAccessKey, kSecretKey, kBucket, t) == token;
  }
  EXPECT_TRUE(matched) << token;
}

// Every answer that is not a plain success with a JSON body fails the upload, a redirect included.
// Status failures and dropped connections log a failure line; unreadable bodies log only the start
// line.
TEST_F(UploadCommandTest, AnswersThatAreNotTheServicesAreErrors) {
  LoopbackHttpServer server([](const auto& request, auto& connection) {
    if (request.target == "/plain") {
      connection.send(LoopbackHttpServer::answer(200, {}, "OK"));
    } else if (request.target == "/fails") {
      connection.send(LoopbackHttpServer::answer(500, {}, ""));
    } else if (request.target == "/moved") {
      connection.send(LoopbackHttpServer::answer(302, {"Location: /plain"}, R"({"hash":"x"})"));
    } else if (request.target == "/half") {
      // The head promises more body than ever comes.
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"hash\":");
    }
    // "/drop": the connection closes without an answer.
  });
  const fs::path file = home_.path() / "a b.wav";
  testing::write_file(file, "RIFF....WAVE");
  const std::string path = file.string();
  struct Case {
    std::string target;
    std::string error_start;
    std::string log_line_start;  // "" for none
  };
  // A body that is not JSON, or is cut short, is reported as a parse failure. A non-2xx status, a
  // 302 included, and a dropped connection are reported as upload failures with the status and
  // body, or with the transport error.
  const Case cases[] = {
      {"/plain", "解析七牛云响应失败 " + path + ": [json.exception.parse_error.101] parse error",
       ""},
      {"/fails", "上传到七牛云失败 " + path + ": 500 Internal Server Error - ",
       "[ERROR] [upload] ✗ 上传失败 " + path + " status=500 Internal Server Error body="},
      {"/moved", "上传到七牛云失败 " + path + ": 302 Found - {\"hash\":\"x\"}",
       "[ERROR] [upload] ✗ 上传失败 " + path + " status=302 Found body={\"hash\":\"x\"}"},
      {"/drop", "上传到七牛云失败 " + path + ": Server returned nothing",
       "[ERROR] [upload] ✗ 上传失败 " + path + " Nms err=Server returned nothing"},
      {"/half", "解析七牛云响应失败 " + path + ": Transferred a partial file", ""},
  };
  for (const Case& c : cases) {
    // Counted before each call so that the checks look only at the lines this call added.
    const std::size_t lines_before = upload_log().size();
    const std::string error =
        fail("upload_single_file_to_qiniu",
             account({{"filePath", path}, {"uploadHost", server.url(c.target)}}));
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    const Strings lines = upload_log();
    ASSERT_GT(lines.size(), lines_before);
    // Every attempt logs its start line first, giving the 12-byte size of "RIFF....WAVE" and a key
    // that is the bare file name, since no prefix was given and the file lies outside the
    // recordings root.
    EXPECT_TRUE(lines[lines_before].starts_with("[INFO] [upload] → 上传文件 " + path +
                                                " (12B) key=a b.wav host=" + server.url(c.target)))
        << lines[lines_before];
    const std::string last = lines.back();
    if (c.log_line_start.empty()) {
      // A parse failure adds nothing after the start line.
      EXPECT_EQ(lines.size(), lines_before + 1) << last;
    } else {
      EXPECT_TRUE(last.starts_with(c.log_line_start)) << last;
    }
    // No attempt may ever log a success line.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const auto& line) { return line.find("← 上传成功") != std::string::npos; }),
              0);
  }
  // Five requests, one per case. Following the 302 to /plain would have made a sixth.
  EXPECT_EQ(server.requests().size(), std::size(cases)) << "the redirect was not followed";

  // A port with nothing listening gives a connect error instead of an HTTP answer.
  const std::string endpoint =
      "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  EXPECT_TRUE(
      fail("upload_single_file_to_qiniu", account({{"filePath", path}, {"uploadHost", endpoint}}))
          .starts_with("上传到七牛云失败 " + path + ": Couldn't connect to server"));
}

TEST_F(UploadCommandTest, AFolderUploadStopsAtTheFirstFailureWithoutAPartialResult) {
  // The second request gets 503 and the others 200, so the folder upload must stop at its second
  // file.
  LoopbackHttpServer server([count = 0](const auto&, auto& connection) mutable {
    connection.send(++count == 2 ? LoopbackHttpServer::answer(503, {}, "busy")
                                 : LoopbackHttpServer::answer(200, {}, R"({"hash":"h"})"));
  });
  const fs::path folder = home_.path() / "09-05";
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) testing::write_file(folder / name, name);
  const std::string error =
      fail("upload_recording_folder_to_qiniu",
           account({{"localDirectory", folder.string()}, {"uploadHost", server.url("/up")}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u) << "nothing is sent after the failure";
  // Which file goes second depends on the folder walk's order, so the test reads it back from the
  // second request. Part 1 is the key, and dropping "09-05/" (6 characters) leaves the name inside
  // the folder.
  const std::string second_key = form_parts(requests[1]).at(1).second.content;
  ASSERT_TRUE(second_key.starts_with("09-05/")) << second_key;
  const std::string second_file = (folder / second_key.substr(6)).string();
  EXPECT_EQ(error, "上传到七牛云失败 " + second_file + ": 503 Service Unavailable - busy");
  // The folder upload logs only its start line: no per-file lines, and no failure line.
  EXPECT_EQ(upload_log(), Strings{"[INFO] [upload] → 上传目录 " + folder.string() +
                                  " (3 个文件) host=" + server.url("/up")})
      << "a folder upload writes no failure line";
}

// The server reads the whole request, then stays silent for 30 seconds. A one-second stall limit
// must end the upload long before that.
TEST_F(UploadCommandTest, AServiceThatTakesTheFileAndNeverAnswersEndsTheUploadWithinTheStallTime) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.pause(std::chrono::seconds(30));  // the request was read in full; no answer comes
  });
  const fs::path file = home_.path() / "answer.wav";
  testing::write_file(file, "RIFF....WAVE");
  // Called directly rather than through the dispatcher, so that the stall limit can be passed in.
  UploadAccount account{kAccessKey, kSecretKey, kBucket, server.url("/up"), std::nullopt};
  try {
    upload_single_file_to_qiniu(file.string(), account, "", {}, {.stall = std::chrono::seconds(1)});
    ADD_FAILURE() << "an upload nobody answered succeeded";
  } catch (const UploadError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("上传到七牛云失败 " + file.string() +
                                                       ": 服务器没有响应，已中止"))
        << error.what();
  }
}

// ---- resending recordings whose upload failed

// The object keys of the files a server was sent, in the order they came.
Strings sent_keys(const LoopbackHttpServer& server, const std::string& target) {
  // Part 1 of each form is the object key.
  Strings keys;
  for (const auto& request : server.requests()) {
    if (request.target == target) keys.push_back(form_parts(request).at(1).second.content);
  }
  return keys;
}

class UnsentRecordingsTest : public UploadCommandTest {
 protected:
  // Saved through the page's command, then made `age` old; the answer's file path.
  std::string saved(const std::string& name, std::chrono::seconds age) {
    // save_recording answers with the saved file's path. Backdating its modification time sets how
    // old the sweep takes the recording to be.
    const std::string file = save_recording(name, "RIFF" + name, "t")["filePath"];
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
  }

  json sweep_args(const LoopbackHttpServer& server, const std::string& target) {
    return account({{"uploadHost", server.url(target)}, {"keyPrefix", "kestrix"}});
  }

  json page_upload_args(const LoopbackHttpServer& server, const std::string& target,
                        const std::string& file) {
    json args = sweep_args(server, target);
    args["filePath"] = file;
    return args;
  }

  static std::string key_of(const std::string& file) {
    // The key a sweep with the "kestrix" prefix gives a recording: its path relative to the
    // recordings root.
    return "kestrix/" + fs::path(file).lexically_relative(recordings_root_dir()).string();
  }
};

// Four recordings aged 30, 20, 10 and 0 minutes. The page sends the 20-minute one (it fails, then
// succeeds). A failing sweep stops at the oldest, and a working sweep then sends the oldest and
// the 10-minute one. A third sweep finds nothing. Once the newest is backdated to two minutes, it
// is sent too.
TEST_F(UnsentRecordingsTest, EachUnsentRecordingIsSentOnceAcrossSweeps) {
  // Atomic because the server's thread reads it while the test thread flips it.
  std::atomic<bool> failing = true;
  LoopbackHttpServer server([&failing](const auto&, auto& connection) {
    connection.send(failing ? LoopbackHttpServer::answer(503, {}, "busy")
                            : LoopbackHttpServer::answer(200, {}, R"({"hash":"h"})"));
  });
  using std::chrono::minutes;
  const std::string oldest = saved("oldest", minutes(30));
  const std::string sent_by_page = saved("sent_by_page", minutes(20));
  const std::string older = saved("older", minutes(10));
  const std::string just_saved = saved("just_saved", std::chrono::seconds(0));

  // The page's own upload of one that failed first and then went through.
  fail("upload_single_file_to_qiniu", page_upload_args(server, "/page", sent_by_page));
  failing = false;
  succeed("upload_single_file_to_qiniu", page_upload_args(server, "/page", sent_by_page));

  failing = true;
  // The oldest goes first, and the sweep reports the first file that fails.
  EXPECT_EQ(fail("upload_unsent_recordings_to_qiniu", sweep_args(server, "/sweep")),
            "上传到七牛云失败 " + oldest + ": 503 Service Unavailable - busy");
  EXPECT_EQ(sent_keys(server, "/sweep"), Strings{key_of(oldest)}) << "nothing after the failure";

  failing = false;
  const ordered_json sent =
      succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/sweep"));
  EXPECT_EQ(sent["alreadyRunning"], false);
  EXPECT_EQ(sent["uploadHost"], server.url("/sweep"));
  // Two files: the oldest and the 10-minute one. The page already sent its own, and the one saved
  // just now is still too new.
  EXPECT_EQ(sent["uploadedCount"], 2);
  EXPECT_EQ(sent["uploadedFiles"][0]["localPath"], oldest);
  EXPECT_EQ(sent["uploadedFiles"][0]["remoteKey"], key_of(oldest));
  EXPECT_EQ(sent["uploadedFiles"][1]["localPath"], older);
  // The oldest appears twice: once for the refused attempt and once for the resend.
  EXPECT_EQ(sent_keys(server, "/sweep"), (Strings{key_of(oldest), key_of(oldest), key_of(older)}));

  EXPECT_EQ(
      succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/sweep"))["uploadedCount"],
      0);
  EXPECT_EQ(sent_keys(server, "/sweep").size(), 3u) << "a sweep with nothing unsent sends nothing";

  // Once the page has had its minute, the recording saved last is the sweep's too.
  fs::last_write_time(just_saved, fs::file_time_type::clock::now() - minutes(2));
  EXPECT_EQ(
      succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/sweep"))["uploadedCount"],
      1);
  EXPECT_EQ(sent_keys(server, "/sweep").back(), key_of(just_saved));
  EXPECT_EQ(sent_keys(server, "/page"), (Strings{key_of(sent_by_page), key_of(sent_by_page)}));
  // Each file holds "RIFF" plus its name: 10 + 16 + 9 + 14 = 49 bytes across 4 recordings, with
  // none left unsent.
  EXPECT_EQ(to_json(summarize_recordings(recordings_root_dir())).dump(),
            R"({"count":4,"bytes":)" + std::to_string((4 + 6) + (4 + 12) + (4 + 5) + (4 + 10)) +
                R"(,"unsentCount":0})");

  const Strings lines = upload_log();
  // The aborted sweep logs that it had uploaded 0 files before stopping.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[ERROR] [upload] ✗ 补传中止 已上传 0 个文件 err=上传到七牛云失败 " + oldest +
                          ": 503 Service Unavailable - busy"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[INFO] [upload] ← 补传完成 2 个文件 Nms"),
            lines.end());
  expect_no_secrets_logged();
}

// The server holds every /held request until the gate opens. While the page's upload of one
// recording hangs, a sweep must skip that file. While one sweep hangs, a second sweep must report
// alreadyRunning and send nothing.
TEST_F(UnsentRecordingsTest, ASweepLeavesAFileBeingSentAloneAndRunsOneAtATime) {
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  LoopbackHttpServer server([gate](const auto& request, auto& connection) {
    if (request.target == "/held") gate.wait();
    connection.send(LoopbackHttpServer::answer(200, {}, R"({"hash":"h"})"));
  });
  const std::string slow = saved("slow", std::chrono::minutes(5));
  const std::string other = saved("other", std::chrono::minutes(4));

  // The page's upload of an older answer is still on its way when a sweep starts.
  auto page_upload =
      host_.start("upload_single_file_to_qiniu", page_upload_args(server, "/held", slow));
  // Waits until the page's request has reached the server, so the sweep starts while that upload
  // is on its way.
  ASSERT_TRUE(server.await_requests("/held", 1));
  const ordered_json swept =
      succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/up"));
  // Only the other recording is sent; the slow one belongs to the page's upload in flight.
  EXPECT_EQ(swept["uploadedCount"], 1);
  EXPECT_EQ(sent_keys(server, "/up"), Strings{key_of(other)});

  // A second sweep while the first is held sends nothing.
  const std::string third = saved("third", std::chrono::minutes(3));
  // This sweep picks up the third recording and hangs on /held, because the slow one is still the
  // page's.
  auto held_sweep = host_.start("upload_unsent_recordings_to_qiniu", sweep_args(server, "/held"));
  const bool both_held = server.await_requests("/held", 2);
  const ordered_json second =
      both_held ? succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/up"))
                : ordered_json::object();
  // Opened before the assertion below, so the held requests are released whichever way the check
  // goes.
  open_gate.set_value();
  ASSERT_TRUE(both_held);
  EXPECT_EQ(second["alreadyRunning"], true);
  EXPECT_EQ(second["uploadedCount"], 0);
  // The refused sweep added nothing to /up.
  EXPECT_EQ(sent_keys(server, "/up").size(), 1u);

  EXPECT_TRUE(page_upload.get().ok);
  const shell::Outcome first = held_sweep.get();
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(ordered_json::parse(first.body)["uploadedCount"], 1);
  // The page sent the slow one and the held sweep the third. The final sweep below then finds
  // nothing left.
  EXPECT_EQ(sent_keys(server, "/held"), (Strings{key_of(slow), key_of(third)}));
  EXPECT_EQ(
      succeed("upload_unsent_recordings_to_qiniu", sweep_args(server, "/up"))["uploadedCount"], 0);
}

// ---- against kestrix-server's upload endpoint

class AgainstKestrixServer : public UploadCommandTest {
 protected:
  // The upload route of the started server.
  std::string endpoint() const { return server_.url("/cloud/upload"); }
  // Reads an object back through the server's media route for the development bucket.
  std::string served(const std::string& key) const {
    return testing::http_get(server_.url("/media/cloud/" + kBucket + "/" + key));
  }

  KestrixServerProcess server_;
};

// A recording saved by the page is keyed by its day folder, minute folder and file name. Prefixes
// are normalised as in the helper, and a null keyPrefix is treated as no prefix. The trailing "//"
// on the endpoint is gone from the reported uploadHost.
TEST_F(AgainstKestrixServer, ASavedRecordingIsKeyedByDayAndMinuteAndServedBack) {
  const std::string bytes = bytes_of_every_value(48044);
  const ordered_json saved = save_recording("20250314090501_k3j9ab", bytes, "read_essay");
  const std::string file = saved["filePath"];
  const fs::path minute = saved["directoryPath"].get<std::string>();
  const std::string below = minute.parent_path().filename().string() + "/" +
                            minute.filename().string() + "/read_essay_20250314090501_k3j9ab.wav";
  // The file lies exactly two folders below the recordings root: day, then minute.
  ASSERT_EQ(minute.parent_path().parent_path(), recordings_root_dir());

  struct Case {
    json prefix;
    std::string key;
  };
  const Case cases[] = {{"kestrix", "kestrix/" + below},
                        {"//kestrix/", "kestrix/" + below},
                        {nullptr, below},
                        {"", below}};
  for (const Case& c : cases) {
    const ordered_json result = succeed(
        "upload_single_file_to_qiniu",
        account({{"filePath", file}, {"uploadHost", endpoint() + "//"}, {"keyPrefix", c.prefix}}));
    EXPECT_EQ(result["localPath"], file);
    EXPECT_EQ(result["remoteKey"], c.key);
    EXPECT_EQ(result["size"], bytes.size());
    EXPECT_TRUE(result["hash"].is_string() && !result["hash"].get<std::string>().empty()) << result;
    EXPECT_EQ(result["uploadHost"], endpoint());
    EXPECT_EQ(served(c.key), bytes) << c.key;
  }

  const Strings lines = upload_log();
  // Each upload logs two lines: start and success.
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  EXPECT_EQ(lines[0], "[INFO] [upload] → 上传文件 " + file + " (48044B) key=kestrix/" + below +
                          " host=" + endpoint());
  EXPECT_EQ(lines[1],
            "[INFO] [upload] ← 上传成功 " + file + " -> key=kestrix/" + below + " 48044B Nms");
  expect_no_secrets_logged();
}

// With no uploadHost in the arguments, the configured host is used. Its trailing slash is dropped
// from the reported host.
TEST_F(AgainstKestrixServer, TheConfiguredEndpointServesWhenThePageNamesNone) {
  host_.shell.mutable_config().services.cloud_upload_host = endpoint() + "/";
  const fs::path outside = home_.path() / "elsewhere" / "outside.wav";
  const fs::path in_root = recordings_root_dir() / "in-root.wav";
  testing::write_file(outside, "outside");
  testing::write_file(in_root, "in the application folder");
  // A file outside the recordings root is keyed by its name alone; a file inside keeps its
  // relative path.
  const std::pair<fs::path, std::string> cases[] = {{outside, "kestrix/outside.wav"},
                                                    {in_root, "kestrix/in-root.wav"}};
  for (const auto& [file, key] : cases) {
    const ordered_json result =
        succeed("upload_single_file_to_qiniu",
                account({{"filePath", file.string()}, {"keyPrefix", "kestrix"}}));
    EXPECT_EQ(result["remoteKey"], key);
    EXPECT_EQ(result["uploadHost"], endpoint());
    EXPECT_EQ(served(key), testing::read_file(file));
  }
}

// Four files are sent: three plain ones and the link to a file, which uploads the linked file's
// bytes under the link's own path. The file behind the folder link is never reached.
TEST_F(AgainstKestrixServer, AFolderOfNestedFilesKeepsItsPathsAndDoesNotFollowFolderLinks) {
  const fs::path minute = recordings_root_dir() / "20250314" / "09-05";
  const std::map<std::string, std::string> files = {
      {"read_essay_1.wav", bytes_of_every_value(5000)},
      {"sub/notes.txt", "plain text"},
      {"sub/deeper/c.bin", std::string("\0\1\2", 3)},
  };
  for (const auto& [name, bytes] : files) testing::write_file(minute / name, bytes);
  // A link to a file counts as that file; a link to a folder is not walked into.
  const fs::path outside = home_.path() / "outside";
  testing::write_file(outside / "linked.wav", "linked file");
  testing::write_file(outside / "folder" / "hidden.wav", "must not be uploaded");
  fs::create_symlink(outside / "linked.wav", minute / "sub" / "link.wav");
  fs::create_symlink(outside / "folder", minute / "folder-link");

  const ordered_json result =
      succeed("upload_recording_folder_to_qiniu", account({{"localDirectory", minute.string()},
                                                           {"uploadHost", endpoint() + "/"},
                                                           {"keyPrefix", "kestrix"}}));
  Strings keys_in_order;
  // The result's keys must come in this order.
  for (const auto& [key, value] : result.items()) keys_in_order.push_back(key);
  EXPECT_EQ(keys_in_order,
            (Strings{"directoryPath", "uploadHost", "uploadedCount", "uploadedFiles"}));
  EXPECT_EQ(result["directoryPath"], minute.string());
  EXPECT_EQ(result["uploadHost"], endpoint());
  EXPECT_EQ(result["uploadedCount"], 4);

  std::map<std::string, std::string> expected = {
      {"kestrix/09-05/read_essay_1.wav", files.at("read_essay_1.wav")},
      {"kestrix/09-05/sub/notes.txt", files.at("sub/notes.txt")},
      {"kestrix/09-05/sub/deeper/c.bin", files.at("sub/deeper/c.bin")},
      {"kestrix/09-05/sub/link.wav", "linked file"},
  };
  std::set<std::string> keys;
  for (const auto& uploaded : result["uploadedFiles"]) {
    const std::string key = uploaded["remoteKey"];
    keys.insert(key);
    ASSERT_TRUE(expected.contains(key)) << key;
    // substr(14) drops "kestrix/09-05/" (8 + 6 characters), leaving the path inside the folder.
    EXPECT_EQ(uploaded["localPath"], (minute / key.substr(14)).string());
    EXPECT_EQ(uploaded["size"], expected[key].size());
    EXPECT_TRUE(uploaded["hash"].is_string());
    EXPECT_EQ(served(key), expected[key]);
  }
  // As many distinct keys as expected files, so no file was sent twice.
  EXPECT_EQ(keys.size(), expected.size());

  const Strings lines = upload_log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[INFO] [upload] → 上传目录 " + minute.string() + " (4 个文件) host=" + endpoint());
  EXPECT_EQ(lines[1], "[INFO] [upload] ← 目录上传完成 4 个文件 Nms");
  expect_no_secrets_logged();
}

// A wrong secret gets a 401 with a JSON error body. The error text and the failure log line carry
// that same body, and the wrong secret itself is never logged.
TEST_F(AgainstKestrixServer, RefusalsReportTheStatusAndTheServicesAnswer) {
  const fs::path file = home_.path() / "answer.wav";
  testing::write_file(file, "RIFF");
  const std::string path = file.string();
  const std::string wrong_secret(40, 'x');
  const std::string error =
      fail("upload_single_file_to_qiniu",
           account({{"filePath", path}, {"secretKey", wrong_secret}, {"uploadHost", endpoint()}}));
  EXPECT_TRUE(error.starts_with("上传到七牛云失败 " + path + ": 401 Unauthorized - {\"error\":"))
      << error;
  // The service's answer is whatever follows " - " in the error text.
  const std::string body = error.substr(error.find(" - ") + 3);
  EXPECT_EQ(upload_log().back(),
            "[ERROR] [upload] ✗ 上传失败 " + path + " status=401 Unauthorized body=" + body);
  EXPECT_EQ(testing::today_log().find(wrong_secret), std::string::npos);

  // A folder for a bucket the service does not have fails on its (only) file.
  const fs::path folder = home_.path() / "folder";
  testing::write_file(folder / "a.wav", "RIFF");
  const std::string folder_error =
      fail("upload_recording_folder_to_qiniu", account({{"localDirectory", folder.string()},
                                                        {"bucket", "no-such-bucket"},
                                                        {"uploadHost", endpoint()}}));
  // A folder upload names the failing file, not the folder.
  EXPECT_TRUE(folder_error.starts_with("上传到七牛云失败 " + (folder / "a.wav").string() +
                                       ": 401 Unauthorized - {\"error\":"))
      << folder_error;
  expect_no_secrets_logged();
}

// Peak resident memory of this process, in bytes; nullopt where the system does not say.
std::optional<std::uint64_t> peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmHWM is the peak resident size in kB, hence the multiplication by 1024.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return std::nullopt;
}

TEST_F(AgainstKestrixServer, LargeFilesAreStreamedFromDiskNotHeldInMemory) {
  const auto before = peak_resident_bytes();
  // Without /proc, as on systems that lack it, the test cannot measure and is skipped.
  if (!before) GTEST_SKIP() << "no peak memory figure on this system";
  // A sparse file: making it costs the test no memory either.
  constexpr std::uintmax_t kSize = 24u << 20;
  const fs::path file = home_.path() / "long.wav";
  std::ofstream(file, std::ios::binary).close();
  // resize_file extends the empty file with zeros, which is why the copy read back must be all
  // zero bytes.
  fs::resize_file(file, kSize);

  const ordered_json result =
      succeed("upload_single_file_to_qiniu",
              account({{"filePath", file.string()}, {"uploadHost", endpoint()}}));
  // VmHWM is a high-water mark, so this difference covers the highest point reached during the
  // whole call.
  const std::uint64_t growth = *peak_resident_bytes() - *before;
  // With 24 MiB sent, the peak may grow by less than 6 MiB.
  EXPECT_LT(growth, kSize / 4) << "the upload held the file in memory";
  EXPECT_EQ(result["size"], kSize);
  EXPECT_EQ(served(result["remoteKey"]), std::string(kSize, '\0'));
}

}  // namespace
}  // namespace kestrix::services
