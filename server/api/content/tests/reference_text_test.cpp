// Reference texts, sentence cuts and version numbers on small inputs.
#include "api/content/reference_text.hpp"

#include <gtest/gtest.h>

#include "api/content/reading_cuts.hpp"
#include "api/content/release_versions.hpp"

namespace kestrix::server::api::content {
namespace {

// Builds one word as an array of {text, pinyin} objects from character and pinyin pairs, which is
// the shape the reference functions read.
json word(std::initializer_list<std::pair<const char*, const char*>> characters) {
  json list = json::array();
  for (const auto& [text, pinyin] : characters)
    list.push_back({{"text", text}, {"pinyin", pinyin}});
  return list;
}

TEST(ReferenceText, NumberedPinyin) {
  struct Case {
    const char* pinyin;
    const char* expected;
  };
  // A tone mark becomes a trailing digit and ü becomes v. An unmarked syllable gets no digit, an
  // existing digit is kept, ǹg passes through unchanged while ńg becomes ng2, and empty input
  // gives empty output rather than an empty pair of brackets.
  const Case cases[] = {{"hǎo", "(hao3)"}, {"lǜ", "(lv4)"}, {"nü", "(nv)"},  {"ma", "(ma)"},
                        {"zi0", "(zi0)"},  {"ǹg", "(ǹg)"},  {"ńg", "(ng2)"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(numbered_pinyin(c.pinyin), c.expected) << c.pinyin;
}

TEST(ReferenceText, NeutralForm) {
  struct Case {
    const char* pinyin;
    const char* expected;
  };
  // Every input becomes its tone-0 form. Marks and digits are dropped, capitals are lowered, outer
  // blanks are trimmed and ǖ is spelt v. An inner blank or empty input gives an empty result.
  const Case cases[] = {{"zǐ", "zi0"}, {"shang4", "shang0"}, {"Men", "men0"}, {" hou ", "hou0"},
                        {"ǖ", "v0"},   {"a b", ""},          {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(neutral_form(c.pinyin), c.expected) << c.pinyin;
}

TEST(ReferenceText, SingleSyllables) {
  // Each character is followed by its numbered reading and one blank, so the output keeps a
  // trailing blank. Punctuation with empty pinyin appears alone, followed by its blank.
  EXPECT_EQ(single_syllable_reference(word({{"好", "hǎo"}, {"人", "rén"}})), "好(hao3) 人(ren2) ");
  EXPECT_EQ(single_syllable_reference(word({{"，", ""}})), "， ");
  EXPECT_EQ(single_syllable_reference(json::array()), "");
}

TEST(ReferenceText, WordsTakeNeutralTonesAndErhua) {
  struct Case {
    json words;
    std::string expected;
  };
  // Expected outputs: 子, 们 and 么 come out with tone 0, and in 老师们 the 师 does too. 花儿 gives the
  // erhua form er:1, while 女儿 and a lone 儿 keep er2. Words are separated by one blank, and a
  // pinyin with an inner blank passes through unchanged.
  const Case cases[] = {
      {json::array({word({{"桌", "zhuō"}, {"子", "zǐ"}})}), "桌(zhuo1)子(zi0) "},
      {json::array({word({{"花", "huā"}, {"儿", "ér"}})}), "花(hua1)儿(er:1) "},
      {json::array({word({{"女", "nǚ"}, {"儿", "ér"}})}), "女(nv3)儿(er2) "},
      {json::array({word({{"老", "lǎo"}, {"师", "shī"}, {"们", "men"}}), word({{"好", "hǎo"}})}),
       "老(lao3)师(shi0)们(men0) 好(hao3) "},
      {json::array({word({{"为", "wèi"}, {"什", "shén"}, {"么", "me"}})}),
       "为(wei4)什(shen2)么(me0) "},
      {json::array({word({{"孩", "hái"}, {"子", "zi"}, {"们", "men"}})}),
       "孩(hai2)子(zi0)们(men0) "},
      {json::array({word({{"儿", "ér"}})}), "儿(er2) "},
      {json::array({word({{"时", "shí"}, {"候", "h ou"}})}), "时(shi2)候(h ou) "},
      {json::array(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(multi_syllable_reference(c.words), c.expected) << c.words;
}

TEST(ReferenceText, AnEssayKeepsThePapersOwnReadings) {
  // 地 and the second 爷 are neutral here, which no table of single characters can know.
  const json essay = json::array({word({{"偷", "tōu"}, {"偷", "tōu"}, {"地", "de"}, {"钻", "zuān"}, {"。", ""}}),
                                  word({{"爷", "yé"}, {"爷", "ye"}})});
  // Lines are joined by a newline with no trailing blank, and a reading given without a mark gets
  // no digit.
  EXPECT_EQ(essay_reference(essay), "偷(tou1)偷(tou1)地(de)钻(zuan1)。\n爷(ye2)爷(ye)");
  // An essay whose Han characters have empty pinyin, or input that is not an array, gives an empty
  // reference.
  EXPECT_EQ(essay_reference(json::array({word({{"春", ""}, {"。", ""}})})), "");
  EXPECT_EQ(essay_reference(json::object()), "");
}

// Splits the text into UTF-8 code points by lead byte: below 0x80 takes one byte, below 0xE0 two,
// below 0xF0 three, and otherwise four. Each point gets empty pinyin before split_sentences runs,
// and each resulting sentence is joined back into text.
std::vector<std::string> sentence_texts(const std::string& text) {
  json paragraph = json::array();
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    paragraph.push_back({{"text", text.substr(i, length)}, {"pinyin", ""}});
    i += length;
  }
  std::vector<std::string> out;
  for (const auto& sentence : split_sentences(paragraph)) {
    std::string joined;
    for (const auto& c : sentence) joined += c["text"].get<std::string>();
    out.push_back(joined);
  }
  return out;
}

TEST(ReadingCuts, SentencesEndAfterTheirClosingMarks) {
  using List = std::vector<std::string>;
  // A closing quote stays with its sentence. ？！ and an ellipsis each end a sentence, a trailing
  // fragment with no mark still forms one, a comma does not split, and empty text gives no
  // sentences.
  EXPECT_EQ(sentence_texts("他说：“走吧。”我们走了。"), (List{"他说：“走吧。”", "我们走了。"}));
  EXPECT_EQ(sentence_texts("真的吗？！当然……好吧"), (List{"真的吗？！", "当然……", "好吧"}));
  EXPECT_EQ(sentence_texts("床前明月光，疑是地上霜。"), (List{"床前明月光，疑是地上霜。"}));
  EXPECT_TRUE(sentence_texts("").empty());
}

TEST(ReleaseVersions, ParseAndCompare) {
  // Versions are dot-separated digit runs with an optional leading v. An empty part, a non-digit,
  // a suffix, or a bare v makes parse_version fail.
  EXPECT_EQ(parse_version("2.10.1"), (std::vector<long>{2, 10, 1}));
  EXPECT_EQ(parse_version("v2.7"), (std::vector<long>{2, 7}));
  for (const char* bad : {"", "2.", ".2", "2..1", "2.x", "2.7.0-beta", "v"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  // Parts are compared as numbers, so 2.9 is less than 2.10. Missing trailing parts count as zero,
  // so 2.7 equals 2.7.0.
  EXPECT_LT(compare_versions({2, 9}, {2, 10}), 0);
  EXPECT_EQ(compare_versions({2, 7}, {2, 7, 0}), 0);
  EXPECT_GT(compare_versions({3}, {2, 99, 99}), 0);
}

}  // namespace
}  // namespace kestrix::server::api::content
