// A server with the records endpoints, learners with login tokens, exam papers and evaluation
// results as the exam submits them.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/records/answer_evaluation.hpp"
#include "api/records/exam_paper.hpp"
#include "api/records/records_routes.hpp"
#include "api/session_tokens.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server::records_testing {

using nlohmann::json;

struct Learner {
  std::int64_t id = 0;
  std::string token;
};

inline testing::TestServerOptions records_options() {
  testing::TestServerOptions options;
  options.endpoints = [](api::ApiRoutes& routes) { api::register_records_routes(routes); };
  return options;
}

inline Learner add_learner(testing::TestServer& server, const std::string& mobile,
                           const std::string& nickname = "", const std::string& avatar = "") {
  auto db = server.context().db.lease();
  db->prepare(
        "INSERT INTO users (mobile, password_hash, nickname, avatar) VALUES (?1, 'x', ?2, ?3)")
      .bind_all(mobile, nickname, avatar)
      .run();
  Learner learner;
  learner.id = db->last_insert_id();
  learner.token = api::issue_token(*db, learner.id, std::chrono::hours(1));
  return learner;
}

// Characters {text, pinyin} for each text; one word per element.
inline json words_of(const std::vector<std::string>& texts) {
  json words = json::array();
  for (const auto& text : texts) {
    json word = json::array();
    // Split UTF-8 text into characters.
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      word.push_back({{"text", text.substr(i, length)}, {"pinyin", "py"}});
      i += length;
    }
    words.push_back(word);
  }
  return words;
}

// A small exam paper: 4 single syllables, 2 two-syllable words, a 6-character essay with
// punctuation in two paragraphs, and two topics.
inline json small_paper_details() {
  return {{"monosyllable",
           {{"id", 11},
            {"words", words_of({"八", "波", "坡", "摸"})},
            {"audio_min_mock", 0},
            {"audio_max_mock", 0}}},
          {"polysyllabic",
           {{"id", 12},
            {"words", words_of({"学习", "工作"})},
            {"audio_min_mock", 0},
            {"audio_max_mock", 0}}},
          {"reading",
           {{"id", 13},
            {"words", words_of({"春天来，", "花开了。"})},
            {"standard_audio", ""},
            {"paper_result", "春天来，花开了。"}}},
          {"proposition",
           {{"id", 14},
            {"words", json::array()},
            {"paper_proposition",
             {{{"id", 1}, {"title", "我的家乡"}, {"special_reminder", ""}},
              {{"id", 2}, {"title", "我喜爱的季节"}, {"special_reminder", ""}}}}}},
          {"monosyllable_title", "一、读单音节字词"}};
}

