#include <gtest/gtest.h>

#include <fstream>

#include "api/reading_evaluation/reading_evaluation_routes.hpp"
#include "api/session_tokens.hpp"
#include "media/wav_file.hpp"
#include "speech/evaluator.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server {
namespace {

using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

class FollowReadingTest : public ::testing::Test {
 protected:
  FollowReadingTest() {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000000', 'x')").run();
    token_ = api::issue_token(*db, db->last_insert_id(), std::chrono::hours(1));
  }

  static TestServerOptions options() {
    TestServerOptions options;
    options.endpoints = api::register_reading_evaluation_routes;
    return options;
  }

  // A recording on the media path, as the cloud upload leaves it; answers its relative address.
  std::string store(const std::string& name, const std::vector<std::int16_t>& samples, int rate = 16000) {
    const auto file = server_.context().media_dir() / "cloud/kestrix-dev/kestrix" / name;
    std::filesystem::create_directories(file.parent_path());
    media::write_wav(file, samples, rate);
    return "/media/cloud/kestrix-dev/kestrix/" + name;
  }

  json follow(const json& body) { return server_.post("/test_paper/followReading", body, token_); }

  TestServer server_{options()};
  std::string token_;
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

}  // namespace
}  // namespace kestrix::server
