// Prints how the evaluator separates right readings from wrong ones over every seeded exam
// section, its tone accuracy on single syllables and its real-time factor.
//   evaluator_figures [SECTIONS]   (SECTIONS: how many sections, all by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "speech/evaluator.hpp"
#include "speech/tests/spoken_answers.hpp"

namespace speech = kestrix::server::speech;
using speech::testing::Reading;

namespace {

// The results of one evaluation, gathered for one printed column.
struct Outcome {
  double overall = 0;
  int levels[4] = {0, 0, 0, 0};  // not read, right, inaccurate, wrong
  double seconds = 0;            // evaluation time
  double audio = 0;              // answer length
};

// Times only speech::evaluate itself, so building the request does not count.
Outcome evaluate(const std::vector<speech::ReferenceWord>& reference,
                 const std::vector<std::int16_t>& samples) {
  speech::EvaluationRequest request;
  request.reference = reference;
  // The span only refers to the samples, which the caller holds for as long as the request is
  // used.
  request.samples = samples;
  const auto start = std::chrono::steady_clock::now();
  const auto payload = speech::evaluate(request);
  Outcome outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.audio = static_cast<double>(samples.size()) / speech::kSampleRate;
  outcome.overall = payload["overall"].get<double>();
  for (const auto& word : payload["words"]) {
    for (const auto& character : word) {
      // A character with no confidence_level is counted at index 0, "not read".
      ++outcome.levels[character.value("confidence_level", 0)];
    }
  }
  return outcome;
}

// The order is right/inaccurate/wrong/unread, as in the header, so index 0 comes last.
std::string levels_text(const Outcome& o) {
  return std::to_string(o.levels[1]) + "/" + std::to_string(o.levels[2]) + "/" +
         std::to_string(o.levels[3]) + "/" + std::to_string(o.levels[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const auto sections = speech::testing::seeded_sections();
  // A non-numeric argument parses as 0, so no section is evaluated.
  const std::size_t limit = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : sections.size();
  std::printf("%-26s %7s %7s %7s %7s %7s %7s %7s %7s  levels right/inacc/wrong/unread\n", "section",
              "right", "tones", "other", "silent", "pitch+4", "slow", "fast", "rtf");
  double worst_gap = 1e9;
  for (std::size_t s = 0; s < sections.size() && s < limit; ++s) {
    const auto& section = sections[s];
    const auto reference = speech::parse_reference_text(section.ref_text);
    const auto voice = speech::testing::learner_voice();
    const auto right_audio = speech::testing::read_aloud(section.spoken, Reading::right, voice);
    const Outcome right = evaluate(reference, right_audio);
    const Outcome tones = evaluate(
        reference, speech::testing::read_aloud(section.spoken, Reading::wrong_tones, voice));
    const Outcome other = evaluate(
        reference, speech::testing::read_aloud(section.spoken, Reading::other_syllables, voice));
    // A silent answer as long as the right reading.
    const Outcome silent = evaluate(reference, std::vector<std::int16_t>(right_audio.size(), 0));
    // sox's pitch effect is given in cents, so 400 raises the voice four semitones, the "pitch+4"
    // column.
    const Outcome higher =
        evaluate(reference, speech::testing::through_sox(right_audio, "pitch 400"));
    const Outcome slow =
        evaluate(reference, speech::testing::through_sox(right_audio, "tempo 0.75"));
    const Outcome fast =
        evaluate(reference, speech::testing::through_sox(right_audio, "tempo 1.3"));
    // The real-time factor comes from the right reading alone, and levels are printed only for the
    // right, wrong-tone, other-syllable and raised-pitch answers.
    std::printf("%-26s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.4f  %s | %s | %s | %s\n",
                section.name.c_str(), right.overall, tones.overall, other.overall, silent.overall,
                higher.overall, slow.overall, fast.overall, right.seconds / right.audio,
                levels_text(right).c_str(), levels_text(tones).c_str(), levels_text(other).c_str(),
                levels_text(higher).c_str());
    // Only the two wrong readings count toward the gap. If no section runs, the printed gap stays
    // 1e9.
    worst_gap = std::min({worst_gap, right.overall - tones.overall, right.overall - other.overall});
  }
  std::printf("smallest gap right − wrong: %.1f\n", worst_gap);
  return 0;
}
