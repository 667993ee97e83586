/*
 * Drives a TestServer fitted with a few test-only endpoints through its core HTTP handling. This
 * covers reading fields from JSON bodies and queries, error envelopes, limits on JSON nesting,
 * header size and body size, and UTF-8 checks on queries. It also covers origin checks on
 * state-changing calls, CORS, busy-database answers, media serving with ranges and without
 * following links, UI fallback, and file modes. Login tokens are checked for expiry, revocation,
 * hashed storage and prompt refusal after sessions end. A final test without the server checks
 * that concurrent transactional writers through storage::Database lose no rows.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "api/session_tokens.hpp"
#include "test_server.hpp"

namespace kestrix::server {
namespace {

using testing::TestServer;
using testing::TestServerOptions;
using nlohmann::json;

// The raw request calls below reach these endpoints under the /pcapi prefix.
void test_endpoints(api::ApiRoutes& api) {
  api.post("/test/fields", [](api::ApiCall& call) {
    // The defaults -1 and "-" show up in replies whenever a field is missing or null. The POST
    // route also sets the reply message to "好".
    return api::ApiReply(json{{"page", call.integer_or("page", -1)}, {"name", call.text_or("name", "-")}}, "好");
  });
  api.get("/test/fields", [](api::ApiCall& call) {
    return api::ApiReply(json{{"page", call.integer_or("page", -1)}, {"name", call.text_or("name", "-")}});
  });
  api.post("/test/me", [](api::ApiCall& call) { return api::ApiReply(json{{"id", call.user_id()}}); });
  api.post("/test/refuse", [](api::ApiCall&) -> api::ApiReply { throw api::ApiError("不可以", 7); });
  api.post("/test/crash", [](api::ApiCall&) -> api::ApiReply {
    throw std::runtime_error("secret internal detail");
  });
  api.post("/test/echo", [](api::ApiCall& call) {
    // value returns nullptr for an absent field, and the echo then answers a null JSON value.
    const json* value = call.value("value");
    return api::ApiReply(value != nullptr ? *value : json());
  });
  // The table is created at registration, before any request reaches /test/write.
  api.context().db.lease()->exec("CREATE TABLE IF NOT EXISTS test_writes (id INTEGER PRIMARY KEY)");
  api.post("/test/write", [](api::ApiCall& call) {
    auto db = call.context().db.lease();
    // The insert runs inside a Transaction, so it needs the write lock. The busy-database and
    // origin tests rely on this endpoint changing state.
    storage::Transaction transaction(*db);
    db->prepare("INSERT INTO test_writes DEFAULT VALUES").run();
    transaction.commit();
    return api::ApiReply(json{{"id", db->last_insert_id()}});
  });
  api.post("/test/upload", [](api::ApiCall& call) {
    // Only the raw body length is reported, so body limits can be tested without a valid multipart
    // body.
    return api::ApiReply(json{{"bytes", call.request().body.size()}});
  });
}

// Used only to label failure messages.
std::string testing_origin(const std::map<std::string, std::string>& headers) {
  auto it = headers.find("Origin");
  return it == headers.end() ? "(no origin)" : it->second;
}

class ServerCoreTest : public ::testing::Test {
 protected:
  static TestServerOptions options() {
    TestServerOptions options;
    options.endpoints = test_endpoints;
    // The busy wait is 1500 ms. In the busy-database test, writers are not answered within the
    // first 300 ms and are answered 503 in the end.
    options.database_busy_wait = std::chrono::milliseconds(1500);
    return options;
  }
  TestServer server_{options()};
};

TEST_F(ServerCoreTest, FieldsComeFromTheBodyOrTheQueryAndNumbersMayBeText) {
  struct Case {
    json body;
    json expected_data;
  };
  // Text such as "2" is accepted for an integer field, and the number 5 becomes "5" for a text
  // field. A null field is read as if absent.
  const Case cases[] = {
      {{{"page", 2}, {"name", "晴川"}}, {{"page", 2}, {"name", "晴川"}}},
      {{{"page", "2"}, {"name", 5}}, {{"page", 2}, {"name", "5"}}},
      {{{"page", nullptr}}, {{"page", -1}, {"name", "-"}}},
      {json::object(), {{"page", -1}, {"name", "-"}}},
  };
  for (const auto& c : cases) {
    json reply = server_.post("/test/fields", c.body);
    EXPECT_EQ(reply["code"], 1) << reply;
    EXPECT_EQ(reply["msg"], "好");
    EXPECT_EQ(reply["data"], c.expected_data) << c.body;
  }
  // On GET the same fields come from the query string, and a space and an ampersand in a value
  // come back intact.
  json reply = server_.get("/test/fields", {{"page", "3"}, {"name", "a b&c"}});
  EXPECT_EQ(reply["data"], (json{{"page", 3}, {"name", "a b&c"}}));
}

TEST_F(ServerCoreTest, BadInputGetsAClearEnvelope) {
  struct Case {
    std::string body;
    std::string msg;
  };
  // Wrong field types name the field. Broken JSON and a non-object body get their own messages.
  // All of these are HTTP 200 with code 0.
  const Case cases[] = {
      {R"({"page":"two"})", "参数错误: page"},
      {R"({"page":1.5})", "参数错误: page"},
      {R"({"name":{"x":1}})", "参数错误: name"},
      {R"({"page":)", "请求格式错误：不是有效的 JSON"},
      {R"([1,2])", "请求格式错误：应为 JSON 对象"},
  };
  for (const auto& c : cases) {
    auto result = server_.request("POST", "/pcapi/test/fields", c.body);
    EXPECT_EQ(result.status, 200);
    json reply = result.envelope();
    EXPECT_EQ(reply["code"], 0) << c.body;
    EXPECT_EQ(reply["msg"], c.msg) << c.body;
  }
  // An ApiError's message and code reach the envelope unchanged.
  EXPECT_EQ(server_.post("/test/refuse"), (json{{"code", 7}, {"msg", "不可以"}}));
  auto crash = server_.request("POST", "/pcapi/test/crash", "{}");
  // Any other exception becomes a 500 with a generic message, and the exception's own text is not
  // sent.
  EXPECT_EQ(crash.status, 500);
  EXPECT_EQ(crash.envelope(), (json{{"code", 0}, {"msg", "服务器内部错误"}}));
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(ServerCoreTest, NestingIsBoundedWhereverJsonComesIn) {
  // The body itself counts as the first level.
  auto within =
      server_.request("POST", "/pcapi/test/echo", R"({"value":)" + nested_arrays(63) + "}");
  EXPECT_EQ(within.envelope()["data"], json::parse(nested_arrays(63)));

  for (int depth : {64, 100'000}) {
    auto refused =
        server_.request("POST", "/pcapi/test/echo", R"({"value":)" + nested_arrays(depth) + "}");
    // Even a depth of 100,000 gets the same ordinary 200 refusal, and the next call is still
    // served normally.
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.envelope(), (json{{"code", 0}, {"msg", "请求格式错误：嵌套层级超过 64 层"}}))
        << depth;
  }
  EXPECT_EQ(server_.post("/test/fields", {{"page", 4}})["data"]["page"], 4);
}

TEST_F(ServerCoreTest, QueryFieldsAreHeldToUtf8LikeJsonText) {
  // Percent-decoded query bytes are checked as UTF-8 in both names and values. A valid three-byte
  // sequence decodes to 晴.
  for (const char* target : {"/pcapi/test/fields?name=%FF", "/pcapi/test/fields?%C0%AF=1",
                             "/pcapi/test/fields?name=%ED%A0%80"}) {
    EXPECT_EQ(server_.request("GET", target).envelope(),
              (json{{"code", 0}, {"msg", "请求格式错误：参数不是有效的 UTF-8"}}))
        << target;
  }
  EXPECT_EQ(server_.request("GET", "/pcapi/test/fields?name=%E6%99%B4").envelope()["data"]["name"],
            "晴");
}

TEST_F(ServerCoreTest, PagesOfOtherSitesCannotChangeState) {
  const std::string own = "http://127.0.0.1:" + std::to_string(server_.port());
  struct Case {
    std::string method;
    std::map<std::string, std::string> headers;
    int status;
  };
  const Case cases[] = {
      // A cross-site form or text/plain POST needs no preflight: it must not reach the endpoint.
      {"POST", {{"Origin", "https://evil.example"}, {"Content-Type", "text/plain"}}, 403},
      {"POST", {{"Origin", "null"}}, 403},
      {"POST", {{"Origin", own}}, 200},
      {"POST", {{"Origin", "app://localhost"}}, 200},
      {"POST", {}, 200},  // the desktop host's own requests carry no Origin
      {"GET", {{"Origin", "https://evil.example"}}, 200},
  };
  for (const auto& c : cases) {
    auto result =
        server_.request(c.method, "/pcapi/test/write", c.method == "POST" ? "{}" : "", c.headers);
    if (c.method == "GET") {
      EXPECT_EQ(result.status, 405);
      continue;
    }
    EXPECT_EQ(result.status, c.status) << c.method << " " << testing_origin(c.headers);
    if (c.status == 403) {
      EXPECT_EQ(result.envelope(), (json{{"code", 0}, {"msg", "请求来源不被允许"}}));
    }
  }
  auto db = server_.context().db.lease();
  auto count = db->prepare("SELECT count(*) FROM test_writes");
  ASSERT_TRUE(count.step());
  // Three rows means exactly the three accepted POSTs wrote, and the refused ones never reached
  // the endpoint.
  EXPECT_EQ(count.integer(0), 3);
}

TEST_F(ServerCoreTest, OversizedHeadersAreAnswered431) {
  std::map<std::string, std::string> headers;
  // 20 headers of 4 KiB each add up to 80 KiB of header data.
  for (int i = 0; i < 20; ++i) headers["X-Filler-" + std::to_string(i)] = std::string(4 << 10, 'h');
  auto result = server_.request("GET", "/pcapi/test/fields", "", headers);
  EXPECT_EQ(result.status, 431);
  EXPECT_EQ(result.envelope(), (json{{"code", 0}, {"msg", "请求头过大"}}));
}

TEST_F(ServerCoreTest, ABusyDatabaseStallsNoFilesAndAnswersAClearEnvelope) {
  std::filesystem::create_directories(server_.context().media_dir() / "audio");
  std::ofstream(server_.context().media_dir() / "audio/model.mp3", std::ios::binary)
      << "0123456789";

  // Another process holds the write lock.
  sqlite3* other = nullptr;
  // This is a separate SQLite connection on the server's own database file, outside the server's
  // pool.
  ASSERT_EQ(sqlite3_open((server_.data_dir() / "kestrix.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // More writers than the server has I/O threads, all waiting for the lock.
  std::atomic<int> writers_answered = 0;
  std::vector<std::future<testing::HttpResult>> writers;
  for (int i = 0; i < 4; ++i) {
    writers.push_back(std::async(std::launch::async, [&] {
      auto result = server_.request("POST", "/pcapi/test/write", "{}");
      ++writers_answered;
      return result;
    }));
  }
  // After 300 ms the file request must already be answered while no writer has been answered yet.
  // So serving media does not wait behind writers stuck on the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto file = server_.request("GET", "/media/audio/model.mp3");
  EXPECT_EQ(file.body, "0123456789");
  EXPECT_EQ(writers_answered, 0) << "the file waited for the writers";

  for (auto& writer : writers) {
    auto result = writer.get();
    // Each writer is answered 503 with the busy message, rather than left hanging.
    EXPECT_EQ(result.status, 503);
    EXPECT_EQ(result.envelope(), (json{{"code", 0}, {"msg", "服务器繁忙，请稍后重试"}}));
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the outside transaction rolls back, the same write succeeds.
  EXPECT_EQ(server_.request("POST", "/pcapi/test/write", "{}").status, 200);
}

TEST_F(ServerCoreTest, EveryAnswerForbidsContentSniffing) {
  std::filesystem::create_directories(server_.context().media_dir() / "uploads");
  std::ofstream(server_.context().media_dir() / "uploads/picture.png")
      << "<script>alert(1)</script>";
  // nosniff is checked on a static file, on an API answer, and on a not-found answer.
  for (const char* target : {"/media/uploads/picture.png", "/pcapi/test/fields", "/nothing"}) {
    EXPECT_EQ(server_.request("GET", target).headers["x-content-type-options"], "nosniff")
        << target;
  }
}

TEST_F(ServerCoreTest, LinksInsideMediaAreNotFollowed) {
  const auto media = server_.context().media_dir();
  std::filesystem::create_directories(media / "audio");
  std::filesystem::create_directories(server_.data_dir() / "private");
  std::ofstream(server_.data_dir() / "private/secret.txt") << "secret";
  // Both a link to a file and a link to a folder inside media lead outside it. Each is answered
  // 404 and the secret text never appears.
  std::filesystem::create_symlink(server_.data_dir() / "private/secret.txt",
                                  media / "audio/link.txt");
  std::filesystem::create_directory_symlink(server_.data_dir() / "private", media / "linked");
  for (const char* target : {"/media/audio/link.txt", "/media/linked/secret.txt"}) {
    auto result = server_.request("GET", target);
    EXPECT_EQ(result.status, 404) << target;
    EXPECT_NE(result.body, "secret");
  }
}

TEST(ServerData, TheFolderAndDatabaseAreReadableByTheOwnerOnly) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-data-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  // A folder and database left world-readable by an earlier version are narrowed too.
  const auto data = dir / "data";
  std::filesystem::create_directories(data);
  // The second folder is created in advance with wide modes, while dir / "new" does not exist yet.
  // Both must end up with 0700 for the folder and 0600 for the files.
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  std::ofstream(data / "kestrix.db").close();
  std::filesystem::permissions(data / "kestrix.db", std::filesystem::perms(0644));
  for (const auto& folder : {dir / "new", data}) {
    ServerConfig config;
    config.data_dir = folder;
    ServerContext context(config);
    auto db = context.db.lease();
    // The write makes the database create its -wal file, which must exist for its mode to be
    // checked.
    db->exec("CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1)");
    EXPECT_EQ(mode(folder), 0700u) << folder;
    for (const char* name : {"kestrix.db", "kestrix.db-wal"})
      EXPECT_EQ(mode(folder / name), 0600u) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ServerCoreTest, UnknownPathsAndMethods) {
  // An unknown path gets 404, while a known path with an unregistered method gets 405.
  EXPECT_EQ(server_.request("POST", "/pcapi/nothing/here", "{}").status, 404);
  EXPECT_EQ(server_.request("DELETE", "/pcapi/test/fields").status, 405);
}

TEST_F(ServerCoreTest, BodyLimitsDependOnTheKindOfRequest) {
  // Just over 1 MiB of JSON is refused with 413. Yet a 2 MiB multipart body is accepted, and only
  // 10 MiB plus one byte is refused.
  const std::string big_json = R"({"name":")" + std::string((1 << 20), 'x') + R"("})";
  auto refused = server_.request("POST", "/pcapi/test/fields", big_json);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.envelope()["code"], 0);

  const std::string form(2 << 20, 'y');
  auto accepted = server_.request("POST", "/pcapi/test/upload", form,
                                  {{"Content-Type", "multipart/form-data; boundary=b"}});
  EXPECT_EQ(accepted.envelope()["data"]["bytes"], form.size());
  auto too_big = server_.request("POST", "/pcapi/test/upload", std::string((10 << 20) + 1, 'z'),
                                 {{"Content-Type", "multipart/form-data; boundary=b"}});
  EXPECT_EQ(too_big.status, 413);
}

TEST_F(ServerCoreTest, LoginTokensAreCheckedOnEveryCall) {
  std::string valid, expired, revoked;
  {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000000', 'x')").run();
    const auto user = db->last_insert_id();
    valid = api::issue_token(*db, user, std::chrono::hours(1));
    // A lifetime of zero hours gives a token that is already expired when issued.
    expired = api::issue_token(*db, user, std::chrono::hours(0));
    revoked = api::issue_token(*db, user, std::chrono::hours(1));
    api::revoke_token(*db, revoked);
  }
  // The id is 1 because the user is the first row in a fresh database.
  EXPECT_EQ(server_.post("/test/me", json::object(), valid)["data"]["id"], 1);
  // The same token sent in a "token" header is accepted too.
  auto by_header = server_.request("POST", "/pcapi/test/me", "{}", {{"token", valid}}).envelope();
  EXPECT_EQ(by_header["data"]["id"], 1);
  // Empty, expired, revoked and malformed tokens, and a valid token with one extra character, all
  // get 401 with no data field.
  for (const std::string& token : {std::string(), expired, revoked, std::string("not-a-token"), valid + "0"}) {
    json reply = server_.post("/test/me", json::object(), token);
    EXPECT_EQ(reply["code"], 401) << token;
    EXPECT_FALSE(reply.contains("data"));
  }
  // Tokens are stored hashed only.
  auto db = server_.context().db.lease();
  // Looking up the raw token in token_hash finds no row, so the raw text is not what is stored.
  auto rows = db->prepare("SELECT count(*) FROM session_tokens WHERE token_hash = ?1");
  rows.bind_all(valid);
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 0);
}

// A token's answer is kept between calls; every way of ending sessions must still hold at once for
// the calls that follow it.
TEST_F(ServerCoreTest, EndedSessionsAreRefusedOnTheNextCall) {
  auto& db_pool = server_.context().db;
  std::int64_t user = 0;
  // Every token here belongs to the one user inserted below.
  auto issue = [&] { return api::issue_token(*db_pool.lease(), user, std::chrono::hours(1)); };
  auto signed_in = [&](const std::string& token) {
    return server_.post("/test/me", json::object(), token)["code"] != 401;
  };
  {
    auto db = db_pool.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000000', 'x')").run();
    user = db->last_insert_id();
  }

  const std::string logged_out = issue();
  ASSERT_TRUE(signed_in(logged_out));
  api::revoke_token(*db_pool.lease(), logged_out);
  EXPECT_FALSE(signed_in(logged_out)) << "revoked on its own";

  // A call made while the revoking transaction is open still sees the old state; what it read
  // must not outlive the commit.
  const std::string everywhere = issue();
  ASSERT_TRUE(signed_in(everywhere));
  {
    auto db = db_pool.lease();
    storage::Transaction transaction(*db);
    api::revoke_all_tokens(*db, user);
    // The revoking transaction is still open, so the call sees the old state and the session still
    // works.
    EXPECT_TRUE(signed_in(everywhere)) << "not committed yet";
    transaction.commit();
  }
  EXPECT_FALSE(signed_in(everywhere)) << "revoked in a transaction";

  const std::string kept = issue();
  const std::string other = issue();
  ASSERT_TRUE(signed_in(kept) && signed_in(other));
  // revoke_other_tokens ends every session of the user except the named one.
  api::revoke_other_tokens(*db_pool.lease(), user, kept);
  EXPECT_TRUE(signed_in(kept));
  EXPECT_FALSE(signed_in(other)) << "another session of the learner";

  // Another process (a password reset from the command line) writes the file directly.
  {
    // This connection opens the file directly, outside the server's pool, as another process
    // would.
    storage::Connection outside(db_pool.file());
    outside.exec("UPDATE session_tokens SET revoked = 1");
  }
  // The check is made only after 2.1 s, so a revocation written from outside may take that long to
  // take effect. The calls inside the server above are checked right on the next call.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_FALSE(signed_in(kept)) << "revoked by another process";
}

TEST_F(ServerCoreTest, CorsAnswersOnlyTheConfiguredOrigins) {
  // Each allowed origin gets a 204 preflight with its own origin echoed back and Authorization
  // among the allowed headers. The real call echoes the origin too.
  for (const std::string& origin : std::vector<std::string>{"app://localhost", "http://localhost:5173",
                                   "http://127.0.0.1:" + std::to_string(server_.port())}) {
    auto preflight = server_.request("OPTIONS", "/pcapi/test/fields", "",
                                     {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(preflight.status, 204) << origin;
    EXPECT_EQ(preflight.headers["access-control-allow-origin"], origin);
    EXPECT_NE(preflight.headers["access-control-allow-headers"].find("Authorization"), std::string::npos);
    auto call = server_.request("POST", "/pcapi/test/fields", "{}", {{"Origin", origin}});
    EXPECT_EQ(call.headers["access-control-allow-origin"], origin);
  }
  auto foreign = server_.request("OPTIONS", "/pcapi/test/fields", "", {{"Origin", "https://evil.example"}});
  // A foreign origin's preflight is refused with 403, and neither the preflight nor a POST from it
  // carries an allow-origin header.
  EXPECT_EQ(foreign.status, 403);
  EXPECT_FALSE(foreign.headers.contains("access-control-allow-origin"));
  auto call = server_.request("POST", "/pcapi/test/fields", "{}", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(call.headers.contains("access-control-allow-origin"));
}

TEST_F(ServerCoreTest, MediaIsServedWithByteRanges) {
  std::filesystem::create_directories(server_.context().media_dir() / "audio");
  std::ofstream(server_.context().media_dir() / "audio/model.mp3", std::ios::binary) << "0123456789";
  auto whole = server_.request("GET", "/media/audio/model.mp3");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  EXPECT_EQ(whole.headers["content-type"], "audio/mpeg");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");

  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  };
  const Case cases[] = {
      {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=10-12", 416, "", "bytes */10"},
      {"bytes=5-2", 416, "", "bytes */10"},
      {"items=1-2", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    auto result = server_.request("GET", "/media/audio/model.mp3", "", {{"Range", c.range}});
    EXPECT_EQ(result.status, c.status) << c.range;
    EXPECT_EQ(result.body, c.body) << c.range;
    EXPECT_EQ(result.headers["content-range"], c.content_range) << c.range;
  }
  // Dot-dot segments, plain or percent-encoded, cannot leave the media folder, and a missing file
  // is also 404.
  for (const char* escape : {"/media/../kestrix.db", "/media/%2e%2e/kestrix.db", "/media/audio/../../kestrix.db",
                             "/media/nothing.mp3"}) {
    EXPECT_EQ(server_.request("GET", escape).status, 404) << escape;
  }
}

