// The evaluator against answers made by espeak-ng and sox: every seeded exam section read right
// by another voice, with wrong tones, as other syllables, in silence, higher and at other tempos.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/tests/spoken_answers.hpp"

namespace kestrix::server::speech {
namespace {

using testing::Reading;

// Evaluates the samples against the reference, leaving every other request setting at its default.
nlohmann::json evaluated(const std::vector<ReferenceWord>& reference,
                         const std::vector<std::int16_t>& samples) {
  EvaluationRequest request;
  request.reference = reference;
  request.samples = samples;
  return evaluate(request);
}

double overall(const nlohmann::json& payload) { return payload["overall"].get<double>(); }

// Sections: the quick paper's three and the first full paper's three (all of them in the figures
// program, which takes longer).
std::vector<testing::SeedSection> sections_under_test() {
  std::vector<testing::SeedSection> chosen;
  for (auto& section : testing::seeded_sections()) {
    // The blank ending each prefix keeps names such as "paper 10" or "paper 41" from matching.
    if (section.name.starts_with("paper 4 ") || section.name.starts_with("paper 1 ")) {
      chosen.push_back(std::move(section));
    }
  }
  return chosen;
}

class SeededSection : public ::testing::TestWithParam<std::size_t> {
 protected:
  // The sections are built once for the whole suite and shared by every instance. section() uses
  // at(), so an index past their number throws rather than reading beyond the vector.
  static void SetUpTestSuite() { sections_ = new std::vector(sections_under_test()); }
  static void TearDownTestSuite() { delete sections_; }
  const testing::SeedSection& section() const { return sections_->at(GetParam()); }
  static std::vector<testing::SeedSection>* sections_;
};
std::vector<testing::SeedSection>* SeededSection::sections_ = nullptr;

// Every reading uses the same learner voice, so only the reading differs. The right one must reach
// 70 and beat both wrong readings by more than 30 points.
TEST_P(SeededSection, RightReadingScoresClearlyAboveWrongOnes) {
  const auto reference = parse_reference_text(section().ref_text);
  const auto voice = testing::learner_voice();
  const auto right_audio = testing::read_aloud(section().spoken, Reading::right, voice);
  const double right = overall(evaluated(reference, right_audio));
  const double tones = overall(
      evaluated(reference, testing::read_aloud(section().spoken, Reading::wrong_tones, voice)));
  const double other = overall(
      evaluated(reference, testing::read_aloud(section().spoken, Reading::other_syllables, voice)));
  // The trace labels the expectations below with the section's name.
  SCOPED_TRACE(section().name);
  EXPECT_GE(right, 70.0);
  EXPECT_GT(right - tones, 30.0);
  EXPECT_GT(right - other, 30.0);
}

TEST_P(SeededSection, SilenceReadsNothing) {
  const auto reference = parse_reference_text(section().ref_text);
  // Five seconds of zeros at 16 kHz: no syllable may be read, so overall is 0, the hypothesis is
  // empty and no character carries a confidence level.
  const auto payload = evaluated(reference, std::vector<std::int16_t>(16000 * 5, 0));
  EXPECT_EQ(overall(payload), 0.0);
  EXPECT_EQ(payload["hypothesis"], "");
  for (const auto& word : payload["words"]) {
    for (const auto& character : word) EXPECT_FALSE(character.contains("confidence_level"));
  }
}

TEST_P(SeededSection, HigherVoiceAndOtherTemposStillScoreAsRight) {
  const auto reference = parse_reference_text(section().ref_text);
  const auto voice = testing::learner_voice();
  const auto right_audio = testing::read_aloud(section().spoken, Reading::right, voice);
  const double wrong = overall(
      evaluated(reference, testing::read_aloud(section().spoken, Reading::wrong_tones, voice)));
  // Each sox effect changes the right reading's pitch or tempo. Each changed reading must still
  // beat the wrong-tone reading by more than 25 points.
  for (const char* effect : {"pitch 400", "tempo 0.75", "tempo 1.3"}) {
    SCOPED_TRACE(section().name + " " + effect);
    const double changed = overall(evaluated(reference, testing::through_sox(right_audio, effect)));
    EXPECT_GT(changed - wrong, 25.0);
  }
}

// Six instances, one for each of the six sections sections_under_test is expected to pick.
INSTANTIATE_TEST_SUITE_P(Sections, SeededSection, ::testing::Range<std::size_t>(0, 6));

TEST(EvaluatorPayload, NamesTheMembersTheExamScoringReads) {
  // Two words: 你好, and the erhua 花儿 with 儿 marked "er:1".
  const auto reference = parse_reference_text("你(ni3)好(hao3) 花(hua1)儿(er:1)");
  const auto payload = evaluated(
      reference, testing::read_aloud(reference, Reading::right, testing::learner_voice()));
  ASSERT_EQ(payload["words"].size(), 2u);
  ASSERT_EQ(payload["words"][1].size(), 2u);
  const auto& ni = payload["words"][0][0];
  EXPECT_EQ(ni["text"], "你");
  EXPECT_EQ(ni["pinyin"], "ni3");
  // 你 expects tone 2, not its own 3, because hao3 follows it in the same word.
  EXPECT_EQ(ni["expected_tone"], 2);
  EXPECT_EQ(ni["confidence_level"], 1);
  EXPECT_EQ(ni["particulars"]["consonant"], "n");
  EXPECT_EQ(ni["particulars"]["vowel"], "i");
  EXPECT_EQ(ni["pitch"].size(), 8u);
  // The erhua 儿 shares its syllable's judgement.
  EXPECT_EQ(payload["words"][1][1]["confidence_level"], payload["words"][1][0]["confidence_level"]);
  // The hypothesis joins the characters read, 儿 included, without blanks.
  EXPECT_EQ(payload["hypothesis"], "你好花儿");
  for (const char* member : {"overall", "accuracy", "fluency", "integrity", "duration"}) {
    EXPECT_TRUE(payload[member].is_number()) << member;
  }
}

TEST(EvaluatorPayload, ScoresOnTheRequestedScale) {
  const auto reference = parse_reference_text("你(ni3)好(hao3)");
  EvaluationRequest request;
  request.reference = reference;
  const auto samples = testing::read_aloud(reference, Reading::right, testing::learner_voice());
  request.samples = samples;
  // On a scale of 5, a right reading must land above 3 and not past 5.
  request.scale = 5;
  const auto payload = evaluate(request);
  EXPECT_LE(payload["overall"].get<double>(), 5.0);
  EXPECT_GT(payload["overall"].get<double>(), 3.0);
}

TEST(EvaluatorPayload, SkippedWordIsNotRead) {
  const auto reference =
      parse_reference_text("波(bo1) 饱(bao3) 宾(bin1) 盆(pen2) 瓢(piao2) 披(pi1)");
  // The learner reads all but the fourth word.
  std::vector<ReferenceWord> spoken = reference;
  // Erasing index 3 drops 盆, the fourth word. The other five must still be read.
  spoken.erase(spoken.begin() + 3);
  const auto payload =
      evaluated(reference, testing::read_aloud(spoken, Reading::right, testing::learner_voice()));
  EXPECT_FALSE(payload["words"][3][0].contains("confidence_level"));
  std::size_t read = 0;
  // A word counts as read when its first character has a confidence level. Every word here has one
  // character.
  for (const auto& word : payload["words"]) read += word[0].contains("confidence_level");
  EXPECT_EQ(read, 5u);
}

TEST(EvaluatorPayload, RefusesAnswersBeyondItsLimit) {
  // 331 seconds at 16 kHz, which evaluate must refuse with std::length_error.
  std::vector<std::int16_t> samples(16000 * 331, 0);
  EvaluationRequest request;
  request.reference = parse_reference_text("好(hao3)");
  request.samples = samples;
  EXPECT_THROW(evaluate(request), std::length_error);
}

TEST(FreeSpeech, MeasuresTimeRateAndPausesWithoutLevels) {
  // Two phrases of 6 syllables with a second of silence between.
  const auto phrase = synthesise("wo3 xi3 huan1 chun1 tian1 de5");
  std::vector<std::int16_t> samples(phrase);
  samples.insert(samples.end(), 16000, 0);
  samples.insert(samples.end(), phrase.begin(), phrase.end());
  EvaluationRequest request;
  request.free_speech = true;
  request.samples = samples;
  const auto payload = evaluate(request);
  EXPECT_FALSE(payload.contains("words"));
  // The one-second gap between the phrases must count as the only pause. Free speech has no
  // reference, so no words are reported.
  EXPECT_EQ(payload["pauses"], 1);
  EXPECT_NEAR(payload["recognised_length"].get<double>(), 12.0, 4.0);
  EXPECT_GT(payload["duration"].get<double>(), 2.0);
  EXPECT_GT(payload["voiced_share"].get<double>(), 0.2);
  EXPECT_TRUE(payload["fluency"].is_number());
}

}  // namespace
}  // namespace kestrix::server::speech
