#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <ctime>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "api/local_time.hpp"
#include "api/session_tokens.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "api/speech_service/signal_evaluator.hpp"
#include "api/speech_service/speech_routes.hpp"
#include "api/speech_service/spooled_audio.hpp"
#include "api/speech_service/token_signature.hpp"
#include "speech/evaluator.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

constexpr const char* kAppId = "3f1c2b4a-9d8e-4f7a-b6c5-1a2b3c4d5e6f";
constexpr const char* kSecret = "0123456789abcdef";

// A token for the test application from `server`, signed now.
std::string speech_token(TestServer& server) {
  const std::string stamp = std::to_string(std::time(nullptr));
  const json reply = json::parse(
      server
          .request("POST", std::string("/auth/v2/createToken/") + kAppId,
                   json{{"signature", api::speech::token_request_signature(kAppId, stamp, kSecret)},
                        {"timestamp", std::stoll(stamp)},
                        {"sdk", "h5"}}
                       .dump())
          .body);
  EXPECT_EQ(reply["status"], "00000") << reply;
  return reply["data"]["token"];
}

// What the service handed the evaluator, and a result that shows it was used.
struct RecordingEvaluator {
  std::mutex mutex;
  std::vector<api::speech::EvaluationInput> inputs;
  std::vector<std::vector<std::int16_t>> samples;
  std::latch* hold = nullptr;
  std::atomic<int> held{0};  // evaluations waiting on `hold`

  api::speech::Evaluator function() {
    return [this](const api::speech::EvaluationInput& input) {
      if (hold != nullptr) {
        ++held;
        hold->wait();
      }
      std::lock_guard lock(mutex);
      inputs.push_back(input);
      samples.emplace_back(input.samples.begin(), input.samples.end());
      return json{{"overall", 88}, {"samples", input.samples.size()}};
    };
  }
};

class SpeechServiceTest : public ::testing::Test {
 protected:
  static TestServerOptions options(RecordingEvaluator& evaluator) {
    TestServerOptions options;
    options.configure = [](ServerConfig& config) { config.speech_apps = {{kAppId, kSecret}}; };
    options.endpoints = [&evaluator](api::ApiRoutes& api) {
      api::register_speech_routes(api, evaluator.function());
    };
    return options;
  }

  json request_token(const std::string& app_id, const json& body) {
    return json::parse(server_.request("POST", "/auth/v2/createToken/" + app_id, body.dump()).body);
  }

  std::string token() { return speech_token(server_); }

  RecordingEvaluator evaluator_;
  TestServer server_{options(evaluator_)};
};

// A client of the evaluation socket.
class SocketClient {
 public:
  SocketClient(std::uint16_t port, const std::string& target) : ws_(io_) {
    asio::ip::tcp::resolver resolver(io_);
    beast::get_lowest_layer(ws_).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
  }

