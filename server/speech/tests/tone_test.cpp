// Tone categories heard on isolated syllables: every tone, two voices.
#include "speech/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/tests/spoken_answers.hpp"

namespace kestrix::server::speech {
namespace {

TEST(ClassifyContour, NamesTheChaoShapes) {
  const std::vector<std::pair<std::vector<float>, int>> cases = {
      {{0.4f, 0.4f, 0.42f, 0.4f, 0.41f, 0.4f, 0.4f, 0.4f}, 1},
      {{-0.3f, -0.25f, -0.15f, 0.0f, 0.1f, 0.25f, 0.4f, 0.5f}, 2},
      {{-0.3f, -0.45f, -0.55f, -0.6f, -0.6f, -0.5f, -0.3f, -0.1f}, 3},
      {{0.5f, 0.4f, 0.2f, 0.0f, -0.2f, -0.4f, -0.5f, -0.7f}, 4},
      // The full third tone closing a phrase (好 of 你好): it dips and rises past its start,
      // around the speaker's middle rather than low.
      {{-0.03f, -0.2f, -0.3f, -0.43f, -0.23f, -0.03f, 0.23f, 0.33f}, 3},
      {{}, 0},
  };
  for (const auto& [contour, tone] : cases) EXPECT_EQ(classify_contour(contour), tone);
}

TEST(RelativeSemitones, HighAndLowVoicesLookAlike) {
  std::vector<float> low(200, 0.0f);
  std::vector<float> high(200, 0.0f);
  for (std::size_t i = 0; i < 200; ++i) {
    low[i] = 100.0f * std::pow(2.0f, (i % 20) / 40.0f);
    high[i] = 2.0f * low[i];
  }
  const auto a = relative_semitones(low, 150);
  const auto b = relative_semitones(high, 150);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_NEAR(a[i], b[i], 1e-3);
}

// Single syllables of the first paper read by the model voice and a second, higher one: the
// share of syllables whose heard tone is the expected one.
TEST(ToneAccuracy, IsolatedSyllablesOfAllFourTones) {
  const auto sections = testing::seeded_sections();
  const auto& section = sections.front();
  ASSERT_EQ(section.name, "paper 1 monosyllable");
  const auto reference = parse_reference_text(section.ref_text);
  for (const Voice& voice : {Voice{50, 175, ""}, Voice{85, 175, "f2"}}) {
    EvaluationRequest request;
    request.reference = reference;
    const auto samples = testing::read_aloud(section.spoken, testing::Reading::right, voice);
    request.samples = samples;
    const auto payload = evaluate(request);
    int heard[5] = {};
    int right[5] = {};
    for (const auto& word : payload["words"]) {
      const auto& character = word[0];
      const int expected = character["expected_tone"];
      ASSERT_GE(expected, 1);
      ASSERT_LE(expected, 4);
      ++heard[expected];
      right[expected] += character.contains("particulars") &&
                         character["particulars"].value("tone", 0) == expected;
    }
    for (int tone = 1; tone <= 4; ++tone) {
      std::printf("voice %s tone %d: %d of %d\n",
                  voice.variant.empty() ? "model" : voice.variant.c_str(), tone, right[tone],
                  heard[tone]);
      ASSERT_GT(heard[tone], 0);
      EXPECT_GE(static_cast<double>(right[tone]) / heard[tone], 0.6) << "tone " << tone;
    }
  }
}

}  // namespace
}  // namespace kestrix::server::speech