TEST(ServerUi, HistoryRoutesFallBackToTheApplication) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-ui-XXXXXX").string();
  const std::filesystem::path ui = mkdtemp(pattern.data());
  std::filesystem::create_directories(ui / "assets");
  std::ofstream(ui / "index.html") << "<div id=app></div>";
  std::ofstream(ui / "assets/app.js") << "run()";
  {
    TestServerOptions options;
    options.ui_dir = ui;
    TestServer server(options);
    // A path with no file behind it, such as /practice/single-syllable, is answered with
    // index.html. A real asset is served itself, with a JavaScript content type.
    EXPECT_EQ(server.request("GET", "/").body, "<div id=app></div>");
    EXPECT_EQ(server.request("GET", "/practice/single-syllable").body, "<div id=app></div>");
    auto script = server.request("GET", "/assets/app.js");
    EXPECT_EQ(script.body, "run()");
    EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
  }
  std::filesystem::remove_all(ui);
}

TEST(Database, ConcurrentWritersLoseNothing) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-db-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    storage::Database db(dir / "test.db");
    db.lease()->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, writer INTEGER, value TEXT)");
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
      writers.emplace_back([&db, w] {
        for (int i = 0; i < 100; ++i) {
          auto connection = db.lease();
          storage::Transaction transaction(*connection);
          // The value is bound as a parameter, so its SQL-looking text is stored as is and the
          // table survives.
          connection->prepare("INSERT INTO t (writer, value) VALUES (?1, ?2)").bind_all(w, "x'); DROP TABLE t; --").run();
          transaction.commit();
        }
      });
    }
    for (auto& writer : writers) writer.join();
    auto rows = db.lease();
    auto count = rows->prepare("SELECT count(*), count(DISTINCT value) FROM t");
    ASSERT_TRUE(count.step());
    // 8 writers times 100 transactions gives 800 rows, all with the one identical value.
    EXPECT_EQ(count.integer(0), 800);
    EXPECT_EQ(count.integer(1), 1);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrix::server
