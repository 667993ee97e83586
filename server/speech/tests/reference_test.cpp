/*
 * Checks the reference pipeline on small inputs. It covers how parse_reference_text splits words
 * and where it takes pinyin from, the order of the pinyin table, the initials and finals from
 * split_syllable, and how reference_syllables and synthesis_text handle sandhi, erhua, clause
 * breaks and unknown characters. Most checks are table-driven gtest parameters whose name field
 * names each generated test.
 */
#include "speech/reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/pinyin.hpp"
#include "speech/pinyin_table.hpp"

namespace kestrix::server::speech {
namespace {

// Words as "text:pinyin" pieces, so that a case reads in one line.
std::vector<std::vector<std::string>> pieces(const std::vector<ReferenceWord>& words) {
  // Each word becomes one vector, so an expected value shows both the word split and each
  // character's pinyin.
  std::vector<std::vector<std::string>> out;
  for (const auto& word : words) {
    out.emplace_back();
    for (const auto& character : word)
      out.back().push_back(character.text + ":" + character.pinyin);
  }
  return out;
}

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::vector<std::string>> words;
};

class ParseReferenceText : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseReferenceText, GivesWordsInReadingOrder) {
  EXPECT_EQ(pieces(parse_reference_text(GetParam().text)), GetParam().words);
}

