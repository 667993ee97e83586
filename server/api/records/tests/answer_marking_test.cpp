/*
 * Tests how evaluation payloads are read and how their per-character results are marked against a
 * paper. read_speech_payload has to find character results, transcript, duration, fluency and
 * audio address in several payload shapes, and confidence_level_of turns each character's level
 * into 1, 2, 3 or 0. mark_answer then lines those results up with the paper's characters, copies
 * levels and measurements onto them, and counts right, defective, wrong, missed and added
 * syllables. Inputs come from the shared fixture builders words_of and results_of, and flat turns
 * their per-word lists into the flat character list mark_answer takes.
 */
#include "api/records/answer_marking.hpp"

#include <gtest/gtest.h>

#include "text/code_points.hpp"
#include "api/records/speech_payload.hpp"
#include "records_fixture.hpp"

namespace kestrix::server::api::records {

using ::kestrix::server::text::has_han;
namespace {

using records_testing::results_of;
using records_testing::words_of;

// Drops the word grouping but keeps the order of characters, so a word list [[学, 习], [工, 作]]
// becomes [学, 习, 工, 作].
std::vector<json> flat(const json& words) {
  std::vector<json> out;
  for (const auto& word : words) {
    for (const auto& character : word) out.push_back(character);
  }
  return out;
}

// Every shape hides the same four results (学习工作 with levels 1, 2, 3, 0), so a reader that finds
// them all in order puts 习 with level 2 at index 1 and level 0 at index 3.
TEST(SpeechPayload, CharacterResultsAreFoundWhereverTheEvaluationPutsThem) {
  const json word_lists = results_of({"学习", "工作"}, {1, 2, 3, 0});
  struct Case {
    const char* name;
    json payload;
    std::size_t characters;
  };
  const Case cases[] = {
      {"words as lists of words", {{"words", word_lists}}, 4},
      {"words as plain characters", {{"words", flat(word_lists)}}, 4},
      {"words nested one level deeper", {{"words", json::array({word_lists})}}, 4},
      {"inside result", {{"result", {{"words", word_lists}}}}, 4},
      {"per sentence",
       {{"sentenceInfo",
         {{{"hypothesis", "学习"}, {"words", word_lists[0]}},
          {{"hypothesis", "工作"}, {"words", word_lists[1]}}}}},
       4},
      {"no words at all", {{"hypothesis", "学习"}}, 0},
      {"null payload", nullptr, 0},
  };
  for (const auto& c : cases) {
    const SpeechPayload speech = read_speech_payload(c.payload);
    ASSERT_EQ(speech.characters.size(), c.characters) << c.name;
    if (c.characters == 4) {
      EXPECT_EQ(speech.characters[1]["text"], "习") << c.name;
      EXPECT_EQ(confidence_level_of(speech.characters[1]), 2) << c.name;
      EXPECT_EQ(confidence_level_of(speech.characters[3]), 0) << c.name;
    }
  }
}

// Fluency is held to 0..100 (140 reads as 100, -3 as 0), may also come as fluency_score, and an
// empty hypothesis gives way to the joined sentence hypotheses.
TEST(SpeechPayload, TranscriptDurationFluencyAndAudioAddress) {
  struct Case {
    const char* name;
    json payload;
    std::string transcript;
    std::optional<double> duration;
    std::optional<double> fluency;
  };
  const Case cases[] = {
      {"top level",
       {{"hypothesis", "你好"}, {"duration", 95.5}, {"fluency", 88}},
       "你好",
       95.5,
       88.0},
      {"sentences joined",
       {{"sentenceInfo", {{{"hypothesis", "你好"}}, {{"hypothesis", "再见"}}}},
        {"fluency_score", 70}},
       "你好再见",
       std::nullopt,
       70.0},
      {"nested result",
       {{"result", {{"hypothesis", "春天"}, {"duration", 12}, {"fluency", 140}}}},
       "春天",
       12.0,
       100.0},
      {"empty hypothesis falls through to sentences",
       {{"hypothesis", ""}, {"sentenceInfo", {{{"hypothesis", "一"}}}}},
       "一",
       std::nullopt,
       std::nullopt},
      {"the payload as text", "直接的文字", "直接的文字", std::nullopt, std::nullopt},
      {"values of the wrong kind are ignored",
       {{"hypothesis", 5}, {"duration", "long"}, {"fluency", -3}},
       "",
       std::nullopt,
       0.0},
  };
  for (const auto& c : cases) {
    const SpeechPayload speech = read_speech_payload(c.payload);
    EXPECT_EQ(speech.transcript, c.transcript) << c.name;
    EXPECT_EQ(speech.duration_seconds, c.duration) << c.name;
    EXPECT_EQ(speech.fluency, c.fluency) << c.name;
  }
  // The audio address is found inside a nested result object as well.
  EXPECT_EQ(read_speech_payload({{"result", {{"audioUrl", "http://a/b.wav"}}}}).audio_url,
            "http://a/b.wav");
}

// A level given as the string "2" still counts, while 0, 4, null or no level at all read as 0.
TEST(SpeechPayload, OnlyLevelsOneToThreeCount) {
  struct Case {
    json character;
    int level;
  };
  const Case cases[] = {
      {{{"confidence_level", 1}}, 1},
      {{{"confidence_level", 3}}, 3},
      {{{"confidence_level", "2"}}, 2},
      {{{"confidence_level", 0}}, 0},
      {{{"confidence_level", 4}}, 0},
      {{{"confidence_level", nullptr}}, 0},
      {{{"text", "啊"}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(confidence_level_of(c.character), c.level) << c.character;
}

// The paper is two paragraphs of four entries each, three syllables plus a punctuation mark. Level
// 1 counts as right, 2 as defective and 3 as wrong, and a syllable with no usable result is
// missed. Results are aligned by text, so an extra 又 is counted as added without shifting 来, and a
// missing 来 leaves only that one syllable at 0.
TEST(AnswerMarking, LevelsLandOnThePaperCharactersAndAreCounted) {
  const json paper = words_of({"春天来，", "花开了。"});
  struct Case {
    const char* name;
    std::vector<json> results;
    SyllableCounts expected;  // syllables, right, defective, wrong, missed, added
    std::vector<int> levels;  // per paper syllable, 0 = no level
  };
  const Case cases[] = {
      {"one result per character",
       flat(results_of({"春天来花开了"}, {1, 2, 3, 1, 1, 1})),
       {6, 4, 1, 1, 0, 0},
       {1, 2, 3, 1, 1, 1}},
      {"a result without a level is a missed syllable",
       flat(results_of({"春天来花开了"}, {1, 0, 1, 1, 1, 1})),
       {6, 5, 0, 0, 1, 0},
       {1, 0, 1, 1, 1, 1}},
      {"results that stop early leave the rest missed",
       flat(results_of({"春天来"}, {1, 1, 1})),
       {6, 3, 0, 0, 3, 0},
       {1, 1, 1, 0, 0, 0}},
      {"an added syllable is skipped and counted",
       flat(results_of({"春天又来花开了"}, {1, 1, 1, 1, 1, 1, 1})),
       {6, 6, 0, 0, 0, 1},
       {1, 1, 1, 1, 1, 1}},
      {"a skipped character does not shift the rest",
       flat(results_of({"春天花开了"}, {1, 1, 1, 1, 1})),
       {6, 5, 0, 0, 1, 0},
       {1, 1, 0, 1, 1, 1}},
      {"extra results at the end are added",
       flat(results_of({"春天来花开了啊"}, {1, 1, 1, 1, 1, 1, 3})),
       {6, 6, 0, 0, 0, 1},
       {1, 1, 1, 1, 1, 1}},
      {"punctuation in the results is ignored",
       flat(results_of({"春天来，花开了。"}, {1, 1, 1, 0, 1, 1, 1, 0})),
       {6, 6, 0, 0, 0, 0},
       {1, 1, 1, 1, 1, 1}},
      {"no results", {}, {6, 0, 0, 0, 6, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const MarkedAnswer marked = mark_answer(paper, c.results);
    const auto& got = marked.counts;
    EXPECT_EQ(got.syllables, c.expected.syllables) << c.name;
    EXPECT_EQ(got.right, c.expected.right) << c.name;
    EXPECT_EQ(got.defective, c.expected.defective) << c.name;
    EXPECT_EQ(got.wrong, c.expected.wrong) << c.name;
    EXPECT_EQ(got.missed, c.expected.missed) << c.name;
    EXPECT_EQ(got.added, c.expected.added) << c.name;

    // The paper's paragraphs keep their shape and punctuation; levels sit on the syllables.
    ASSERT_EQ(marked.words.size(), 2u) << c.name;
    // The comma stays as the fourth entry of the first paragraph and receives no level, even in
    // the punctuation case where the results themselves carry the comma.
    ASSERT_EQ(marked.words[0].size(), 4u) << c.name;
    EXPECT_EQ(marked.words[0][3]["text"], "，") << c.name;
    EXPECT_FALSE(marked.words[0][3].contains("confidence_level")) << c.name;
    std::vector<int> levels;
    for (const auto& paragraph : marked.words) {
      for (const auto& character : paragraph) {
        // Only entries with Han text are collected, so the punctuation of both paragraphs is left
        // out of the six levels compared.
        if (has_han(character["text"].get<std::string>())) {
          levels.push_back(character.value("confidence_level", 0));
        }
      }
    }
    EXPECT_EQ(levels, c.levels) << c.name;
  }
}

// Results with no text are matched to the paper in order. Everything the first result measured
// (particulars, pitch, expected tone) is copied onto 学. 习 gets only its level, and the paper's own
// pinyin stays, because the results carry none.
TEST(AnswerMarking, ResultsWithoutTextMatchInOrderAndWhatWasMeasuredIsKept) {
  json results = json::array();
  results.push_back({{"confidence_level", 2},
                     {"particulars", {{"tone", 3}}},
                     {"pitch", {-0.5, 0.1, 0.9}},
                     {"expected_tone", 2}});
  results.push_back({{"confidence_level", 1}});
  const MarkedAnswer marked = mark_answer(words_of({"学习"}), flat(json::array({results})));
  EXPECT_EQ(marked.words[0][0]["confidence_level"], 2);
  EXPECT_EQ(marked.words[0][0]["particulars"]["tone"], 3);
  EXPECT_EQ(marked.words[0][0]["pitch"], json({-0.5, 0.1, 0.9}));
  EXPECT_EQ(marked.words[0][0]["expected_tone"], 2);
  EXPECT_FALSE(marked.words[0][1].contains("pitch"));
  EXPECT_EQ(marked.words[0][0]["pinyin"], "py");
  EXPECT_EQ(marked.counts.defective, 1);
  EXPECT_EQ(marked.counts.right, 1);
}

// With an empty paper the four results become the answer as they stand, comma included. Only the
// three Han characters count as syllables: levels 1, 3 and 2 give one right, one wrong and one
// defective, and the comma's level 0 is not counted as missed.
TEST(AnswerMarking, WithoutPaperWordsTheResultsAreTheAnswer) {
  const MarkedAnswer marked =
      mark_answer(json::array(), flat(results_of({"我说，话"}, {1, 3, 0, 2})));
  EXPECT_EQ(marked.words.size(), 4u);
  EXPECT_EQ(marked.counts.syllables, 3);
  EXPECT_EQ(marked.counts.right, 1);
  EXPECT_EQ(marked.counts.wrong, 1);
  EXPECT_EQ(marked.counts.defective, 1);
  EXPECT_EQ(marked.counts.missed, 0);
}

}  // namespace
}  // namespace kestrix::server::api::records
