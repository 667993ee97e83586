// Answers for the evaluator's tests and figures: the seeded exam sections, read right by another
// voice, with wrong tones, as other syllables, transformed by sox, or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/synthesis.hpp"

namespace kestrix::server::speech::testing {

struct SeedSection {
  std::string name;      // "paper 1 monosyllable"
  std::string ref_text;  // as the client sends it: annotated words, or the essay's plain text
  std::vector<ReferenceWord> spoken;  // what a right reading says (the seed's own pinyin)
};

// Every section of the seeded simulated-exam papers (three full papers and the quick one) that
// has a text to read: single syllables, words and the essay.
std::vector<SeedSection> seeded_sections();

enum class Reading {
  right,            // the seed's pinyin
  wrong_tones,      // every syllable in another tone
  other_syllables,  // every syllable replaced by one with another initial and final
};

// The words read as `reading` asks, by the given voice.
std::vector<std::int16_t> read_aloud(const std::vector<ReferenceWord>& words, Reading reading,
                                     const Voice& voice);

// The samples passed through sox with the given effect ("pitch 400", "tempo 0.8").
std::vector<std::int16_t> through_sox(const std::vector<std::int16_t>& samples,
                                      const std::string& effect);

// A voice other than the model reading's: another variant, lower pitch, a little slower.
Voice learner_voice();

}  // namespace kestrix::server::speech::testing
