#include "services/http_proxy.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "loopback_http_server.hpp"
#include "shell/host_commands.hpp"
#include "test_support.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::services {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using shell::Outcome;
using testing::LoopbackHttpServer;
using Strings = std::vector<std::string>;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// `utf8` in a Chinese legacy encoding, converted by iconv (through GLib).
std::string encode(std::string_view utf8, const char* charset) {
  gsize written = 0;
  GError* raw_error = nullptr;
  const text::GlibChars converted(g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset,
                                            "UTF-8", nullptr, &written, &raw_error));
  if (!converted) throw std::runtime_error(text::GlibError(raw_error)->message);
  return std::string(converted.get(), written);
}

std::string gbk(std::string_view utf8) { return encode(utf8, "GBK"); }

Strings http_log() { return testing::module_log("http"); }

std::string last_http_line() {
  Strings lines = http_log();
  return lines.empty() ? "" : lines.back();
}

void expect_prefix(const std::string& text, const std::string& prefix) {
  EXPECT_TRUE(text.starts_with(prefix)) << "expected to start with:\n  " << prefix << "\ngot:\n  "
                                        << text;
}

// The command as the page reaches it: through the dispatcher onto the worker pool.
class HttpProxyTest : public ::testing::Test {
 protected:
  Outcome call(const json& args) { return start(args).get(); }

  // Dispatches without waiting; the future holds the one answer.
  std::future<Outcome> start(const json& args) { return host_.start("proxy_http_request", args); }

  ordered_json answer(const json& args) {
    Outcome outcome = call(args);
    EXPECT_TRUE(outcome.ok) << outcome.body;
    return outcome.ok ? ordered_json::parse(outcome.body) : ordered_json::object();
  }

  testing::HostCommandHarness host_;
};

TEST_F(HttpProxyTest, MethodsInAnyLetterCaseAreSentUpperCased) {
  LoopbackHttpServer server([](const auto& request, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, request.method + " " + request.body));
  });
  struct Case {
    const char* method;
    json body;
    std::string sent;
  };
  const Case cases[] = {
      {"get", nullptr, "GET"},
      {"Get", nullptr, "GET"},
      {"post", R"({"a":1})", "POST"},
      {"pUT", "x", "PUT"},
      {"patch", nullptr, "PATCH"},
      {"DeLeTe", nullptr, "DELETE"},
      {"delete", "ids=1", "DELETE"},
      {"get", "q", "GET"},
      {"poſt", "ſ", "POST"},  // full Unicode upper-casing turns the long s into S
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string url = server.url("/m/" + std::to_string(i));
    const std::string body = c.body.is_null() ? "" : c.body.get<std::string>();
    ordered_json reply = answer({{"url", url},
                                 {"method", c.method},
                                 {"headers", nullptr},
                                 {"body", c.body},
                                 {"timeoutSecs", nullptr}});
    const std::string expected = c.sent + " " + body;
    EXPECT_EQ(reply["body"], expected) << c.method;
    EXPECT_EQ(reply["status"], 200);
    EXPECT_EQ(reply["ok"], true);
    Strings lines = http_log();
    ASSERT_EQ(lines.size(), 2 * (i + 1));
    EXPECT_EQ(lines[2 * i], "[INFO] [http] → " + c.sent + " " + url);
    EXPECT_EQ(lines[2 * i + 1], "[INFO] [http] ← " + c.sent + " " + url + " status=200 Nms " +
                                    std::to_string(expected.size()) + "B");
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].header_values("content-length"), Strings{}) << "GET without a body";
  EXPECT_EQ(requests[4].header_values("content-length"), Strings{"0"}) << "PATCH without a body";
  EXPECT_EQ(requests[5].header_values("content-length"), Strings{}) << "DELETE without a body";
}

