// The learner's weak points: scores of read characters and words grouped by the sound classes that
// learners of the test most often confuse (retroflex and flat initials, n/l, f/h, front and back
// nasal finals) and by tone.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrix::server::api::learning {

using nlohmann::json;

// One reading: a character or word, the pinyin of each of its syllables, and its score 0 to 100
// (a character read right counts 100, inaccurately 50, wrongly 0).
struct WeaknessSample {
  std::string text;
  std::vector<std::string> pinyin;
  int score = 0;
};

inline constexpr int kWeakBelow = 80;  // an average below this is a weak point

// {summary, groups: [{key, title, count, worst, weak, items}]}: a group lists each text once with
// its `average` and the `confidence_level` that average stands for (1 from 80, 2 from 40, else 3);
// `items` holds the group's texts weakest first, `weak` those below 80, `count` the texts and
// `worst` the lowest average (0 when empty). Groups with weak points come first, weakest first;
// every group is present.
json analyse_weakness(const std::vector<WeaknessSample>& samples);

// The level an average score stands for.
int level_for_average(int average);

}  // namespace kestrix::server::api::learning
