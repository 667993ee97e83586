/*
 * Tests the daily training set. paper_words is checked on extracting words from an exam paper's
 * two reading sections. build_training_set is checked on putting mistakes before paper material,
 * sorting mistakes, skipping repeated texts and capping each kind at 50. It is also checked on
 * giving the same order for the same seed and a different one for another seed.
 */
#include "api/learning/training_set.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::learning {
namespace {

// Gives each character the pinyin "p" followed by its text, so a test can see that pinyin was
// carried through.
std::vector<json> word(std::initializer_list<const char*> texts) {
  std::vector<json> out;
  for (const char* text : texts)
    out.push_back({{"text", text}, {"pinyin", std::string("p") + text}});
  return out;
}

std::vector<std::string> texts(const std::vector<TrainingItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.text());
  return out;
}

TEST(TrainingSetTest, PaperWordsComeFromBothReadingSections) {
  // 人 is a lone object rather than a list and still forms a one-character word. The reading
  // section is not a source, so 不 is left out.
  json details = {
      {"monosyllable",
       {{"words", json::array({json::array({{{"text", "好"}, {"pinyin", "hǎo"}}}),
                               json{{"text", "人"}, {"pinyin", "rén"}}})}}},
      {"polysyllabic",
       {{"words",
         json::array({json::array({{{"text", "桌"}, {"pinyin", "zhuō"}}, {{"text", "子"}}})})}}},
      {"reading", {{"words", json::array({json::array({{{"text", "不"}}})})}}},
  };
  auto words = paper_words(details);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1][0], (json{{"text", "人"}, {"pinyin", "rén"}}));
  // A character without pinyin gets an empty string.
  EXPECT_EQ(words[2][1], (json{{"text", "子"}, {"pinyin", ""}}));
  TrainingItem item{words[2], 0};
  EXPECT_EQ(item.text(), "桌子");
  // pinyin() skips the empty syllable of 子, leaving zhuō with no trailing blank.
  EXPECT_EQ(item.pinyin(), "zhuō");
  EXPECT_TRUE(paper_words(json::array()).empty());
  // Details that are not an object, or a section that is not an object, yield no words.
  EXPECT_TRUE(paper_words(json{{"monosyllable", "none"}}).empty());
}

TEST(TrainingSetTest, MistakesFirstLeastTrainedThenMostOftenWrong) {
  // Fields are entry id, characters, mistake count and times trained. The sort gives 乙 (trained 0,
  // wrong 5), then 丙 and 丁戊 (trained 0, wrong 1, id 3 before 4), then 甲 (trained 2).
  std::vector<MistakeMaterial> mistakes = {
      {1, word({"甲"}), 1, 2},
      {2, word({"乙"}), 5, 0},
      {3, word({"丙"}), 1, 0},
      {4, word({"丁", "戊"}), 1, 0},
  };
  std::vector<std::vector<json>> paper = {word({"子"}), word({"丑"}), word({"乙"}),
                                          word({"寅", "卯"})};
  auto items = build_training_set(mistakes, paper, "7/2024-03-07");
  auto found = texts(items);
  // Three mistake characters plus the paper's 子 and 丑, then the words 丁戊 and 寅卯: 3 + 2 + 2.
  ASSERT_EQ(found.size(), 7u);  // 乙 from the paper is already there
  EXPECT_EQ((std::vector<std::string>(found.begin(), found.begin() + 3)),
            (std::vector<std::string>{"乙", "丙", "甲"}));
  EXPECT_EQ(items[0].entry_id, 2);
  // The three mistake characters fill indices 0 to 2, so index 3 is the first paper character.
  EXPECT_EQ(items[3].entry_id, 0);
  EXPECT_FALSE(items[4].is_word());
  EXPECT_EQ(found[5], "丁戊");  // words after characters, mistakes first
  EXPECT_EQ(found[6], "寅卯");
  // Only text and pinyin are kept of a mistake's characters.
  EXPECT_EQ(items[0].chars[0], (json{{"text", "乙"}, {"pinyin", "p乙"}}));
}

TEST(TrainingSetTest, FiftyOfEachKindInAnOrderFixedByTheSeed) {
  std::vector<std::vector<json>> paper;
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) names.push_back("字" + std::to_string(i));
  for (int i = 0; i < 80; ++i) {
    paper.push_back({json{{"text", names[i]}, {"pinyin", ""}}});
    paper.push_back(
        {json{{"text", names[i]}, {"pinyin", ""}}, json{{"text", "词"}, {"pinyin", ""}}});
  }
  std::vector<MistakeMaterial> mistakes;
  // All 60 mistakes share the text 错, so only the first is admitted and the rest are skipped as
  // repeats.
  for (int i = 0; i < 60; ++i) mistakes.push_back({100 + i, word({"错"}), 1, 0});  // one text, once

  auto monday = build_training_set(mistakes, paper, "7/2024-03-04");
  // 80 characters and 80 words are on offer, and each kind stops at 50.
  ASSERT_EQ(monday.size(), 100u);
  int characters = 0, from_mistakes = 0;
  for (const auto& item : monday) {
    characters += item.is_word() ? 0 : 1;
    from_mistakes += item.entry_id != 0 ? 1 : 0;
  }
  EXPECT_EQ(characters, 50);
  EXPECT_EQ(from_mistakes, 1);
  EXPECT_EQ(texts(build_training_set(mistakes, paper, "7/2024-03-04")), texts(monday));
  EXPECT_NE(texts(build_training_set(mistakes, paper, "7/2024-03-05")), texts(monday));
  // Changing either the date or the part before the slash changes the seed, and with it the hash
  // order of the paper.
  EXPECT_NE(texts(build_training_set(mistakes, paper, "8/2024-03-04")), texts(monday));
  EXPECT_TRUE(build_training_set({}, {}, "7/2024-03-04").empty());
}

}  // namespace
}  // namespace kestrix::server::api::learning