TEST_F(HttpProxyTest, OtherMethodsAreRefusedAfterTheRequestLine) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, ""));
  });
  struct Case {
    std::string method;
    std::string logged;
  };
  const Case cases[] = {
      {"HEAD", "HEAD"}, {"head", "HEAD"}, {"options", "OPTIONS"}, {"straße", "STRASSE"}, {"", ""},
  };
  const std::string url = server.url("/refused");
  for (const Case& c : cases) {
    Outcome outcome = call({{"url", url}, {"method", c.method}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, "不支持的 HTTP 方法: " + c.method);
    EXPECT_EQ(last_http_line(), "[INFO] [http] → " + c.logged + " " + url);
  }
  EXPECT_EQ(http_log().size(), std::size(cases)) << "only the request lines are written";
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpProxyTest, RequestHeadersPassExceptFramingAndAddressing) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, "ok"));
  });
  json headers = {{"Host", "evil.example"},       {"Content-Length", "999"},
                  {"CONNECTION", "close"},        {"connection", "upgrade"},
                  {"X-Token", "abc"},             {"Content-Type", "application/json"},
                  {"X-Empty", ""},                {"Accept", "application/json"}};
  // Larger than the size from which curl would otherwise ask "Expect: 100-continue".
  const std::string big_body(2 * 1024 * 1024, 'x');
  answer({{"url", server.url("/h")}, {"method", "POST"}, {"headers", headers}, {"body", big_body}});
  answer({{"url", server.url("/plain")}, {"method", "PUT"}, {"body", "{}"}});

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.header_values("host"), Strings{"127.0.0.1:" + std::to_string(server.port())});
  EXPECT_EQ(sent.header_values("content-length"), Strings{std::to_string(big_body.size())});
  EXPECT_EQ(sent.header_values("connection"), Strings{});
  EXPECT_EQ(sent.header_values("x-token"), Strings{"abc"});
  EXPECT_EQ(sent.header_values("content-type"), Strings{"application/json"});
  EXPECT_EQ(sent.header_values("x-empty"), Strings{""});
  EXPECT_EQ(sent.header_values("accept"), Strings{"application/json"});
  EXPECT_EQ(sent.header_values("expect"), Strings{});
  EXPECT_EQ(sent.body.size(), big_body.size());

  // Without headers from the page no content type is made up for the body.
  const auto& plain = requests[1];
  EXPECT_EQ(plain.method, "PUT");
  EXPECT_EQ(plain.body, "{}");
  EXPECT_EQ(plain.header_values("content-type"), Strings{});
  EXPECT_EQ(plain.header_values("expect"), Strings{});
}

TEST_F(HttpProxyTest, HeadersThatHttpCannotCarryFailTheSend) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, ""));
  });
  struct Case {
    std::string name;
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"X Bad", "v", R"(invalid HTTP header name "X Bad")"},
      {"Bad:Name", "v", R"(invalid HTTP header name "Bad:Name")"},
      {"", "v", R"(invalid HTTP header name "")"},
      {"X-Inject", "a\r\nX-Evil: 1", R"(invalid HTTP header value for "X-Inject")"},
      {"X-Nul", std::string("a\0b", 3), R"(invalid HTTP header value for "X-Nul")"},
  };
  const std::string url = server.url("/never");
  for (const Case& c : cases) {
    Outcome outcome = call({{"url", url}, {"method", "get"}, {"headers", {{c.name, c.value}}}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, "请求失败: " + c.error);
    EXPECT_EQ(last_http_line(), "[ERROR] [http] ✗ GET " + url + " 发送失败 Nms err=" + c.error);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpProxyTest, UndecodableArgumentsAreRejectedBeforeAnyLogLine) {
  const std::string prefix = "invalid args `";
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"method", "GET"}},
       "url` for command `proxy_http_request`: command proxy_http_request missing required key url"},
      {{{"url", "http://127.0.0.1/"}},
       "method` for command `proxy_http_request`: command proxy_http_request missing required key "
       "method"},
      {{{"url", "http://127.0.0.1/"}, {"method", "GET"}, {"headers", json::array({"a"})}},
       "headers` for command `proxy_http_request`: invalid type: sequence, expected a map"},
      {{{"url", "http://127.0.0.1/"}, {"method", "GET"}, {"headers", {{"X-A", 1}}}},
       "headers` for command `proxy_http_request`: invalid type: integer `1`, expected a string"},
      {{{"url", "http://127.0.0.1/"}, {"method", "GET"}, {"body", json::object()}},
       "body` for command `proxy_http_request`: invalid type: map, expected a string"},
      {{{"url", "http://127.0.0.1/"}, {"method", "GET"}, {"timeoutSecs", -1}},
       "timeoutSecs` for command `proxy_http_request`: invalid value: integer `-1`, expected u32"},
      {{{"url", "http://127.0.0.1/"}, {"method", "GET"}, {"timeoutSecs", 1.5}},
       "timeoutSecs` for command `proxy_http_request`: invalid type: floating point `1.5`, "
       "expected u32"},
  };
  for (const Case& c : cases) {
    Outcome outcome = call(c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, prefix + c.error);
  }
  EXPECT_EQ(http_log(), Strings{});
}