  void send(const json& message) {
    ws_.text(true);
    ws_.write(asio::buffer(message.dump()));
  }
  void send_audio(const std::vector<std::int16_t>& samples) {
    ws_.binary(true);
    ws_.write(asio::buffer(samples.data(), samples.size() * 2));
  }
  void send_text(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  void send_bytes(const std::string& bytes) {
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
  }
  // False once the connection is gone.
  bool try_send_bytes(const std::string& bytes) {
    beast::error_code error;
    ws_.binary(true);
    ws_.write(asio::buffer(bytes), error);
    return !error;
  }
  // Ends the connection at once, from any thread: a write in progress fails.
  void close_socket() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  }
  // The next message, or null once the service has closed the connection.
  json next() {
    beast::flat_buffer buffer;
    beast::error_code error;
    ws_.read(buffer, error);
    if (error) return nullptr;
    return json::parse(beast::buffers_to_string(buffer.data()));
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

json command(const std::string& name, const json& payload = json::object()) {
  return {{"header", {{"namespace", "SpeechEvaluator"}, {"name", name}}}, {"payload", payload}};
}

json start(const std::string& mode, const std::string& ref_text) {
  return command("StartEvaluation", {{"langType", "zh-cmn-Hans-CN"},
                                     {"sampleRate", 16000},
                                     {"scale", 100},
                                     {"params", {{"mode", mode}, {"refText", ref_text}}}});
}

std::string socket_path(const std::string& mode, const std::string& token) {
  return "/soe/zh-cmn-Hans-CN/" + mode + "/v2/ws?Authorization=" + token +
         "&sdk=h5&version=2.0.0.13&os=linux&deviceId=";
}

std::vector<std::int16_t> tone(std::size_t count, std::int16_t offset) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(offset + i % 1000);
  return samples;
}

TEST(TokenSignature, IsBase64OfHmacSha1OverAppIdAndTimestamp) {
  // Computed with `openssl dgst -sha1 -hmac 0123456789abcdef -binary | base64`.
  EXPECT_EQ(api::speech::token_request_signature(kAppId, "1700000000", kSecret),
            "gh7PgqT3Y0NiitWKQuyCMxHGdYQ=");
  EXPECT_TRUE(api::speech::signatures_match("gh7PgqT3Y0NiitWKQuyCMxHGdYQ=",
                                            "gh7PgqT3Y0NiitWKQuyCMxHGdYQ="));
  EXPECT_FALSE(
      api::speech::signatures_match("gh7PgqT3Y0NiitWKQuyCMxHGdYQ=", "gh7PgqT3Y0NiitWKQuyCMxHGdYQ"));
}

TEST_F(SpeechServiceTest, TokensNeedTheAppsSignatureAndATimestampWithinFiveMinutes) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  auto signed_at = [](std::int64_t stamp, const char* secret = kSecret) {
    return json{
        {"signature", api::speech::token_request_signature(kAppId, std::to_string(stamp), secret)},
        {"timestamp", stamp},
        {"sdk", "h5"}};
  };
  json granted = request_token(kAppId, signed_at(now));
  ASSERT_EQ(granted["status"], "00000") << granted;
  EXPECT_EQ(granted["data"]["token"].get<std::string>().size(), 64u);
  EXPECT_NEAR(granted["data"]["expireTime"].get<double>(), now + 86400, 5);
  // The same signed request again is granted the same token, however often: no row is added.
  const auto tokens_kept = [&] {
    auto row = server_.context().db.lease()->prepare("SELECT count(*) FROM speech_tokens");
    row.step();
    return row.integer(0);
  };
  const auto kept_before = tokens_kept();
  for (int replay = 0; replay < 20; ++replay) {
    EXPECT_EQ(request_token(kAppId, signed_at(now)), granted);
  }
  EXPECT_EQ(tokens_kept(), kept_before);
  EXPECT_NE(request_token(kAppId, signed_at(now - 1))["data"]["token"], granted["data"]["token"]);
  // The timestamp may come as text, as long as it is the one signed.
  json as_text = signed_at(now - 200);
  as_text["timestamp"] = std::to_string(now - 200);
  EXPECT_EQ(request_token(kAppId, as_text)["status"], "00000");

  struct Case {
    std::string app_id;
    json body;
    std::string status;
  };
  json tampered = signed_at(now);
  tampered["timestamp"] = now + 1;
  const Case cases[] = {
      {kAppId, signed_at(now, "fedcba9876543210"), "11005"},
      {kAppId, tampered, "11005"},
      // Well outside the five minutes: a loaded machine may answer seconds after `now`.
      {kAppId, signed_at(now - 330), "11003"},
      {kAppId, signed_at(now + 330), "11003"},
      {"00000000-0000-0000-0000-000000000000", signed_at(now), "11001"},
      {kAppId, json{{"timestamp", now}}, "11002"},
      {kAppId, json{{"signature", "x"}, {"timestamp", "soon"}}, "11002"},
  };
  for (const auto& c : cases) {
    json reply = request_token(c.app_id, c.body);
    EXPECT_EQ(reply["status"], c.status) << c.body;
    EXPECT_FALSE(reply.contains("data")) << c.body;
    EXPECT_FALSE(reply["message"].get<std::string>().empty());
  }
}

