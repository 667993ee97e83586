/*
 * Serves one WebSocket evaluation per connection. The path gives the language and mode, and the
 * query gives the token. Network callbacks post every step onto a strand on the server's
 * evaluation pool, so session state is touched by one thread at a time, in arrival order. The
 * state moves checking, ready, started, finished. Audio is spooled until StopEvaluation. The
 * evaluator then scores it, the answer is kept, the result is sent and the connection closes. A
 * step that throws ends the session with an error message. SpeechService holds the context and the
 * evaluator that every session shares.
 */
#include "api/speech_service/evaluation_session.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <iostream>
#include <vector>

#include "api/local_time.hpp"
#include "api/session_tokens.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "api/speech_service/speech_store.hpp"
#include "api/speech_service/spooled_audio.hpp"

namespace kestrix::server::api::speech {

using nlohmann::json;

// Sessions run only on the server's evaluation threads, which the server lets finish before the
// service goes.
class SpeechService {
 public:
  SpeechService(ServerContext& context, Evaluator evaluator)
      : context(context), evaluator(std::move(evaluator)) {}

  // Held by reference, so the server context must outlive the service.
  ServerContext& context;
  Evaluator evaluator;
};

// The route handler keeps this pointer, so the service lives as long as that handler does.
std::shared_ptr<SpeechService> make_speech_service(ServerContext& context, Evaluator evaluator) {
  return std::make_shared<SpeechService>(context, std::move(evaluator));
}

namespace {

constexpr const char* kNamespace = "SpeechEvaluator";
constexpr const char* kLangType = "zh-cmn-Hans-CN";
// Two bytes per 16-bit sample: 16000 × 2 = 32000 bytes per second, and the queue budget below is
// 256000 bytes.
constexpr std::size_t kBytesPerSecond = kSampleRate * 2;
// Audio received but not yet taken by the session's threads: 8 s, many times what a client
// streaming in real time has in flight.
constexpr std::size_t kQueuedAudioBytes = 8 * kBytesPerSecond;

// The status and text sent in the EvaluationError header before the connection is closed.
struct Refusal {
  const char* status;
  const char* text;
};

constexpr Refusal kBadToken{kStatusBadToken, "令牌无效或已过期"};
constexpr Refusal kBadMessage{"40001", "消息格式错误"};
constexpr Refusal kAudioBeforeStart{"40002", "评测尚未开始，不能发送音频"};
constexpr Refusal kUnknownMode{"40003", "不支持的评测模式"};
constexpr Refusal kMissingRefText{"40004", "朗读评测需要参考文本"};
constexpr Refusal kTooLong{"40005", "录音超过 300 秒"};
constexpr Refusal kUnsupportedAudio{"40006", "不支持的语言或采样率"};
constexpr Refusal kEvaluationFailed{"50001", "评测失败，请重试"};

// "/soe/{langType}/{mode}/v2/ws" → langType and mode; empty when the path has another shape.
std::pair<std::string, std::string> lang_and_mode(const std::string& path) {
  // For example, "/soe/zh-cmn-Hans-CN/chapter/v2/ws" gives middle "zh-cmn-Hans-CN/chapter", split
  // at its only slash. An empty pair is refused as an unknown mode once the token has passed.
  constexpr std::string_view kPrefix = "/soe/", kSuffix = "/v2/ws";
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return {};
  const std::string middle =
      path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  const auto slash = middle.find('/');
  if (slash == std::string::npos || middle.find('/', slash + 1) != std::string::npos) return {};
  return {middle.substr(0, slash), middle.substr(slash + 1)};
}

class EvaluationSession : public http::WebSocketListener,
                          public std::enable_shared_from_this<EvaluationSession> {
 public:
  EvaluationSession(SpeechService& service, std::shared_ptr<http::WebSocketPeer> peer,
                    std::string token, std::string lang, std::string mode)
      : service_(service),
        peer_(std::move(peer)),
        strand_(boost::asio::make_strand(service_.context.evaluations.pool())),
        token_(std::move(token)),
        lang_(std::move(lang)),
        mode_(std::move(mode)) {}

  // Nothing is read from the client until its token has been checked.
  void begin() {
    // Reading is held before the check is posted, so no frame can arrive while the token is
    // unchecked.
    peer_->hold_reading(true);
    post([](EvaluationSession& self) { self.check_token(); });
  }

  void on_text(std::string message) override {
    post([message = std::move(message)](EvaluationSession& self) { self.handle_message(message); });
  }

  // Audio waits for the session's threads within a small budget; beyond it the client is held back
  // until they catch up, so a client cannot make the server queue more than that.
  void on_binary(std::string data) override {
    const std::size_t bytes = data.size();
    // fetch_add returns the earlier count: with 250000 bytes queued, a 10000-byte frame makes
    // 260000 > 256000, and reading is held. The count is atomic because it is raised here on the
    // network thread and lowered on the strand.
    if (queued_bytes_.fetch_add(bytes) + bytes > kQueuedAudioBytes) peer_->hold_reading(true);
    post([data = std::move(data), bytes](EvaluationSession& self) mutable {
      self.handle_audio(std::move(data));
      self.queued_bytes_ -= bytes;
      // Reading is never resumed during the token check, so the hold from begin stays until
      // check_token lifts it.
      if (self.state_ != State::checking && self.queued_bytes_ <= kQueuedAudioBytes) {
        self.peer_->hold_reading(false);
      }
    });
  }

  void on_closed() override {
    // Marking the session finished makes every step still queued behind this one return at once.
    post([](EvaluationSession& self) { self.state_ = State::finished; });
  }

 private:
  enum class State { checking, ready, started, finished };

  // Every step runs on the session's strand, in arrival order, off the network threads.
  template <typename Step>
  void post(Step step) {
    // The captured shared pointer keeps the session alive until each posted step has run, even
    // after the connection has gone.
    boost::asio::post(strand_, [self = shared_from_this(), step = std::move(step)]() mutable {
      try {
        step(*self);
      } catch (const std::exception& error) {
        std::cerr << "speech evaluation: " << error.what() << std::endl;
        // refuse does nothing once the session is finished, so a failure after the result was sent
        // adds no error.
        self->refuse(kEvaluationFailed);
      }
    });
  }

  void check_token() {
    // An empty token is refused without a database read. Otherwise the token's hash must be stored
    // with an expiry no earlier than now.
    const bool valid = !token_.empty() && token_is_valid(*service_.context.db.lease(),
                                                         sha256_hex(token_), now_seconds());
    if (!valid) return refuse(kBadToken);
    if (mode_ != "chapter" && mode_ != "freedom") return refuse(kUnknownMode);
    if (lang_ != kLangType) return refuse(kUnsupportedAudio);
    // The state only moves on from checking: a session already closed stays finished.
    if (state_ == State::checking) state_ = State::ready;
    peer_->hold_reading(false);
  }

  void handle_message(const std::string& text) {
    if (state_ == State::finished) return;
    // With exceptions off, bad JSON yields a discarded value, which fails is_object and is
    // refused.
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("header") || !message["header"].is_object()) {
      return refuse(kBadMessage);
    }
    const std::string name = message["header"].value("name", "");
    const json payload = message.value("payload", json::object());
    // StartEvaluation is accepted only when ready, and StopEvaluation only once started. Any other
    // pair is refused and ends the session, a second StartEvaluation included.
    if (name == "StartEvaluation" && state_ == State::ready) return start(payload);
    if (name == "StopEvaluation" && state_ == State::started) return finish();
    refuse(kBadMessage);
  }

