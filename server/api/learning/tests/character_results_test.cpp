/*
 * Tests how character results are read from nested JSON. The first test runs a table of inputs
 * through group_words and compares each word's text. It fixes which nesting levels form a word and
 * which elements are dropped. The second test checks that flatten_characters keeps every character
 * in reading order. The third fixes which confidence_level values are accepted.
 */
#include "api/learning/character_results.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::learning {
namespace {

// Reduces words to their strings, so a whole expected list can be compared in one EXPECT_EQ.
std::vector<std::string> texts(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const auto& word : words) out.push_back(word_text(word));
  return out;
}

// Builds the smallest character object, one holding only "text".
json c(const std::string& text) { return {{"text", text}}; }

TEST(CharacterResultsTest, WordsAreReadAsGivenAtEveryNesting) {
  struct Case {
    const char* name;
    json words;
    std::vector<std::string> expected;
  };
  // The cases cover bare characters, word lists, lists of word lists, mixed levels, elements
  // without text, numeric text, too-deep nesting, and a non-array input, which gives no words.
  const Case cases[] = {
      {"bare characters are one word each", json::array({c("好"), c("人")}), {"好", "人"}},
      {"lists are words",
       json::array({json::array({c("桌"), c("子")}), json::array({c("花")})}),
       {"桌子", "花"}},
      {"lists of lists are flattened one level in order",
       json::array({json::array({json::array({c("老"), c("师")}), json::array({c("好")})}),
                    json::array({json::array({c("再"), c("见")})})}),
       {"老师", "好", "再见"}},
      {"a bare character beside words stays a word",
       json::array({json::array({json::array({c("你"), c("们")}), c("啊")})}),
       {"你们", "啊"}},
      {"elements without text are dropped, empty words too",
       json::array(
           {json::array({c("我"), json{{"pinyin", "x"}}, 5}), json::array({json{{"x", 1}}}), "字"}),
       {"我"}},
      {"numeric text is kept as text", json::array({json{{"text", 1}}}), {"1"}},
      {"nesting deeper than a list of word lists is not read",
       json::array({json::array({json::array({json::array({json::array({c("深")})})}), c("浅")})}),
       {"浅"}},
      {"not a list", json{{"text", "好"}}, {}},
  };
  for (const auto& test : cases) {
    // Streaming the case name labels any failing row in the test output.
    EXPECT_EQ(texts(group_words(test.words)), test.expected) << test.name;
  }
}

TEST(CharacterResultsTest, FlatteningKeepsEveryCharacterInReadingOrder) {
  json words = json::array(
      {json::array({json::array({c("一"), c("二")}), c("三")}), c("四"), json::array({c("五")})});
  std::string joined;
  // Joining the characters checks order and completeness at once: a dropped or reordered character
  // changes the string.
  for (const auto& character : flatten_characters(words)) joined += character_text(character);
  EXPECT_EQ(joined, "一二三四五");
}

TEST(CharacterResultsTest, ConfidenceLevelsAreOneToThree) {
  struct Case {
    json level;
    std::optional<int> expected;
  };
  // The accepted values are 1 to 3, including the string "2" and the whole float 2.0. The rejected
  // values are out of range, fractional, a multi-digit string, null, and 4294967298. That last
  // value would read as 2 if cut to 32 bits.
  const Case cases[] = {{1, 1},
                        {3, 3},
                        {"2", 2},
                        {2.0, 2},
                        {0, std::nullopt},
                        {4, std::nullopt},
                        {2.5, std::nullopt},
                        {"23", std::nullopt},
                        {nullptr, std::nullopt},
                        {4294967298LL, std::nullopt}};
  for (const auto& test : cases) {
    EXPECT_EQ(confidence_level(json{{"text", "好"}, {"confidence_level", test.level}}),
              test.expected)
        << test.level;
  }
  // A missing key gives nullopt, the same as an invalid value.
  EXPECT_EQ(confidence_level(json{{"text", "好"}}), std::nullopt);
}

}  // namespace
}  // namespace kestrix::server::api::learning
