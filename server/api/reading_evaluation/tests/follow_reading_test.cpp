/*
 * Exercises the follow-reading and error-book reading routes end to end through the test server.
 * The tests check that model readings are synthesised once and served, and that kept recordings
 * are evaluated against reference text. They also check that addresses other than the learner's
 * own kept answers are refused, that a kept evaluation is reused only for the same reading, and
 * that reading error-book entries masters them and names their ids. Answers are synthesised and
 * registered through the fixture's keep.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "api/learning/error_book.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "media/wav_file.hpp"
#include "reading_evaluation_fixture.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server {
namespace {

class FollowReadingTest : public ReadingEvaluationTest {
 protected:
  // Posts with the fixture's token_, so every call is made as the fixture's learner.
  json follow(const json& body) { return server_.post("/test_paper/followReading", body, token_); }
};

// Counts the characters that carry a confidence_level; the silence check below relies on a silent
// recording leaving every character without one.
int characters_read(const json& words) {
  int read = 0;
  for (const auto& word : words) {
    for (const auto& character : word) read += character.contains("confidence_level") ? 1 : 0;
  }
  return read;
}

TEST_F(FollowReadingTest, WithoutARecordingItAnswersTheModelReadingMadeOnce) {
  // The repeat request below omits segmentation yet gets the same address, so segmentation does
  // not change the model reading.
  json first = follow({{"character", "八坡"}, {"test_type", 1}, {"segmentation", 0}});
  ASSERT_EQ(first["code"], 1) << first;
  const std::string address = first["data"]["standard_audio"];
  const std::string origin = server_.context().config.public_origin;
  // The address must be public_origin followed by /media/model/, so cutting off the origin leaves
  // a path the test server can GET.
  ASSERT_TRUE(address.starts_with(origin + "/media/model/")) << address;
  auto wav = server_.request("GET", address.substr(origin.size()));
  ASSERT_EQ(wav.status, 200);
  auto audio = media::read_wav(wav.body);
  ASSERT_TRUE(audio.has_value());
  // At 16000 samples per second, more than 8000 samples means more than half a second of audio.
  EXPECT_GT(audio->samples.size(), 16000u / 2) << "two syllables take more than half a second";
  EXPECT_EQ(follow({{"character", "八坡"}, {"test_type", 1}})["data"]["standard_audio"], address);
  // With test_type 2, material keeps "八坡" as one word instead of spacing the two characters, which
  // changes the pinyin and therefore the hashed file name.
  EXPECT_NE(follow({{"character", "八坡"}, {"test_type", 2}})["data"]["standard_audio"], address)
      << "one word is read differently from two single syllables";
}

TEST_F(FollowReadingTest, ARecordingIsEvaluatedAgainstTheReferenceText) {
  const std::string ref_text = "你(ni3)好(hao3) 朋(peng2)友(you3)";
  const std::string reading = keep(speech::synthesise("ni3 hao3, peng2 you3"));
  // 32000 zero samples are two silent seconds at 16 kHz.
  const std::string silence = keep(std::vector<std::int16_t>(32000, 0));

  json read = follow({{"character", "你好朋友"},
                      {"test_type", 2},
                      {"ref_text", ref_text},
                      {"mine_audio", reading}});
  ASSERT_EQ(read["code"], 1) << read;
  EXPECT_EQ(read["data"]["mine_audio"], reading);
  EXPECT_TRUE(read["data"]["standard_audio"].get<std::string>().ends_with(".wav"));
  // The ref_text groups four characters into two words, so two words and four characters read are
  // expected.
  ASSERT_EQ(read["data"]["words"].size(), 2u);
  EXPECT_EQ(characters_read(read["data"]["words"]), 4);

  json quiet = follow({{"character", "你好朋友"},
                       {"test_type", 2},
                       {"ref_text", ref_text},
                       {"mine_audio", silence}});
  EXPECT_EQ(characters_read(quiet["data"]["words"]), 0);
  // A 40-point margin on the 0–100 scale keeps a small difference from passing this check.
  EXPECT_GT(read["data"]["overall"].get<double>(), quiet["data"]["overall"].get<double>() + 40);
}

// Only answers the service kept are read, each by the learner who used it first: model readings,
// uploads anyone may make, other learners' answers and files elsewhere are refused.
TEST_F(FollowReadingTest, OnlyTheLearnersOwnKeptAnswersAreRead) {
  const std::string model =
      follow({{"character", "八"}, {"test_type", 1}})["data"]["standard_audio"].get<std::string>();
  std::filesystem::create_directories(server_.context().media_dir() / "cloud/kestrix-dev");
  // A WAV placed straight in the media directory can be served, but the speech service never kept
  // it, so it must be refused.
  media::write_wav(server_.context().media_dir() / "cloud/kestrix-dev/upload.wav",
                   speech::synthesise("ba1"), 16000);
  const std::string theirs = keep(speech::synthesise("ba1"));
  {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000001', 'x')").run();
    const auto other = db->last_insert_id();
    const auto kept = api::speech::kept_evaluation_at(*db, server_.context(), theirs);
    // The kept answer is claimed for a second user first, so the learner's use of it fails the
    // ownership check.
    ASSERT_TRUE(api::speech::claim_evaluation(*db, kept->id, other));
  }
  const std::string kNotKept = "录音无效：只接受评测服务为你评测过的录音";
  struct Case {
    std::string address;
    std::string msg;
  };
  // The first six addresses fail the kept lookup: another host, a non-HTTP scheme, a path outside
  // or unknown in the media directory, a model reading and a plain upload. Only the last is found,
  // and it is refused as owned by someone else.
  const Case cases[] = {
      {"https://elsewhere.example/media/a.wav", kNotKept},
      {"file:///etc/passwd", kNotKept},
      {"/media/../kestrix.db", kNotKept},
      {"/media/soe/nothing.wav", kNotKept},
      {model, kNotKept},
      {"/media/cloud/kestrix-dev/upload.wav", kNotKept},
      {theirs, "录音无效：这段录音属于其他账号"},
  };
  for (const auto& c : cases) {
    json reply = follow({{"character", "八"}, {"test_type", 1}, {"mine_audio", c.address}});
    EXPECT_EQ(reply, (json{{"code", 0}, {"msg", c.msg}})) << c.address;
  }
  // Without the token, the route answers 401.
  EXPECT_EQ(server_.post("/test_paper/followReading", {{"character", "八"}})["code"], 401);
  EXPECT_EQ(follow({{"character", " "}})["msg"], "请提供要朗读的内容");
  std::string too_long;
  // 11000 characters exceed the 2000-character limit that count_han enforces.
  for (int i = 0; i < 11000; ++i) too_long += "天";
  EXPECT_EQ(follow({{"character", too_long}, {"test_type", 3}}),
            (json{{"code", 0}, {"msg", "朗读内容过长：一次最多 2000 个字"}}));
}

// The service's own evaluation of a recording is answered again for the same reading, not made a
// second time; another reading of the same recording is evaluated anew.
TEST_F(FollowReadingTest, TheServicesEvaluationIsReusedForTheSameReading) {
  const std::string ref_text = "你(ni3)好(hao3) 朋(peng2)友(you3) ";
  // The kept text ends with a space, while the request below uses a double space, so reuse depends
  // on same_reading treating such spacing as the same reading.
  const std::string reading = keep(speech::synthesise("ni3 hao3, peng2 you3"), ref_text);
  {
    // Marked so that only the kept copy can answer it.
    auto db = server_.context().db.lease();
    // The update has no WHERE clause, so json_set rewrites overall in every stored evaluation.
    db->prepare("UPDATE speech_evaluations SET result = json_set(result, '$.overall', 12.5)").run();
  }
  json same = follow({{"character", "你好朋友"},
                      {"test_type", 2},
                      {"ref_text", "你(ni3)好(hao3)  朋(peng2)友(you3)"},
                      {"mine_audio", reading}});
  ASSERT_EQ(same["code"], 1) << same;
  EXPECT_EQ(same["data"]["overall"], 12.5);

  json other = follow({{"character", "你好"},
                       {"test_type", 2},
                       {"ref_text", "你(ni3)好(hao3)"},
                       {"mine_audio", reading}});
  ASSERT_EQ(other["code"], 1) << other;
  // A different reference cannot reuse the kept result, so the overall differs and the words
  // follow the new one-word reference.
  EXPECT_NE(other["data"]["overall"], 12.5);
  EXPECT_EQ(other["data"]["words"].size(), 1u);
}

// An entry filed from a wrong reading, read right now, leaves the list; the answer names it.
TEST_F(FollowReadingTest, AReadingOfErrorBookEntriesFilesTheResult) {
  const std::int64_t user_id = user_id_;
  std::int64_t other_id = 0;
  {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000001', 'x')").run();
    other_id = db->last_insert_id();
    auto wrong = [](const char* text, const char* pinyin) {
      return json::array(
          {json::array({json{{"text", text}, {"pinyin", pinyin}, {"confidence_level", 3}}})});
    };
    // Two wrong single characters for this learner and an identical entry for another user, so the
    // test can show the other user's entry is left alone.
    api::record_mistakes(*db, user_id, 1, wrong("大", "dà"), "", "");
    api::record_mistakes(*db, user_id, 1, wrong("去", "qù"), "", "");
    api::record_mistakes(*db, other_id, 1, wrong("大", "dà"), "", "");
  }
  auto ids = [&](std::int64_t user) {
    std::vector<std::int64_t> found;
    auto db = server_.context().db.lease();
    auto rows =
        db->prepare("SELECT id FROM error_book WHERE user_id = ?1 AND mastered = 0 ORDER BY id");
    rows.bind_all(user);
    while (rows.step()) found.push_back(rows.integer(0));
    return found;
  };
  const auto mine = ids(user_id);
  ASSERT_EQ(mine.size(), 2u);
  // word_id takes ids joined by commas.
  const std::string joined = std::to_string(mine[0]) + "," + std::to_string(mine[1]);
  // Both entries are read right, so both should be mastered.
  const std::string reading = keep(speech::synthesise("da4, qu4"));

  json reply =
      server_.post("/test_paper/fallibleReading",
                   {{"word_id", joined}, {"mine_audio", reading}, {"test_type", 1}}, token_);
  ASSERT_EQ(reply["code"], 1) << reply;
  std::vector<std::int64_t> named;
  for (const auto& word : reply["data"]["words"]) {
    for (const auto& character : word) named.push_back(character.value("id", std::int64_t{0}));
  }
  // Each character result carries the id of the entry it matched, in the order the entries were
  // filed.
  EXPECT_EQ(named, mine);
  EXPECT_TRUE(ids(user_id).empty()) << reply;
  EXPECT_EQ(ids(other_id).size(), 1u) << "another learner's entry is untouched";

  struct Case {
    json body;
    std::string msg;
  };
  // Refused in turn: another learner's entry, the wrong category, a malformed id list, an empty
  // list, a missing recording, and an address the service never kept.
  const Case refusals[] = {
      {{{"word_id", std::to_string(ids(other_id)[0])}, {"mine_audio", reading}, {"test_type", 1}},
       "易错记录不存在或已移出"},
      {{{"word_id", joined}, {"mine_audio", reading}, {"test_type", 2}}, "易错记录不存在或已移出"},
      {{{"word_id", "1,x"}, {"mine_audio", reading}, {"test_type", 1}}, "参数错误: word_id"},
      {{{"word_id", ""}, {"mine_audio", reading}, {"test_type", 1}}, "请选择要朗读的易错记录"},
      {{{"word_id", joined}, {"test_type", 1}}, "请填写录音"},
      {{{"word_id", joined}, {"mine_audio", "https://elsewhere.example/a.wav"}, {"test_type", 1}},
       "录音无效：只接受评测服务为你评测过的录音"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(server_.post("/test_paper/fallibleReading", c.body, token_)["msg"], c.msg) << c.body;
  }
}

}  // namespace
}  // namespace kestrix::server