  void start(const json& payload) {
    if (!payload.is_object()) return refuse(kBadMessage);
    // A missing langType counts as the supported one. sampleRate may be left out, but if it is
    // sent it must equal 16000.
    if (payload.value("langType", std::string(kLangType)) != kLangType)
      return refuse(kUnsupportedAudio);
    if (payload.contains("sampleRate") && payload["sampleRate"] != kSampleRate) {
      return refuse(kUnsupportedAudio);
    }
    const json params = payload.value("params", json::object());
    if (!params.is_object()) return refuse(kBadMessage);
    // A mode in params must agree with the mode in the path.
    if (params.contains("mode") && params["mode"] != mode_) return refuse(kUnknownMode);
    input_.free_speech = mode_ == "freedom";
    // A refText that is not a string is ignored, which leaves the reference empty.
    if (params.contains("refText") && params["refText"].is_string())
      input_.ref_text = params["refText"];
    // Reading mode needs a reference with at least one non-blank character: "  \n" is refused.
    if (!input_.free_speech && input_.ref_text.find_first_not_of(" \t\r\n") == std::string::npos) {
      return refuse(kMissingRefText);
    }
    if (payload.contains("scale") && payload["scale"].is_number_integer()) {
      // The scale is clamped: 0 becomes 1 and 250 becomes 100. A non-integer scale leaves the
      // default of 100.
      input_.scale = std::clamp(payload["scale"].get<int>(), 1, 100);
    }
    state_ = State::started;
    send("EvaluationStarted", kStatusOk, "评测已开始", json::object());
  }