TEST_F(SpeechServiceTest, AnAnswerIsStartedStreamedEvaluatedStoredAndCompleted) {
  const std::string service_token = token();
  SocketClient client(server_.port(), socket_path("chapter", service_token));
  client.send(start("chapter", "好(hao3) 人(ren2)"));
  // The client sends what it queued before the service's acknowledgement right after it.
  std::vector<std::int16_t> sent;
  for (int piece = 0; piece < 9; ++piece) {
    const auto samples = tone(4800, static_cast<std::int16_t>(piece * 7));  // 300 ms each
    client.send_audio(samples);
    sent.insert(sent.end(), samples.begin(), samples.end());
  }
  json started = client.next();
  EXPECT_EQ(started["header"]["name"], "EvaluationStarted");
  EXPECT_EQ(started["header"]["status"], "00000");
  std::vector<json> interim;
  for (int i = 0; i < 2; ++i) interim.push_back(client.next());
  for (const auto& message : interim)
    EXPECT_EQ(message["header"]["name"], "EvaluationRealtimeResult");
  EXPECT_EQ(interim[1]["payload"]["duration"], 2);

  client.send(command("StopEvaluation"));
  json result = client.next();
  ASSERT_EQ(result["header"]["name"], "EvaluationResult") << result;
  EXPECT_EQ(result["payload"]["overall"], 88);
  EXPECT_FALSE(result["payload"].contains("evaluationMs")) << "only when asked for";
  EXPECT_EQ(client.next()["header"]["name"], "EvaluationCompleted");
  EXPECT_EQ(client.next(), nullptr) << "the service closes once completed";

  ASSERT_EQ(evaluator_.inputs.size(), 1u);
  EXPECT_EQ(evaluator_.inputs[0].ref_text, "好(hao3) 人(ren2)");
  EXPECT_FALSE(evaluator_.inputs[0].free_speech);
  EXPECT_EQ(evaluator_.samples[0], sent) << "audio reached the evaluator whole and in order";
  // It waited on the disk, not in memory, and nothing of it is left there.
  const auto spool = api::speech::spool_folder(server_.data_dir());
  EXPECT_TRUE(std::filesystem::exists(spool));
  EXPECT_TRUE(std::filesystem::is_empty(spool));

  // The answer is kept as a WAV on the media path.
  const std::string address = result["payload"]["audioUrl"];
  const std::string prefix = server_.context().config.public_origin + "/media/soe/";
  ASSERT_TRUE(address.starts_with(prefix)) << address;
  auto wav = server_.request("GET", address.substr(server_.context().config.public_origin.size()));
  EXPECT_EQ(wav.status, 200);
  EXPECT_EQ(wav.body.size(), 44 + sent.size() * 2);
  EXPECT_EQ(wav.body.substr(0, 4), "RIFF");

  // And the evaluation beside it, exactly as it was sent: what the answer will be graded from.
  auto db = server_.context().db.lease();
  const auto kept = api::speech::kept_evaluation_at(*db, server_.context(), address);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->mode, "chapter");
  EXPECT_EQ(kept->ref_text, "好(hao3) 人(ren2)");
  json sent_result = result["payload"];
  sent_result.erase("audioUrl");
  EXPECT_EQ(json::parse(kept->result_json), sent_result);
  EXPECT_DOUBLE_EQ(kept->recording_seconds, sent.size() / 16000.0);
  EXPECT_EQ(kept->token_hash, api::sha256_hex(service_token));
  EXPECT_EQ(kept->owner_id, 0) << "no learner has used it yet";
}

