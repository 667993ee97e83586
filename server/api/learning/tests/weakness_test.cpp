/*
 * Tests pinyin syllable parsing, the grouping and ordering of weak points by sound class and tone,
 * the summary sentence, and the average-to-level thresholds.
 */
#include "api/learning/weakness.hpp"

#include <gtest/gtest.h>

#include "api/learning/pinyin_syllable.hpp"

namespace kestrix::server::api::learning {
namespace {

TEST(PinyinSyllableTest, SplitsInitialFinalAndTone) {
  struct Case {
    const char* pinyin;
    const char* initial;
    const char* final;
    int tone;
  };
  // Tone marks and trailing digits 1 to 4 both set the tone; 5 or no mark gives 0. ü is written v,
  // and surrounding blanks and capitals are tolerated. ér and àn keep an empty initial while y
  // counts as the initial of yīng, and bare ng and ň parse as finals.
  const Case cases[] = {
      {"zhuāng", "zh", "uang", 1}, {"shí", "sh", "i", 2},   {"nǚ", "n", "v", 3},
      {"lǜ", "l", "v", 4},         {"zi", "z", "i", 0},     {"ér", "", "er", 2},
      {"àn", "", "an", 4},         {"yīng", "y", "ing", 1}, {"Hǎo", "h", "ao", 3},
      {"hao3", "h", "ao", 3},      {"men5", "m", "en", 0},  {" lǘ ", "l", "v", 2},
      {"ng", "", "ng", 0},         {"ň", "", "n", 3},
  };
  for (const auto& test : cases) {
    auto syllable = parse_syllable(test.pinyin);
    ASSERT_TRUE(syllable) << test.pinyin;
    EXPECT_EQ(syllable->initial, test.initial) << test.pinyin;
    EXPECT_EQ(syllable->final, test.final) << test.pinyin;
    EXPECT_EQ(syllable->tone, test.tone) << test.pinyin;
  }
  // Refused inputs: empty or blank text, two syllables, more than one digit, a digit alone, and a
  // Han character.
  for (const char* bad : {"", "  ", "zhuō zi", "hao33", "3", "好"}) {
    EXPECT_FALSE(parse_syllable(bad)) << bad;
  }
}

// Throws when the key is absent, so a missing group fails the test with its key named.
const json& group(const json& analysis, const std::string& key) {
  for (const auto& g : analysis["groups"]) {
    if (g["key"] == key) return g;
  }
  throw std::runtime_error("no group " + key);
}

TEST(WeaknessTest, GroupsScoresBySoundClassAndPutsTheWeakestFirst) {
  // 是 is read twice, so its two scores average to 25. 桌子 supplies two syllables, zhuō and zi.
  const std::vector<WeaknessSample> samples = {
      {"是", {"shì"}, 0},    {"是", {"shì"}, 50},  // average 25: wrong
      {"知", {"zhī"}, 50},                         // 50: inaccurate
      {"山", {"shān"}, 100}, {"女", {"nǚ"}, 100}, {"蓝", {"lán"}, 90}, {"桌子", {"zhuō", "zi"}, 60},
  };
  json analysis = analyse_weakness(samples);

  const json& retroflex = group(analysis, "retroflex");
  EXPECT_EQ(retroflex["count"], 4);  // 是 知 山 桌子
  EXPECT_EQ(retroflex["worst"], 25);
  EXPECT_EQ(retroflex["weak"],
            (json::array({{{"text", "是"}, {"confidence_level", 3}, {"average", 25}},
                          {{"text", "知"}, {"confidence_level", 2}, {"average", 50}},
                          {{"text", "桌子"}, {"confidence_level", 2}, {"average", 60}}})));
  EXPECT_EQ(retroflex["items"].size(), 4u);
  EXPECT_EQ(retroflex["items"].back()["text"], "山");

  // A word falls in every class one of its syllables belongs to, once per class.
  EXPECT_EQ(group(analysis, "flat")["items"],
            (json::array({{{"text", "桌子"}, {"confidence_level", 2}, {"average", 60}}})));
  EXPECT_EQ(group(analysis, "neutral")["count"], 1);
  EXPECT_EQ(group(analysis, "tone1")["count"], 3);  // 知 山 桌子

  const json& nasal_lateral = group(analysis, "nasal_lateral");
  // 女 at 100 and 蓝 at 90 are both at or above 80, so the group has entries but no weak ones.
  EXPECT_EQ(nasal_lateral["weak"], json::array());
  EXPECT_EQ(nasal_lateral["worst"], 90);

  // Groups with weak points lead, weakest mean first; empty groups come last.
  const json& groups = analysis["groups"];
  // The weak groups by mean are tone4 25, retroflex (25+50+60+100)/4 = 58.75, flat 60, neutral 60
  // and tone1 (50+100+60)/3 = 70. Flat and neutral tie, and flat stays ahead because it comes
  // earlier in category order.
  EXPECT_EQ(groups[0]["key"], "tone4");  // only 是, average 25
  EXPECT_TRUE(groups[0]["weak"].size() > 0);
  EXPECT_EQ(groups.back()["count"], 0);
  // All eleven categories appear, including empty ones such as f_h and back_nasal.
  EXPECT_EQ(groups.size(), 11u);
  // The six distinct texts count 是 once, and the first three weak groups in order are named.
  EXPECT_EQ(analysis["summary"],
            "近期练习的 6 个字词中，去声、翘舌音、平舌音失分较多，建议优先练习");
}

TEST(WeaknessTest, SummariesWithoutWeakPointsOrData) {
  EXPECT_EQ(analyse_weakness({})["summary"],
            "还没有练习数据，完成每日训练或测试后，这里会分析你的弱项");
  for (const auto& g : analyse_weakness({})["groups"]) {
    EXPECT_EQ(g["count"], 0);
    EXPECT_EQ(g["worst"], 0);
  }
  // 80 is not below the threshold, so neither reading is weak.
  EXPECT_EQ(analyse_weakness({{"好", {"hǎo"}, 100}, {"人", {"rén"}, 80}})["summary"],
            "近期练习的 2 个字词暂无明显弱项，继续保持");
}

TEST(WeaknessTest, AveragesStandForLevels) {
  // Boundaries: 80 and above is level 1, 40 to 79 is level 2, and below 40 is level 3.
  const std::pair<int, int> cases[] = {{100, 1}, {80, 1}, {79, 2}, {40, 2}, {39, 3}, {0, 3}};
  for (auto [average, level] : cases) EXPECT_EQ(level_for_average(average), level) << average;
}

}  // namespace
}  // namespace kestrix::server::api::learning