  void handle_audio(std::string data) {
    if (state_ == State::finished) return;
    if (state_ != State::started) return refuse(kAudioBeforeStart);
    // The limit is 300 × 32000 = 9600000 bytes. A frame that would cross it is refused whole, not
    // cut.
    if (audio_.size() + data.size() > kLongestAnswerSeconds * kBytesPerSecond)
      return refuse(kTooLong);
    // With 31000 bytes held (0 s), a 2000-byte frame makes 33000 (1 s), so one interim answer with
    // duration 1 is sent. A frame that spans several seconds sends one answer with the latest
    // count.
    const std::size_t before = audio_.size() / kBytesPerSecond;
    audio_.append(data);
    const std::size_t seconds = audio_.size() / kBytesPerSecond;
    // One interim answer per second of audio keeps the client's progress moving.
    if (seconds > before)
      send("EvaluationRealtimeResult", kStatusOk, "", json{{"duration", seconds}});
  }

  void finish() {
    const std::vector<std::int16_t> samples = audio_.take_samples();
    // The span views the local vector, which stays alive through evaluation and keep below.
    input_.samples = samples;
    const auto evaluating = std::chrono::steady_clock::now();
    json result = service_.evaluator(input_);
    // The timing is added to the result only when the server's configuration asks for it.
    if (service_.context.config.report_evaluation_time) {
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - evaluating;
      result["evaluationMs"] = took.count();
    }
    // The address keep_answer returns for the saved recording.
    result["audioUrl"] = keep(samples, result);
    send("EvaluationResult", kStatusOk, "评测完成", result);
    send("EvaluationCompleted", kStatusOk, "", json::object());
    // Set before closing, so the on_closed step and any later frames find the session finished.
    state_ = State::finished;
    peer_->close();
  }

  // Kept before the client hears of it: scores are later taken from this copy.
  std::string keep(const std::vector<std::int16_t>& samples, const json& result) {
    KeptEvaluation kept;
    kept.mode = mode_;
    kept.ref_text = input_.ref_text;
    kept.result_json = result.dump(-1, ' ', false, json::error_handler_t::replace);
    // Ties the kept evaluation to the hash of the speech token that opened this session.
    kept.token_hash = sha256_hex(token_);
    return keep_answer(service_.context, samples, std::move(kept));
  }

  void refuse(const Refusal& refusal) {
    // At most one error is sent per session.
    if (state_ == State::finished) return;
    state_ = State::finished;
    send("EvaluationError", refusal.status, refusal.text, json::object());
    peer_->close();
  }

  void send(const char* name, const char* status, const char* text, const json& payload) {
    json message = {
        {"header",
         {{"namespace", kNamespace}, {"name", name}, {"status", status}, {"statusText", text}}},
        {"payload", payload}};
    // Invalid UTF-8 in the text is replaced rather than making dump throw.
    peer_->send_text(message.dump(-1, ' ', false, json::error_handler_t::replace));
  }

  SpeechService& service_;
  std::shared_ptr<http::WebSocketPeer> peer_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
  std::string token_;
  std::string lang_;
  std::string mode_;
  State state_ = State::checking;
  EvaluationInput input_;
  // Relies on service_ being declared earlier, so that it is set before this initializer reads the
  // configuration.
  SpooledAudio audio_{spool_folder(service_.context.config.data_dir)};
  std::atomic<std::size_t> queued_bytes_{0};
};

}  // namespace

std::shared_ptr<http::WebSocketListener> open_evaluation_session(
    SpeechService& service, const http::Request& request,
    std::shared_ptr<http::WebSocketPeer> peer) {
  auto [lang, mode] = lang_and_mode(request.path);
  // A missing Authorization parameter becomes an empty token, which check_token refuses.
  auto token = request.query.find("Authorization");
  auto session = std::make_shared<EvaluationSession>(
      service, std::move(peer), token != request.query.end() ? token->second : "", std::move(lang),
      std::move(mode));
  // begin is called only after make_shared, because post calls shared_from_this, which needs an
  // owning shared pointer.
  session->begin();
  return session;
}

}  // namespace kestrix::server::api::speech