// In the broken-annotation case, "(hao 3)" is consumed but rejected, so the table gives hao3. In
// "好(hao3" the unclosed bracket ends the word and the table still gives hao3. The invalid bytes
// split 好 from 人 as punctuation would. An erhua annotation such as "er:1" is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReferenceText,
    testing::Values(
        ParseCase{"single_syllables", "好(hao3) 人(ren2) ", {{"好:hao3"}, {"人:ren2"}}},
        ParseCase{"words",
                  "桌(zhuo1)子(zi0) 花(hua1)儿(er:1) ",
                  {{"桌:zhuo1", "子:zi0"}, {"花:hua1", "儿:er:1"}}},
        ParseCase{"neutral_as_five", "妈(ma1)妈(ma5)", {{"妈:ma1", "妈:ma5"}}},
        ParseCase{"full_width_brackets", "好（hao3）", {{"好:hao3"}}},
        ParseCase{"toneless_annotation", "女(nv)", {{"女:nv"}}},
        ParseCase{"plain_text_from_the_table",
                  "你好，世界。",
                  {{"你:ni3", "好:hao3"}, {"世:shi4", "界:jie4"}}},
        ParseCase{
            "punctuation_and_latin_are_not_read", "“好！”ABC 123人", {{"好:hao3"}, {"人:ren2"}}},
        ParseCase{"broken_annotation_falls_back_to_the_table", "好(hao 3)", {{"好:hao3"}}},
        ParseCase{"unclosed_bracket", "好(hao3", {{"好:hao3"}}}, ParseCase{"empty", "", {}},
        ParseCase{"invalid_utf8_is_skipped", "好\xFF\xFE人", {{"好:hao3"}, {"人:ren2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseReferenceTextLookup, AsksTheCallerFirstThenTheTable) {
  // The lookup's hao4 wins over the table for 好. For 人 it returns an empty string, which is not
  // pinyin, so the table's ren2 is used.
  auto words = parse_reference_text(
      "好人", [](std::string_view c) { return c == "好" ? std::string("hao4") : std::string(); });
  EXPECT_EQ(pieces(words), (std::vector<std::vector<std::string>>{{"好:hao4", "人:ren2"}}));
}

TEST(ParseReferenceTextLookup, CharacterNobodyKnowsStaysUnknown) {
  // 龘 appears nowhere in the seeded content.
  auto words =
      parse_reference_text("龘", [](std::string_view) { return std::string("not pinyin"); });
  EXPECT_EQ(pieces(words), (std::vector<std::vector<std::string>>{{"龘:"}}));
}

TEST(PinyinTable, IsSortedAndKnowsTheSeed) {
  ASSERT_GT(kPinyinTableSize, 1000u);
  for (std::size_t k = 1; k < kPinyinTableSize; ++k) {
    // Strictly increasing characters also rule out two entries for one character.
    ASSERT_LT(kPinyinTable[k - 1].character, kPinyinTable[k].character);
  }
  EXPECT_EQ(table_pinyin("波"), "bo1");
  EXPECT_EQ(table_pinyin("掠"), "lve4");
  // Text the table lacks gives an empty string.
  EXPECT_EQ(table_pinyin("x"), "");
}

struct SplitCase {
  const char* letters;
  const char* initial;
  const char* final;
};

class SplitSyllable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSyllable, GivesInitialAndFinal) {
  const auto parts = split_syllable(GetParam().letters);
  EXPECT_EQ(parts.initial, GetParam().initial);
  EXPECT_EQ(parts.final, GetParam().final);
}

// The y and w spellings give back the written-out final (yue → ve, ya → ia, wai → uai). After j, q
// and x, u is the v-written ü (ju → v, xuan → van). Shortened finals are expanded (liu → iou, gui
// → uei, dun → uen), and a syllable with no initial gives an empty initial.
INSTANTIATE_TEST_SUITE_P(Cases, SplitSyllable,
                         testing::Values(SplitCase{"zhuang", "zh", "uang"},
                                         SplitCase{"hao", "h", "ao"}, SplitCase{"yue", "", "ve"},
                                         SplitCase{"yi", "", "i"}, SplitCase{"ying", "", "ing"},
                                         SplitCase{"ya", "", "ia"}, SplitCase{"wu", "", "u"},
                                         SplitCase{"wai", "", "uai"}, SplitCase{"ju", "j", "v"},
                                         SplitCase{"xuan", "x", "van"}, SplitCase{"qun", "q", "vn"},
                                         SplitCase{"lve", "l", "ve"}, SplitCase{"liu", "l", "iou"},
                                         SplitCase{"gui", "g", "uei"}, SplitCase{"dun", "d", "uen"},
                                         SplitCase{"er", "", "er"}, SplitCase{"n", "", "n"},
                                         SplitCase{"ng", "", "ng"}, SplitCase{"an", "", "an"}));

struct SandhiCase {
  const char* name;
  const char* text;
  std::vector<int> tones;  // expected tone of each syllable
  const char* synthesised;
};

class ToneSandhi : public testing::TestWithParam<SandhiCase> {};

// Each case checks both the expected tones and the text synthesis_text makes from them, so sandhi
// is also heard in the model reading.
TEST_P(ToneSandhi, GivesTheTonesOfConnectedSpeech) {
  const auto syllables = reference_syllables(parse_reference_text(GetParam().text));
  std::vector<int> tones;
  for (const auto& syllable : syllables) tones.push_back(syllable.expected_tone);
  EXPECT_EQ(tones, GetParam().tones);
  std::vector<std::size_t> tokens;
  EXPECT_EQ(synthesis_text(syllables, tokens), GetParam().synthesised);
}

// In erhua_joins_its_syllable, hua1 and er:1 make one syllable read hua1r, while er2 after nv3
// stays a plain syllable: three syllables with tones 1, 3 and 2. In yi_as_ordinal, 一 follows 第 and
// keeps tone 1, and di4 before it changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToneSandhi,
    testing::Values(
        SandhiCase{"third_before_third", "你(ni3)好(hao3)", {2, 3}, "ni2 hao3."},
        SandhiCase{"run_of_thirds", "展(zhan3)览(lan3)馆(guan3)", {2, 2, 3}, "zhan2 lan2 guan3."},
        SandhiCase{"not_across_words", "好(hao3) 美(mei3)", {3, 3}, "hao3, mei3."},
        SandhiCase{"yi_before_fourth", "一(yi1)定(ding4)", {2, 4}, "yi2 ding4."},
        SandhiCase{"yi_before_first", "一(yi1)天(tian1)", {4, 1}, "yi4 tian1."},
        SandhiCase{"yi_as_ordinal", "第(di4)一(yi1)天(tian1)", {4, 1, 1}, "di4 yi1 tian1."},
        SandhiCase{"yi_alone", "一(yi1)", {1}, "yi1."},
        SandhiCase{"bu_before_fourth", "不(bu4)要(yao4)", {2, 4}, "bu2 yao4."},
        SandhiCase{"bu_before_second", "不(bu4)来(lai2)", {4, 2}, "bu4 lai2."},
        SandhiCase{"neutral_zero", "桌(zhuo1)子(zi0)", {1, 5}, "zhuo1 zi5."},
        // Plain text takes 一 and 不 from the table, which must give their own tones to change.
        SandhiCase{"plain_yi_before_fourth", "一定", {2, 4}, "yi2 ding4."},
        SandhiCase{"plain_yi_before_first", "一天", {4, 1}, "yi4 tian1."},
        SandhiCase{"plain_bu_before_fourth", "不要", {2, 4}, "bu2 yao4."},
        SandhiCase{"erhua_joins_its_syllable",
                   "花(hua1)儿(er:1) 女(nv3)儿(er2)",
                   {1, 3, 2},
                   "hua1r, nv3 er2."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceSyllables, ErhuaCoversTwoCharacters) {
  const auto syllables = reference_syllables(parse_reference_text("花(hua1)儿(er:1)"));
  ASSERT_EQ(syllables.size(), 1u);
  // Initial and final come from hua alone; the 儿 only raises character_count.
  EXPECT_EQ(syllables[0].character_count, 2u);
  EXPECT_EQ(syllables[0].parts.initial, "h");
  EXPECT_EQ(syllables[0].parts.final, "ua");
}

// A long run without punctuation is read with a breath now and then, so that the synthesiser keeps
// every syllable.
TEST(ReferenceSyllables, ALongRunWithoutPunctuationIsReadInClauses) {
  // Sixty syllables in one word give commas after the 24th and 48th tokens, and the word-final
  // comma becomes the full stop, so there are exactly two commas.
  std::string run;
  for (int i = 0; i < 60; ++i) run += "天(tian1)";
  std::vector<std::size_t> tokens;
  const std::string text = synthesis_text(reference_syllables(parse_reference_text(run)), tokens);
  EXPECT_EQ(tokens.size(), 60u);
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 2) << text;
  EXPECT_TRUE(text.ends_with("tian1.")) << text;
}

TEST(ReferenceSyllables, UnknownSyllablesAreNotSynthesised) {
  // 龘 still gets a syllable, so indices follow the characters, but no token: the text holds only
  // hao3, and token 0 maps to syllable 0.
  const auto syllables = reference_syllables(parse_reference_text("好(hao3)龘"));
  ASSERT_EQ(syllables.size(), 2u);
  std::vector<std::size_t> tokens;
  EXPECT_EQ(synthesis_text(syllables, tokens), "hao3.");
  EXPECT_EQ(tokens, std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace kestrix::server::speech
