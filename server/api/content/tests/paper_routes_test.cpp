/*
 * Exercises the /test_paper endpoints through a live server as the fixture's learner. It covers
 * the exam and practice lists with their paging, the configuration's media address, exam paper
 * details, and practice reading content cut three ways. Tests find papers through the list
 * endpoint (practice_paper matches by title) and then pass the returned ids to the details and
 * content calls, so they rely on specific seeded titles and counts. joined_text flattens a line of
 * character objects back into its text, which lets the reading tests check that every cut keeps
 * the full essay.
 */
#include <set>

#include "content_test_support.hpp"

namespace kestrix::server::content_testing {
namespace {

class PaperEndpointsTest : public ContentServerTest {
 protected:
  // Searches only the first page of the practice list (fast 5) for the given type. When no title
  // matches it records a failure but still returns an empty object instead of stopping the test.
  json practice_paper(int test_type, const std::string& title) {
    const json lists = ok("/test_paper/lists", {{"fast", 5}, {"test_type", test_type}})["lists"];
    for (const auto& paper : lists) {
      if (paper["title"] == title) return paper;
    }
    ADD_FAILURE() << "no practice paper " << title;
    return json::object();
  }
};

// Concatenates the text fields of a list of character objects in order. For example, [{text: 山},
// {text: 脚}] gives 山脚.
std::string joined_text(const json& characters) {
  std::string text;
  for (const auto& c : characters) text += c["text"].get<std::string>();
  return text;
}

TEST_F(PaperEndpointsTest, EveryEndpointNeedsALogin) {
  for (const char* path : {"/test_paper/lists", "/test_paper/configuration", "/test_paper/details",
                           "/test_paper/getReadingPaperDetails"}) {
    // A missing token and a malformed one must both be turned away with 401.
    EXPECT_EQ(server_.post(path, {{"id", 1}})["code"], 401) << path;
    EXPECT_EQ(server_.post(path, {{"id", 1}}, "not-a-token")["code"], 401) << path;
  }
}

// The exam's random pick draws from this list: the quick demo paper, with its 15-second items,
// opens only where it is named.
TEST_F(PaperEndpointsTest, ExamListHasTheFullPapersAndLeavesTheQuickOneToItsAddress) {
  // fast is sent as the string "2" and classify as an empty string, and both are accepted. The
  // list must hold exactly three papers, each reporting fast 2, none with id 4, and none carrying
  // the details payload.
  json data =
      ok("/test_paper/lists", {{"fast", "2"}, {"page", 1}, {"limit", 50}, {"classify", ""}});
  ASSERT_EQ(data["lists"].size(), 3u) << data;
  EXPECT_EQ(data["total"], 3);
  for (const auto& paper : data["lists"]) {
    EXPECT_EQ(paper["fast"], 2);
    EXPECT_NE(paper["id"], 4) << "the quick paper is drawn";
    EXPECT_FALSE(paper["title"].get<std::string>().empty());
    EXPECT_FALSE(paper.contains("details")) << "the list stays small";
  }
  // Paper 4 is left out of the list but can still be opened directly through details, with its
  // numeric fields sent as strings.
  EXPECT_EQ(ok("/test_paper/details", {{"id", "4"}, {"test_type", "0"}, {"fast", "0"}})["title"],
            "快速体验卷（精简版）");
  // Paging walks the same list without gaps or repeats.
  std::set<int> seen;
  // Two pages of two must cover the three papers with no repeats: two on page 1 and one on page 2.
  for (int page = 1; page <= 2; ++page) {
    const json lists =
        ok("/test_paper/lists", {{"fast", 2}, {"page", page}, {"limit", 2}})["lists"];
    for (const auto& paper : lists) {
      EXPECT_TRUE(seen.insert(paper["id"].get<int>()).second);
    }
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(PaperEndpointsTest, PracticeListFiltersByItemTypeAndCategoryAndSaysWhenEmpty) {
  // Each practice item type from 1 to 6 has papers under fast 5, and every listed paper reports
  // the requested type.
  for (int test_type = 1; test_type <= 6; ++test_type) {
    json data = ok("/test_paper/lists",
                   {{"fast", 5}, {"test_type", test_type}, {"page", 1}, {"limit", 50}});
    ASSERT_FALSE(data["lists"].empty()) << "practice type " << test_type;
    for (const auto& paper : data["lists"]) EXPECT_EQ(paper["test_type"], test_type);
  }
  // Filtering type 3 by classify 31 returns exactly three papers, each tagged with that category.
  json poems = ok("/test_paper/lists", {{"fast", 5}, {"test_type", 3}, {"classify", 31}});
  ASSERT_EQ(poems["lists"].size(), 3u);
  for (const auto& paper : poems["lists"]) EXPECT_EQ(paper["classify_id"], 31);

  // An unknown test_type of 9 is not refused. code stays 1 and lists is empty, and the no-paper
  // message comes in msg, so clients must read msg even on success.
  json reply = server_.post("/test_paper/lists", {{"fast", 5}, {"test_type", 9}}, token_);
  EXPECT_EQ(reply["code"], 1);
  EXPECT_TRUE(reply["data"]["lists"].empty());
  EXPECT_EQ(reply["msg"], "暂无试卷");
}

TEST_F(PaperEndpointsTest, ListRefusesBadPaging) {
  struct Case {
    json body;
    std::string msg;
  };
  // The cases cover page 0 and a non-numeric page, limit outside 1 to 100 (0 and 1000), and a
  // negative test_type. Each has its own refusal text.
  const Case cases[] = {
      {{{"fast", 2}, {"page", 0}}, "参数错误: page"},
      {{{"fast", 2}, {"limit", 0}}, "参数错误: limit（1 到 100）"},
      {{{"fast", 2}, {"limit", 1000}}, "参数错误: limit（1 到 100）"},
      {{{"fast", 2}, {"page", "two"}}, "参数错误: page"},
      {{{"fast", 2}, {"test_type", -1}}, "参数错误: 试卷筛选条件"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("/test_paper/lists", c.body), c.msg) << c.body;
}

TEST_F(PaperEndpointsTest, ConfigurationPointsAtTheServedIntroductionVideo) {
  json data = ok("/test_paper/configuration");
  const std::string video = data["introduction_video"];
  // The video address must be built from the server's own host and port followed by /media/.
  const std::string prefix = "http://127.0.0.1:" + std::to_string(server_.port()) + "/media/";
  ASSERT_TRUE(video.starts_with(prefix)) << video;
  EXPECT_FALSE(data["special_reminder"].get<std::string>().empty());
  // Fetching only the path part of that address from the same server must return a real file
  // larger than 10,000 bytes.
  auto media = server_.request("GET", video.substr(video.find("/media/")));
  EXPECT_EQ(media.status, 200);
  EXPECT_GT(media.body.size(), 10'000u);
}

TEST_F(PaperEndpointsTest, ExamDetailsHaveTheFourSectionsTheExamReads) {
  // Each of paper 1's four sections carries an integer id, a words array and an audio_min_mock of
  // zero. The paper also has 100 single-syllable words, a non-empty essay text, two topics and a
  // title for every section.
  json data = ok("/test_paper/details", {{"id", "1"}, {"test_type", "0"}, {"fast", "0"}});
  const json& details = data["details"];
  for (const char* section : {"monosyllable", "polysyllabic", "reading", "proposition"}) {
    ASSERT_TRUE(details.contains(section)) << section;
    EXPECT_TRUE(details[section]["id"].is_number_integer()) << section;
    EXPECT_TRUE(details[section]["words"].is_array()) << section;
    EXPECT_EQ(details[section]["audio_min_mock"], 0) << "full papers keep the built-in times";
  }
  EXPECT_EQ(details["monosyllable"]["words"].size(), 100u);
  EXPECT_FALSE(details["reading"]["paper_result"].get<std::string>().empty());
  EXPECT_EQ(details["proposition"]["paper_proposition"].size(), 2u);
  for (const char* key :
       {"monosyllable_title", "polysyllabic_title", "reading_title", "proposition_title"}) {
    EXPECT_FALSE(details[key].get<std::string>().empty()) << key;
  }
  EXPECT_EQ(details["monosyllable_audio"], "") << "no model audio yet";

  // The quick paper 4, fetched by id alone, instead sets reading time limits with the maximum
  // above the minimum.
  json quick = ok("/test_paper/details", {{"id", 4}})["details"];
  EXPECT_GT(quick["reading"]["audio_min_mock"].get<int>(), 0);
  EXPECT_GT(quick["reading"]["audio_max_mock"].get<int>(),
            quick["reading"]["audio_min_mock"].get<int>());
}

TEST_F(PaperEndpointsTest, DetailsRefuseUnknownAndNonExamPapers) {
  // An unknown id, the non-exam id 101, no id, a string that is not an integer, and a negative id
  // each get a distinct refusal.
  EXPECT_EQ(refused("/test_paper/details", {{"id", 99999}}), "试卷不存在或已下架");
  EXPECT_EQ(refused("/test_paper/details", {{"id", 101}}), "该试卷不是模拟考试试卷");
  EXPECT_EQ(refused("/test_paper/details", json::object()), "请选择试卷");
  EXPECT_EQ(refused("/test_paper/details", {{"id", "1 OR 1=1"}}), "参数错误: id");
  EXPECT_EQ(refused("/test_paper/details", {{"id", -3}}), "参数错误: id");
}

TEST_F(PaperEndpointsTest, ReadingContentIsCutWholeByParagraphOrBySentence) {
  const json paper = practice_paper(3, "山间的小溪");
  // reading_type 1 returns one group whose content has one line per paragraph, plus an audio key.
  // Type 2 returns one group per paragraph, each holding a single line. Type 3 returns one group
  // per sentence.
  auto content = [&](int reading_type) {
    return ok("/test_paper/getReadingPaperDetails",
              {{"id", paper["id"]}, {"test_type", 3}, {"reading_type", reading_type}})["content"];
  };
  const json whole = content(1);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0]["content"].size(), 3u) << "three paragraphs, each a line";
  EXPECT_TRUE(whole[0].contains("audio"));

  const json paragraphs = content(2);
  ASSERT_EQ(paragraphs.size(), 3u);
  std::string all;
  for (const auto& group : paragraphs) {
    ASSERT_EQ(group["content"].size(), 1u);
    all += joined_text(group["content"][0]);
  }
  std::string from_whole;
  for (const auto& line : whole[0]["content"]) from_whole += joined_text(line);
  // Rebuilding the text from the whole cut and from the paragraph cut must give the same string,
  // so neither cut drops or repeats characters.
  EXPECT_EQ(all, from_whole) << "paragraphs hold the whole text";

  const json sentences = content(3);
  EXPECT_GT(sentences.size(), paragraphs.size());
  std::string rebuilt;
  for (const auto& group : sentences) {
    const std::string sentence = joined_text(group["content"][0]);
    rebuilt += sentence;
    // Each sentence must end on a full stop, exclamation mark, question mark, semicolon or closing
    // quote, so a quote that follows a stop stays with its sentence.
    EXPECT_TRUE(sentence.ends_with("。") || sentence.ends_with("！") || sentence.ends_with("？") ||
                sentence.ends_with("；") || sentence.ends_with("”"))
        << sentence;
  }
  EXPECT_EQ(rebuilt, all) << "sentences lose nothing";
  // The first sentence keeps its inner comma, which shows that commas do not split sentences.
  EXPECT_EQ(joined_text(sentences[0]["content"][0]),
            "山脚下有一条小溪，溪水是从山顶的石缝里流出来的。");
}

// The word paper arrives in more than one group. Every word entry has at least two characters,
// there are thirty entries in all, and the first one is 桌子.
TEST_F(PaperEndpointsTest, WordPapersComeInGroupsOfWords) {
  const json paper = practice_paper(2, "常见轻声词语");
  json content =
      ok("/test_paper/getReadingPaperDetails", {{"id", paper["id"]}, {"test_type", 2}})["content"];
  ASSERT_GT(content.size(), 1u);
  std::size_t words = 0;
  for (const auto& group : content) {
    for (const auto& word : group["content"]) {
      EXPECT_GE(word.size(), 2u);
      ++words;
    }
  }
  EXPECT_EQ(words, 30u);
  EXPECT_EQ(joined_text(content[0]["content"][0]), "桌子");
}

TEST_F(PaperEndpointsTest, ReadingContentRefusals) {
  const json essay = practice_paper(3, "山间的小溪");
  struct Case {
    json body;
    std::string msg;
  };
  // The cases are an unknown id, exam paper 1 (which has no practice content), the essay requested
  // as type 1, a reading_type of 7 outside the three cuts, and a non-numeric reading_type. That
  // last one gets a parameter error rather than the cut message.
  const Case cases[] = {
      {{{"id", 99999}, {"test_type", 3}}, "试卷不存在或已下架"},
      {{{"id", 1}, {"test_type", 3}}, "该试卷没有练习内容"},
      {{{"id", essay["id"]}, {"test_type", 1}}, "试卷与所选题型不一致"},
      {{{"id", essay["id"]}, {"test_type", 3}, {"reading_type", 7}},
       "练习方式不正确，请选择整篇、按段或按句"},
      {{{"id", essay["id"]}, {"test_type", 3}, {"reading_type", "all"}}, "参数错误: reading_type"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("/test_paper/getReadingPaperDetails", c.body), c.msg) << c.body;
}

}  // namespace
}  // namespace kestrix::server::content_testing
