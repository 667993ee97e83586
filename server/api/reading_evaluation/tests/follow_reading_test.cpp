#include <gtest/gtest.h>

#include <fstream>

#include "api/learning/error_book.hpp"
#include "media/wav_file.hpp"
#include "reading_evaluation_fixture.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server {
namespace {

class FollowReadingTest : public ReadingEvaluationTest {
 protected:
  json follow(const json& body) { return server_.post("/test_paper/followReading", body, token_); }
};

int characters_read(const json& words) {
  int read = 0;
  for (const auto& word : words) {
    for (const auto& character : word) read += character.contains("confidence_level") ? 1 : 0;
  }
  return read;
}

TEST_F(FollowReadingTest, WithoutARecordingItAnswersTheModelReadingMadeOnce) {
  json first = follow({{"character", "八坡"}, {"test_type", 1}, {"segmentation", 0}});
  ASSERT_EQ(first["code"], 1) << first;
  const std::string address = first["data"]["standard_audio"];
  const std::string origin = server_.context().config.public_origin;
  ASSERT_TRUE(address.starts_with(origin + "/media/model/")) << address;
  auto wav = server_.request("GET", address.substr(origin.size()));
  ASSERT_EQ(wav.status, 200);
  auto audio = media::read_wav(wav.body);
  ASSERT_TRUE(audio.has_value());
  EXPECT_GT(audio->samples.size(), 16000u / 2) << "two syllables take more than half a second";
  EXPECT_EQ(follow({{"character", "八坡"}, {"test_type", 1}})["data"]["standard_audio"], address);
  EXPECT_NE(follow({{"character", "八坡"}, {"test_type", 2}})["data"]["standard_audio"], address)
      << "one word is read differently from two single syllables";
}

TEST_F(FollowReadingTest, ARecordingIsEvaluatedAgainstTheReferenceText) {
  const std::string ref_text = "你(ni3)好(hao3) 朋(peng2)友(you3)";
  const std::string reading = store("reading.wav", speech::synthesise("ni3 hao3, peng2 you3"));
  const std::string silence = store("silence.wav", std::vector<std::int16_t>(32000, 0));

  json read = follow({{"character", "你好朋友"}, {"test_type", 2}, {"ref_text", ref_text}, {"mine_audio", reading}});
  ASSERT_EQ(read["code"], 1) << read;
  EXPECT_EQ(read["data"]["mine_audio"], reading);
  EXPECT_TRUE(read["data"]["standard_audio"].get<std::string>().ends_with(".wav"));
  ASSERT_EQ(read["data"]["words"].size(), 2u);
  EXPECT_EQ(characters_read(read["data"]["words"]), 4);

  json quiet = follow({{"character", "你好朋友"}, {"test_type", 2}, {"ref_text", ref_text}, {"mine_audio", silence}});
  EXPECT_EQ(characters_read(quiet["data"]["words"]), 0);
  EXPECT_GT(read["data"]["overall"].get<double>(), quiet["data"]["overall"].get<double>() + 40);
}

TEST_F(FollowReadingTest, OnlyRecordingsOnThisServersMediaPathAreRead) {
  std::filesystem::create_directories(server_.context().media_dir() / "notes");
  std::ofstream(server_.context().media_dir() / "notes/text.wav") << "not a recording";
  const std::string at_44k = store("fast.wav", std::vector<std::int16_t>(44100, 0), 44100);
  struct Case {
    std::string address;
    std::string msg;
  };
  const Case cases[] = {
      {"https://elsewhere.example/media/a.wav", "录音地址无效：只接受本服务器上的录音"},
      {"file:///etc/passwd", "录音地址无效：只接受本服务器上的录音"},
      {"/media/../kestrix.db", "录音不存在"},
      {"/media/nothing.wav", "录音不存在"},
      {"/media/notes/text.wav", "录音格式错误：应为 16 kHz 单声道 16 位 WAV"},
      {at_44k, "录音格式错误：应为 16 kHz 单声道 16 位 WAV"},
  };
  for (const auto& c : cases) {
    json reply = follow({{"character", "八"}, {"test_type", 1}, {"mine_audio", c.address}});
    EXPECT_EQ(reply["code"], 0) << c.address;
    EXPECT_EQ(reply["msg"], c.msg) << c.address;
  }
  EXPECT_EQ(server_.post("/test_paper/followReading", {{"character", "八"}})["code"], 401);
  EXPECT_EQ(follow({{"character", " "}})["msg"], "请提供要朗读的内容");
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
      return json::array({json::array({json{{"text", text}, {"pinyin", pinyin}, {"confidence_level", 3}}})});
    };
    api::record_mistakes(*db, user_id, 1, wrong("大", "dà"), "", "");
    api::record_mistakes(*db, user_id, 1, wrong("去", "qù"), "", "");
    api::record_mistakes(*db, other_id, 1, wrong("大", "dà"), "", "");
  }
  auto ids = [&](std::int64_t user) {
    std::vector<std::int64_t> found;
    auto db = server_.context().db.lease();
    auto rows = db->prepare("SELECT id FROM error_book WHERE user_id = ?1 AND mastered = 0 ORDER BY id");
    rows.bind_all(user);
    while (rows.step()) found.push_back(rows.integer(0));
    return found;
  };
  const auto mine = ids(user_id);
  ASSERT_EQ(mine.size(), 2u);
  const std::string joined = std::to_string(mine[0]) + "," + std::to_string(mine[1]);
  const std::string reading = store("entries.wav", speech::synthesise("da4, qu4"));

  json reply = server_.post("/test_paper/fallibleReading",
                            {{"word_id", joined}, {"mine_audio", reading}, {"test_type", 1}}, token_);
  ASSERT_EQ(reply["code"], 1) << reply;
  std::vector<std::int64_t> named;
  for (const auto& word : reply["data"]["words"]) {
    for (const auto& character : word) named.push_back(character.value("id", std::int64_t{0}));
  }
  EXPECT_EQ(named, mine);
  EXPECT_TRUE(ids(user_id).empty()) << reply;
  EXPECT_EQ(ids(other_id).size(), 1u) << "another learner's entry is untouched";

  struct Case {
    json body;
    std::string msg;
  };
  const Case refusals[] = {
      {{{"word_id", std::to_string(ids(other_id)[0])}, {"mine_audio", reading}, {"test_type", 1}},
       "易错记录不存在或已移出"},
      {{{"word_id", joined}, {"mine_audio", reading}, {"test_type", 2}}, "易错记录不存在或已移出"},
      {{{"word_id", "1,x"}, {"mine_audio", reading}, {"test_type", 1}}, "参数错误: word_id"},
      {{{"word_id", ""}, {"mine_audio", reading}, {"test_type", 1}}, "请选择要朗读的易错记录"},
      {{{"word_id", joined}, {"test_type", 1}}, "请填写录音"},
      {{{"word_id", joined}, {"mine_audio", "https://elsewhere.example/a.wav"}, {"test_type", 1}},
       "录音地址无效：只接受本服务器上的录音"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(server_.post("/test_paper/fallibleReading", c.body, token_)["msg"], c.msg) << c.body;
  }
}

}  // namespace
}  // namespace kestrix::server