TEST_F(SpeechServiceTest, MisuseIsAnsweredWithAnErrorAndTheConnectionCloses) {
  const std::string valid = token();
  {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO speech_tokens (token_hash, app_id, expires_at) VALUES (?1, ?2, ?3)")
        .bind_all(api::sha256_hex("expired-token"), kAppId, api::now_seconds() - 1)
        .run();
  }
  struct Case {
    std::string name;
    std::string path;
    std::function<void(SocketClient&)> act;
    std::string status;
  };
  const std::string too_long(1 << 20, '\0');
  const Case cases[] = {
      {"unknown token", socket_path("chapter", "not-a-token"),
       [](SocketClient& c) { c.send(start("chapter", "好")); }, "11004"},
      {"expired token", socket_path("chapter", "expired-token"),
       [](SocketClient& c) { c.send(start("chapter", "好")); }, "11004"},
      {"audio before start", socket_path("chapter", valid),
       [](SocketClient& c) { c.send_audio(tone(160, 0)); }, "40002"},
      {"not JSON", socket_path("chapter", valid), [](SocketClient& c) { c.send_text("{"); },
       "40001"},
      {"not a message", socket_path("chapter", valid),
       [](SocketClient& c) { c.send(json::array({1})); }, "40001"},
      {"unknown message", socket_path("chapter", valid),
       [](SocketClient& c) { c.send(command("Dance")); }, "40001"},
      {"stop before start", socket_path("chapter", valid),
       [](SocketClient& c) { c.send(command("StopEvaluation")); }, "40001"},
      {"unknown mode", socket_path("sing", valid),
       [](SocketClient& c) { c.send(start("sing", "好")); }, "40003"},
      {"chapter without text", socket_path("chapter", valid),
       [](SocketClient& c) { c.send(start("chapter", " ")); }, "40004"},
      {"over 300 seconds", socket_path("freedom", valid),
       [&too_long](SocketClient& c) {
         c.send(start("freedom", ""));
         for (int i = 0; i < 10; ++i) c.send_bytes(too_long);
       },
       "40005"},
  };
  for (const auto& c : cases) {
    SocketClient client(server_.port(), c.path);
    c.act(client);
    json message = client.next();
    while (message != nullptr && message["header"]["name"] != "EvaluationError")
      message = client.next();
    ASSERT_NE(message, nullptr) << c.name;
    EXPECT_EQ(message["header"]["status"], c.status) << c.name;
    EXPECT_FALSE(message["header"]["statusText"].get<std::string>().empty()) << c.name;
    EXPECT_EQ(client.next(), nullptr) << c.name << ": the connection stays open";
  }
  EXPECT_TRUE(evaluator_.inputs.empty());
}

TEST_F(SpeechServiceTest, AnEvaluationInProgressHoldsUpNoOtherRequest) {
  std::latch hold(1);
  evaluator_.hold = &hold;
  SocketClient client(server_.port(), socket_path("freedom", token()));
  client.send(start("freedom", ""));
  client.send_audio(tone(16000, 0));
  client.send(command("StopEvaluation"));
  EXPECT_EQ(client.next()["header"]["name"], "EvaluationStarted");
  // While the evaluator is busy, tokens are still granted and files still served.
  EXPECT_EQ(token().size(), 64u);
  EXPECT_EQ(server_.request("GET", "/media/nothing").status, 404);
  hold.count_down();
  json message = client.next();
  while (message != nullptr && message["header"]["name"] != "EvaluationResult")
    message = client.next();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message["payload"]["samples"], 16000);
}