TEST_F(HttpProxyTest, AnswerHeadersAreLowerCasedVisibleAsciiAndLastWins) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200,
                                               {"X-Multi: one", "x-MULTI: two", "X-Upper: Value",
                                                "X-Utf8: caf\xC3\xA9", "X-Tab: a\tb",
                                                "X-Del: a\x7F" "b", "Content-Type: text/plain"},
                                               "ok"));
  });
  Outcome outcome = call({{"url", server.url("/")}, {"method", "GET"}});
  ASSERT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(outcome.body,
            R"({"body":"ok","headers":{"content-length":"2","content-type":"text/plain",)"
            R"("x-del":"","x-multi":"two","x-tab":"a\tb","x-upper":"Value","x-utf8":""},)"
            R"("ok":true,"status":200})");
}

TEST_F(HttpProxyTest, InformationalAnswersAndTrailersAreNotAnswerHeaders) {
  LoopbackHttpServer server([](const auto&, auto& connection) {
    connection.send(
        "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Final: 1\r\n\r\n"
        "4\r\ndone\r\n0\r\nX-Sum: 9\r\n\r\n");
  });
  ordered_json reply = answer({{"url", server.url("/")}, {"method", "GET"}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["body"], "done");
  EXPECT_EQ(reply["headers"].dump(), R"({"transfer-encoding":"chunked","x-final":"1"})");
}

TEST_F(HttpProxyTest, RedirectsAreFollowedOnlyToHttp) {
  LoopbackHttpServer server([](const auto& request, auto& connection) {
    if (request.target == "/start") {
      connection.send(LoopbackHttpServer::answer(302, {"Location: /final", "X-Hop: 1"}, "moved"));
    } else if (request.target == "/to-file") {
      connection.send(LoopbackHttpServer::answer(302, {"Location: file:///etc/hostname"}, ""));
    } else {
      connection.send(LoopbackHttpServer::answer(200, {"X-End: 1"}, "done"));
    }
  });
  const std::string start = server.url("/start");
  ordered_json reply = answer({{"url", start}, {"method", "GET"}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["body"], "done");
  EXPECT_EQ(reply["headers"].dump(), R"({"content-length":"4","x-end":"1"})");
  EXPECT_EQ(last_http_line(), "[INFO] [http] ← GET " + start + " status=200 Nms 4B");

  const std::string to_file = server.url("/to-file");
  Outcome outcome = call({{"url", to_file}, {"method", "GET"}});
  EXPECT_FALSE(outcome.ok);
  expect_prefix(outcome.body, "请求失败: Unsupported protocol");
  expect_prefix(last_http_line(),
                "[ERROR] [http] ✗ GET " + to_file + " 发送失败 Nms err=Unsupported protocol");
}

TEST_F(HttpProxyTest, BodyIsDecodedByTheDeclaredCharset) {
  struct Case {
    std::string content_type;  // "" sends no Content-Type
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"text/plain; charset=GBK", gbk("晴川口语台 ok"), "晴川口语台 ok"},
      {"text/html; Charset=\"gb2312\"", gbk("口语"), "口语"},
      {"application/json", R"({"名":"晴川"})", R"({"名":"晴川"})"},
      {"", "a\xFF" "b", "a" + kReplacement + "b"},
      {"text/plain; charset=gbk", gbk("晴") + "\x81", "晴" + kReplacement},
      // A four-byte sequence cut off by the end of the body is one undecodable unit.
      {"text/plain; charset=gbk", gbk("晴") + "\x81\x30", "晴" + kReplacement},
      // Servers that declare GBK often send GB18030's four-byte characters too.
      {"text/plain; charset=gbk", encode("𠀀晴", "GB18030"), "𠀀晴"},
      {"text/plain; charset=gbk", "\x81 x", kReplacement + " x"},
      {"text/plain; charset=x-no-such-set", "晴川", "晴川"},
      {"text/plain; charset=gbk", "\xEF\xBB\xBF晴川", "晴川"},  // a byte-order mark wins
      {"text/plain; charset=ISO-8859-1", "caf\xE9", "café"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server([&c](const auto&, auto& connection) {
      Strings head;
      if (!c.content_type.empty()) head.push_back("Content-Type: " + c.content_type);
      connection.send(LoopbackHttpServer::answer(200, head, c.bytes));
    });
    const std::string url = server.url("/text");
    ordered_json reply = answer({{"url", url}, {"method", "GET"}});
    EXPECT_EQ(reply["body"], c.text) << c.content_type;
    EXPECT_EQ(last_http_line(), "[INFO] [http] ← GET " + url + " status=200 Nms " +
                                    std::to_string(c.text.size()) + "B");
  }
}

TEST_F(HttpProxyTest, StatusDecidesOkAndTheLogLevel) {
  LoopbackHttpServer server([](const auto& request, auto& connection) {
    const int status = std::stoi(request.target.substr(1));
    connection.send(LoopbackHttpServer::answer(status, {}, R"({"code":)" + request.target.substr(1) + "}"));
  });
  struct Case {
    int status;
    bool ok;
    std::string level;
  };
  const Case cases[] = {
      {200, true, "INFO"},   {201, true, "INFO"},   {299, true, "INFO"},  {302, false, "INFO"},
      {399, false, "INFO"},  {400, false, "WARN"},  {401, false, "WARN"}, {404, false, "WARN"},
      {500, false, "WARN"},
  };
  for (const Case& c : cases) {
    const std::string code = std::to_string(c.status);
    const std::string url = server.url("/" + code);
    ordered_json reply = answer({{"url", url}, {"method", "GET"}});
    EXPECT_EQ(reply["status"], c.status);
    EXPECT_EQ(reply["ok"], c.ok) << c.status;
    EXPECT_EQ(reply["body"], R"({"code":)" + code + "}");
    EXPECT_EQ(last_http_line(), "[" + c.level + "] [http] ← GET " + url + " status=" + code +
                                    " Nms 12B");
  }
}

TEST_F(HttpProxyTest, EmptyBodyIsAnsweredAsEmptyText) {
  for (const std::string& raw : {LoopbackHttpServer::answer(200, {}, ""),
                                std::string("HTTP/1.1 204 No Content\r\n\r\n")}) {
    LoopbackHttpServer server([&raw](const auto&, auto& connection) { connection.send(raw); });
    const std::string url = server.url("/empty");
    ordered_json reply = answer({{"url", url}, {"method", "DELETE"}});
    EXPECT_EQ(reply["body"], "");
    EXPECT_EQ(reply["ok"], true);
    expect_prefix(last_http_line(), "[INFO] [http] ← DELETE " + url + " status=");
    EXPECT_TRUE(last_http_line().ends_with(" Nms 0B")) << last_http_line();
  }
}

TEST_F(HttpProxyTest, TimeOutCoversTheWholeExchange) {
  struct Case {
    std::string path;
    json timeout_secs;
    std::string error;  // "" when the answer arrives in time
    std::string log;
  };
  const Case cases[] = {
      {"/slow-head", 1, "请求失败: Timeout was reached", "发送失败 Nms err=Timeout was reached"},
      // Zero is the shortest limit, not "no limit".
      {"/slow-head", 0, "请求失败: Timeout was reached", "发送失败 Nms err=Timeout was reached"},
      {"/slow-body", 1, "读取响应失败: Timeout was reached",
       "读取响应失败 status=200 err=Timeout was reached"},
      {"/late", 5, "", ""},
      {"/late", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    // A server per case: its destructor ends a handler still waiting for a client that gave up.
    LoopbackHttpServer server([](const auto& request, auto& connection) {
      if (request.target == "/slow-head") {
        connection.pause(std::chrono::seconds(4));
        connection.send(LoopbackHttpServer::answer(200, {}, "too late"));
      } else if (request.target == "/slow-body") {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd");
        connection.pause(std::chrono::seconds(4));
        connection.send("efghij");
      } else {
        connection.pause(std::chrono::milliseconds(1500));
        connection.send(LoopbackHttpServer::answer(200, {}, "late"));
      }
    });
    const std::string url = server.url(c.path);
    Outcome outcome = call({{"url", url}, {"method", "GET"}, {"timeoutSecs", c.timeout_secs}});
    if (c.error.empty()) {
      EXPECT_TRUE(outcome.ok) << c.path << " " << c.timeout_secs << ": " << outcome.body;
      EXPECT_EQ(ordered_json::parse(outcome.body)["body"], "late");
      continue;
    }
    EXPECT_FALSE(outcome.ok);
    expect_prefix(outcome.body, c.error);
    expect_prefix(last_http_line(), "[ERROR] [http] ✗ GET " + url + " " + c.log);
  }
}

TEST_F(HttpProxyTest, AddressesThatCannotBeReachedFailTheSend) {
  struct Case {
    std::string url;
    std::string error;
  };
  const std::string closed = std::to_string(testing::closed_loopback_port());
  const Case cases[] = {
      {"http://127.0.0.1:" + closed + "/x", "Couldn't connect to server"},
      {"file:///etc/hostname", "Unsupported protocol"},
      {"ftp://127.0.0.1:" + closed + "/", "Unsupported protocol"},
      {"http://", "URL using bad/illegal format or missing URL"},
      {"", "URL using bad/illegal format or missing URL"},
  };
  for (const Case& c : cases) {
    Outcome outcome = call({{"url", c.url}, {"method", "get"}, {"timeoutSecs", 5}});
    EXPECT_FALSE(outcome.ok) << c.url;
    expect_prefix(outcome.body, "请求失败: " + c.error);
    Strings lines = http_log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[INFO] [http] → GET " + c.url);
    expect_prefix(lines.back(), "[ERROR] [http] ✗ GET " + c.url + " 发送失败 Nms err=" + c.error);
  }
}

// Holds a server's answers back until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(HttpProxyTest, SlowCallsDoNotHoldUpOtherCalls) {
  Gate gate;
  LoopbackHttpServer server([&gate](const auto& request, auto& connection) {
    if (request.target == "/slow") gate.wait();
    connection.send(LoopbackHttpServer::answer(200, {}, request.target));
  });
  // Opened before the server ends, also when an assertion below fails.
  std::unique_ptr<Gate, void (*)(Gate*)> opened_at_exit(&gate, [](Gate* g) { g->open(); });

  std::vector<std::future<Outcome>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(start({{"url", server.url("/slow")}, {"method", "GET"}, {"timeoutSecs", 120}}));
  }
  ASSERT_TRUE(server.await_requests("/slow", slow.size())) << "every slow call is in flight at once";

  auto fast = start({{"url", server.url("/fast")}, {"method", "GET"}});
  ASSERT_EQ(fast.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the fast call waits behind the slow ones";
  EXPECT_EQ(ordered_json::parse(fast.get().body)["body"], "/fast");
  for (auto& call : slow) {
    EXPECT_NE(call.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "still blocked";
  }

  gate.open();
  for (auto& call : slow) EXPECT_EQ(ordered_json::parse(call.get().body)["body"], "/slow");
}

TEST_F(HttpProxyTest, ShutdownCancelsCallsInFlight) {
  Gate gate;
  LoopbackHttpServer server([&gate](const auto&, auto& connection) {
    gate.wait();
    connection.send(LoopbackHttpServer::answer(200, {}, "too late"));
  });
  std::unique_ptr<Gate, void (*)(Gate*)> opened_at_exit(&gate, [](Gate* g) { g->open(); });
  const std::string url = server.url("/held");
  auto held = start({{"url", url}, {"method", "GET"}, {"timeoutSecs", 600}});
  ASSERT_TRUE(server.await_requests("/held", 1));

  EXPECT_TRUE(host_.pool.shutdown(std::chrono::milliseconds(0), std::chrono::seconds(60)))
      << "the call ends when asked to";
  ASSERT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const Outcome outcome = held.get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body, "请求已取消");
  EXPECT_EQ(last_http_line(), "[WARN] [http] ✗ GET " + url + " 已取消 Nms");
}

TEST_F(HttpProxyTest, AnswersAboveTheCapAreAbortedNotBuffered) {
  struct Case {
    std::string path;
    std::string head;  // the rest of the answer streams after it
  };
  const std::size_t too_big = kMaxProxyAnswerBytes + 1;
  const Case cases[] = {
      {"/declared", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(too_big) + "\r\n\r\n"},
      {"/undeclared", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server([&c, too_big](const auto&, auto& connection) {
      connection.send(c.head);
      const std::string chunk(1 << 20, 'x');
      for (std::size_t sent = 0; sent < too_big; sent += chunk.size()) {
        connection.send(std::string_view(chunk).substr(0, std::min(chunk.size(), too_big - sent)));
      }
    });
    const std::string url = server.url(c.path);
    const Outcome outcome = call({{"url", url}, {"method", "GET"}});
    ASSERT_FALSE(outcome.ok) << c.path << ": an answer of " << outcome.body.size() << " bytes";
    EXPECT_EQ(outcome.body, "读取响应失败: 响应内容超过 64 MiB，已中止");
    EXPECT_EQ(last_http_line(),
              "[ERROR] [http] ✗ GET " + url + " 读取响应失败 status=200 err=响应内容超过 64 MiB，已中止");
  }
}

TEST_F(HttpProxyTest, LoggedAddressesHideCredentials) {
  LoopbackHttpServer server([](const auto& request, auto& connection) {
    connection.send(LoopbackHttpServer::answer(200, {}, request.target));
  });
  const std::string port = std::to_string(server.port());
  const std::string url = "http://13800138000:hunter2@127.0.0.1:" + port + "/login?mobile=1&pwd=hunter2&ticket=T1";
  const std::string logged = "http://***@127.0.0.1:" + port + "/login?mobile=1&pwd=***&ticket=***";
  // The server still gets the whole address.
  EXPECT_EQ(answer({{"url", url}, {"method", "GET"}})["body"], "/login?mobile=1&pwd=hunter2&ticket=T1");
  EXPECT_EQ(call({{"url", url}, {"method", "TRACE"}}).body, "不支持的 HTTP 方法: TRACE");
  EXPECT_EQ(call({{"url", url}, {"method", "GET"}, {"headers", {{"X Bad", "v"}}}}).ok, false);
  const Strings lines = http_log();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[INFO] [http] → GET " + logged);
  EXPECT_EQ(lines[1], "[INFO] [http] ← GET " + logged + " status=200 Nms 37B");
  EXPECT_EQ(lines[2], "[INFO] [http] → TRACE " + logged);
  expect_prefix(lines[4], "[ERROR] [http] ✗ GET " + logged + " 发送失败");
  EXPECT_EQ(testing::today_log().find("hunter2"), std::string::npos);
  EXPECT_EQ(testing::today_log().find("13800138000"), std::string::npos);
}

}  // namespace
}  // namespace kestrix::services
