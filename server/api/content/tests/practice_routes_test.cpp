/*
 * Tests the pronunciation and course endpoints as the signed-in learner. The sound type list leads
 * to sounds, their letter items and one letter's practice detail. The course list leads to paged
 * lessons whose media the same server serves. The course detail test also shows that opening page
 * 1 of a course raises its visit count by one, while a later page leaves the count alone.
 */
#include "content_test_support.hpp"

namespace kestrix::server::content_testing {
namespace {

using PracticeEndpointsTest = ContentServerTest;

TEST_F(PracticeEndpointsTest, EveryEndpointNeedsALogin) {
  for (const char* path :
       {"/practice/typeList", "/test_paper/pronounceList", "/test_paper/pronounceDetail",
        "/practice/practiceCourse", "/practice/PracticeDetail"}) {
    // All five routes must answer 401 without a token, even with an id and a type_id in the body.
    EXPECT_EQ(server_.post(path, {{"id", 1}, {"type_id", 1}})["code"], 401) << path;
  }
}

TEST_F(PracticeEndpointsTest, TypesSoundsAndItemsLeadToPracticeMaterial) {
  // Three sound types come back, and the first is titled 声母. Its id then drives the sound list.
  json types = ok("/practice/typeList");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0]["title"], "声母");

  json sounds = ok("/test_paper/pronounceList", {{"type_id", types[0]["id"]}})["lists"];
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0]["sound"], "双唇音");
  ASSERT_EQ(sounds[0]["items"].size(), 3u);
  EXPECT_EQ(sounds[0]["items"][0]["letter"], "b");
  // No sound name may repeat across the list, so all items of one sound sit under a single entry.
  std::set<std::string> sound_names;
  for (const auto& sound : sounds)
    EXPECT_TRUE(sound_names.insert(sound["sound"]).second) << "each sound once";

  json details =
      ok("/test_paper/pronounceDetail", {{"id", sounds[0]["items"][0]["id"]}})["details"];
  EXPECT_EQ(details["letter"], "b");
  for (const char* key : {"skill_title", "demonstrator", "skill_content"}) {
    EXPECT_FALSE(details[key].get<std::string>().empty()) << key;
  }
  ASSERT_FALSE(details["monosyllable"]["words"].empty());
  // Every single-syllable word in letter b's material must have a pinyin starting with b, so the
  // detail material matches its letter.
  for (const auto& word : details["monosyllable"]["words"]) {
    EXPECT_TRUE(word[0]["pinyin"].get<std::string>().starts_with("b")) << word;
  }
  EXPECT_FALSE(details["polysyllabic"]["words"].empty());
}

TEST_F(PracticeEndpointsTest, PronunciationRefusals) {
  // An unknown type_id and a missing one get different texts, and a non-numeric detail id gives a
  // parameter error rather than not-found.
  EXPECT_EQ(refused("/test_paper/pronounceList", {{"type_id", 999}}), "发音类型不存在");
  EXPECT_EQ(refused("/test_paper/pronounceList", json::object()), "请选择发音类型");
  EXPECT_EQ(refused("/test_paper/pronounceDetail", {{"id", 999}}), "发音内容不存在");
  EXPECT_EQ(refused("/test_paper/pronounceDetail", {{"id", "b"}}), "参数错误: id");
}

TEST_F(PracticeEndpointsTest, CoursesListWithLessonCountsAndMediaAddresses) {
  // An empty type string acts as no filter. It returns three courses, each with an image under
  // this server's /media/, at least one lesson, an isvideo value of 1 or 2, and a numeric
  // update_time.
  json data = ok("/practice/practiceCourse", {{"page", 1}, {"limit", 20}, {"type", ""}});
  ASSERT_EQ(data["lists"].size(), 3u);
  EXPECT_EQ(data["total"], 3);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_.port()) + "/media/";
  for (const auto& course : data["lists"]) {
    EXPECT_TRUE(course["image"].get<std::string>().starts_with(origin)) << course;
    EXPECT_GT(course["totalnum"].get<int>(), 0);
    EXPECT_TRUE(course["isvideo"] == 1 || course["isvideo"] == 2);
    EXPECT_GT(course["update_time"].get<std::int64_t>(), 1'600'000'000);
  }
  // Filtering by type 2 returns exactly the one course of that type.
  json of_type = ok("/practice/practiceCourse", {{"type", 2}})["lists"];
  ASSERT_EQ(of_type.size(), 1u);
  EXPECT_EQ(of_type[0]["type"], 2);
}

TEST_F(PracticeEndpointsTest, CourseDetailPagesItsLessonsAndCountsAVisit) {
  const json course = ok("/practice/practiceCourse")["lists"][0];
  // The visit count is read from the course list first, so page 1 of the detail must show one more
  // than that.
  json first = ok("/practice/PracticeDetail", {{"id", course["id"]}, {"page", 1}, {"limit", 2}});
  EXPECT_EQ(first["details"]["title"], course["title"]);
  EXPECT_EQ(first["details"]["tags"], course["tags"]);
  EXPECT_EQ(first["details"]["visits"], course["visits"].get<int>() + 1);
  const std::size_t total = first["total"];
  ASSERT_EQ(first["lists"].size(), std::min<std::size_t>(2, total));
  const json lesson = first["lists"][0];
  EXPECT_FALSE(lesson["video_time"].get<std::string>().empty());
  const std::string video = lesson["video"];
  // A Range request for the first 100 bytes of a lesson's video must get 206 with partial content.
  auto media =
      server_.request("GET", video.substr(video.find("/media/")), "", {{"Range", "bytes=0-99"}});
  EXPECT_EQ(media.status, 206) << video;

  // Page 2 leaves visits unchanged, and pages 1 and 2 together hold min(4, total) lessons. The
  // course list afterwards shows the raised count.
  json later = ok("/practice/PracticeDetail", {{"id", course["id"]}, {"page", 2}, {"limit", 2}});
  EXPECT_EQ(later["details"]["visits"], first["details"]["visits"])
      << "only opening the course counts";
  EXPECT_EQ(first["lists"].size() + later["lists"].size(), std::min<std::size_t>(4, total));
  EXPECT_EQ(ok("/practice/practiceCourse")["lists"][0]["visits"], first["details"]["visits"]);
}

TEST_F(PracticeEndpointsTest, CourseRefusals) {
  // An unknown id, a missing id, limit 0 and a non-numeric type each get their own refusal text.
  EXPECT_EQ(refused("/practice/PracticeDetail", {{"id", 404}}), "课程不存在或已下架");
  EXPECT_EQ(refused("/practice/PracticeDetail", json::object()), "课程ID不能为空");
  EXPECT_EQ(refused("/practice/PracticeDetail", {{"id", 1}, {"limit", 0}}),
            "参数错误: limit（1 到 100）");
  EXPECT_EQ(refused("/practice/practiceCourse", {{"type", "视频"}}), "参数错误: type");
}

}  // namespace
}  // namespace kestrix::server::content_testing