// The service's threads are all busy evaluating; meanwhile one client with a valid token and an
// evaluation under way, and one with a forged token, send audio as fast as they can. Neither may
// make the server take more than its small queue: both are held back by the socket, not read into
// memory (before, the server read everything it was sent).
TEST_F(SpeechServiceTest, ClientsSendingFasterThanTheServiceTakesAreHeldBack) {
  SocketClient started(server_.port(), socket_path("freedom", token()));
  started.send(start("freedom", ""));
  ASSERT_EQ(started.next()["header"]["name"], "EvaluationStarted");

  std::latch hold(1);
  evaluator_.hold = &hold;
  const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<SocketClient>> busy;
  for (int i = 0; i < threads; ++i) {
    busy.push_back(std::make_unique<SocketClient>(server_.port(), socket_path("freedom", token())));
    busy.back()->send(start("freedom", ""));
    busy.back()->send_audio(tone(1600, 0));
    busy.back()->send(command("StopEvaluation"));
  }
  while (evaluator_.held < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SocketClient forged(server_.port(), socket_path("freedom", std::string(64, 'f')));

  constexpr std::size_t kPiece = 512 * 1024;
  constexpr std::size_t kAttempted = 256 * 1024 * 1024;
  const std::string piece(kPiece, '');
  struct Flood {
    SocketClient* client;
    std::atomic<std::size_t> sent{0};
  };
  Flood floods[] = {{&started}, {&forged}};
  std::vector<std::thread> senders;
  for (auto& flood : floods) {
    senders.emplace_back([&flood, &piece] {
      while (flood.sent < kAttempted && flood.client->try_send_bytes(piece)) flood.sent += kPiece;
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const auto& flood : floods) {
    // What the two socket buffers hold, with room: far below what was sent at it.
    EXPECT_LT(flood.sent, 64u * 1024 * 1024) << (&flood == &floods[0] ? "started" : "forged");
  }
  hold.count_down();
  // Once the threads are free, the forged token is refused and the over-long answer too (300 s).
  for (auto& flood : floods) flood.client->close_socket();
  for (auto& sender : senders) sender.join();
  for (auto& client : busy) {
    json message = client->next();
    while (message != nullptr && message["header"]["name"] != "EvaluationResult")
      message = client->next();
    EXPECT_NE(message, nullptr) << "the held evaluations finish";
  }
}

// Asked for, the result carries the evaluator's own time: at least what the evaluator took, and
// no more than the client waited for the result.
TEST(SpeechServiceReportingEvaluationTime, TheResultCarriesTheEvaluatorsOwnMilliseconds) {
  constexpr auto kEvaluatorTakes = std::chrono::milliseconds(40);
  TestServerOptions options;
  options.configure = [](ServerConfig& config) {
    config.speech_apps = {{kAppId, kSecret}};
    config.report_evaluation_time = true;
  };
  options.endpoints = [kEvaluatorTakes](api::ApiRoutes& api) {
    api::register_speech_routes(api, [kEvaluatorTakes](const api::speech::EvaluationInput&) {
      std::this_thread::sleep_for(kEvaluatorTakes);
      return json{{"overall", 70}};
    });
  };
  TestServer server(options);
  const std::string token = speech_token(server);

  SocketClient client(server.port(), socket_path("freedom", token));
  client.send(start("freedom", ""));
  client.send_audio(tone(4800, 0));
  ASSERT_EQ(client.next()["header"]["name"], "EvaluationStarted");
  const auto stopped = std::chrono::steady_clock::now();
  client.send(command("StopEvaluation"));
  const json result = client.next();
  const std::chrono::duration<double, std::milli> waited =
      std::chrono::steady_clock::now() - stopped;
  ASSERT_EQ(result["header"]["name"], "EvaluationResult") << result;
  EXPECT_EQ(result["payload"]["overall"], 70);
  ASSERT_TRUE(result["payload"]["evaluationMs"].is_number()) << result;
  const double reported = result["payload"]["evaluationMs"];
  EXPECT_GE(reported, static_cast<double>(kEvaluatorTakes.count()));
  EXPECT_LE(reported, waited.count());
}

// The whole path with the real evaluator: a reading streamed in pieces is measured character by
// character, and silence reads as nothing read.
TEST(SpeechServiceWithTheEvaluator, AReadingStreamedInPiecesIsScoredPerCharacter) {
  TestServerOptions options;
  options.configure = [](ServerConfig& config) { config.speech_apps = {{kAppId, kSecret}}; };
  options.endpoints = [](api::ApiRoutes& api) {
    api::register_speech_routes(api, api::speech::signal_evaluator());
  };
  TestServer server(options);
  const std::string token = speech_token(server);
  auto evaluate = [&](const std::vector<std::int16_t>& answer) {
    SocketClient client(server.port(), socket_path("chapter", token));
    client.send(start("chapter", "你(ni3)好(hao3) 朋(peng2)友(you3)"));
    for (std::size_t at = 0; at < answer.size(); at += 4800) {
      client.send_audio({answer.begin() + at, answer.begin() + std::min(answer.size(), at + 4800)});
    }
    client.send(command("StopEvaluation"));
    json message = client.next();
    while (message != nullptr && message["header"]["name"] != "EvaluationResult")
      message = client.next();
    EXPECT_NE(message, nullptr);
    return message == nullptr ? json::object() : message["payload"];
  };

  const json read = evaluate(::kestrix::server::speech::synthesise("ni3 hao3, peng2 you3"));
  const json silent = evaluate(std::vector<std::int16_t>(32000, 0));
  for (const json* result : {&read, &silent}) {
    ASSERT_EQ((*result)["words"].size(), 2u) << *result;
    std::string texts;
    for (const auto& word : (*result)["words"]) {
      for (const auto& character : word) texts += character["text"].get<std::string>();
    }
    EXPECT_EQ(texts, "你好朋友");
  }
  int read_right = 0;
  for (const auto& word : read["words"]) {
    for (const auto& character : word)
      read_right += character.value("confidence_level", 0) == 1 ? 1 : 0;
  }
  EXPECT_GE(read_right, 3) << read;
  for (const auto& word : silent["words"]) {
    for (const auto& character : word)
      EXPECT_FALSE(character.contains("confidence_level")) << character;
  }
  EXPECT_GT(read["overall"].get<double>(), silent["overall"].get<double>() + 40) << read;
}

}  // namespace
}  // namespace kestrix::server