inline void add_paper(testing::TestServer& server, std::int64_t id, const std::string& title,
                      const json& details = small_paper_details(), int fast = 2) {
  auto db = server.context().db.lease();
  db->prepare("INSERT INTO papers (id, title, fast, details) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(id, title, fast, details.dump())
      .run();
}

// Character results with the given levels (0 = no level), for the characters of `texts`.
inline json results_of(const std::vector<std::string>& texts, const std::vector<int>& levels) {
  json words = words_of(texts);
  std::size_t n = 0;
  for (auto& word : words) {
    for (auto& character : word) {
      const int level = n < levels.size() ? levels[n] : 1;
      if (level != 0) character["confidence_level"] = level;
      ++n;
    }
  }
  return words;
}

inline json reading_payload(const std::vector<std::string>& texts, const std::vector<int>& levels) {
  return {{"words", results_of(texts, levels)}};
}

// An evaluation of free speech: the transcript, its seconds and, optionally, marked characters.
inline json topic_payload(const std::string& transcript, double seconds,
                          const std::vector<int>& levels = {}) {
  json payload = {{"hypothesis", transcript}, {"duration", seconds}};
  if (!levels.empty()) payload["words"] = results_of({transcript}, levels);
  return payload;
}

struct Submission {
  std::int64_t paper_id;
  int test_type;
  json payload;
  int usage_time = 30;
  int complete = 0;
  std::string paper_result = "";
  std::string mine_audio = "";
  int take = 0;  // answers alike in all else are different recordings when their takes differ
};

// `result` kept as the speech service keeps an evaluation of the item (against the item's own
// reference, from `seconds` of recording), answered as the exam submits it: naming the kept
// answer's address. The same result of the same learner, item and take is one recording, so that
// a retried submission names the same answer.
inline json evaluated(testing::TestServer& server, const std::string& token, const Submission& s) {
  auto db = server.context().db.lease();
  const auto paper = api::records::load_paper(*db, s.paper_id);
  const std::string result_json = s.payload.dump();
  api::speech::KeptEvaluation kept;
  kept.recording =
      std::string(api::speech::kAnswerFolder) + "test/" +
      api::sha256_hex(token + "|" + std::to_string(s.paper_id) + "|" + std::to_string(s.test_type) +
                      "|" + std::to_string(s.usage_time) + "|" + std::to_string(s.take) + "|" +
                      result_json)
          .substr(0, 32) +
      ".wav";
  if (!api::speech::find_kept_evaluation(*db, kept.recording)) {
    kept.mode = s.test_type == 4 ? "freedom" : "chapter";
    kept.ref_text = paper ? api::records::item_reference_text(*paper, s.test_type) : "";
    kept.result_json = result_json;
    kept.recording_seconds = s.usage_time;
    kept.token_hash = "test";
    api::speech::keep_evaluation(*db, kept);
  }
  json payload = s.payload;
  payload["audioUrl"] = server.context().config.public_origin + "/media/" + kept.recording;
  return payload;
}

// Posts the submission as it stands: a payload that names no kept answer is sent unchanged.
inline json post_submission(const testing::TestServer& server, const std::string& token,
                            const Submission& s) {
  return server.post("/test_paper/recordSubmit",
                     {{"paper_id", std::to_string(s.paper_id)},
                      {"test_type", s.test_type},
                      {"test_id", std::to_string(10 + s.test_type)},
                      {"fast", "2"},
                      {"usage_time", s.usage_time},
                      {"payload", s.payload},
                      {"mine_audio", s.mine_audio},
                      {"paper_result", s.paper_result},
                      {"challenge", ""},
                      {"complete", s.complete}},
                     token);
}

// The exam's submission of an answer the service evaluated: a result that names no recording yet
// is kept first, as the service keeps every evaluation it sends.
inline json submit(testing::TestServer& server, const std::string& token, Submission s) {
  if (s.payload.is_object() && !s.payload.contains("audioUrl")) {
    s.payload = evaluated(server, token, s);
  }
  return post_submission(server, token, s);
}

inline std::size_t count_characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// A 600-character talk: three minutes at an ordinary pace.
inline std::string long_talk() {
  std::string talk;
  for (int i = 0; i < 60; ++i) talk += "我的家乡在一个小城市";
  return talk;
}

// The long talk, three minutes, every character marked right.
inline json marked_talk() {
  return topic_payload(long_talk(), 180, std::vector<int>(count_characters(long_talk()), 1));
}

// A faultless answer to item `test_type` of the small paper.
inline json right_answer(int test_type) {
  switch (test_type) {
    case 1:
      return reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1});
    case 2:
      return reading_payload({"学习", "工作"}, {1, 1, 1, 1});
    case 3:
      return reading_payload({"春天来花开了"}, {1, 1, 1, 1, 1, 1});
    default:
      return marked_talk();
  }
}

// Submits the four items of the small paper, all read right; returns the last reply.
inline json submit_whole_exam(testing::TestServer& server, const std::string& token,
                              std::int64_t paper_id) {
  for (int type = 1; type <= 3; ++type) submit(server, token, {paper_id, type, right_answer(type)});
  return submit(server, token, {paper_id, 4, right_answer(4), 180, 1, long_talk()});
}

// A record row as a finished (or unfinished) exam leaves it; times in seconds since 1970.
inline std::int64_t add_record(testing::TestServer& server, std::int64_t user_id,
                               std::int64_t paper_id, double total_score, const std::string& level,
                               std::int64_t created_at, std::int64_t completed_at,
                               int complete = 1) {
  auto db = server.context().db.lease();
  db->prepare(
        "INSERT INTO exam_records (user_id, paper_id, fast, complete, total_score, level_title, "
        "created_at, completed_at) VALUES (?1, ?2, 2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(user_id, paper_id, complete, total_score, level, created_at, completed_at)
      .run();
  return db->last_insert_id();
}

}  // namespace kestrix::server::records_testing
