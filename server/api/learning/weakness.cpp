/*
 * Finds a learner's weak points from scored readings. Each sample's syllables are parsed and
 * checked against a fixed list of sound-class and tone categories, and the score is added to a
 * per-text tally in every category it meets. Each category then becomes a group of texts with
 * their rounded averages, sorted weakest first. Groups with weak texts lead, ordered by mean, and
 * empty groups trail. The result is JSON, with a summary sentence naming up to three of the
 * leading weak groups.
 */
#include "api/learning/weakness.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "api/learning/pinyin_syllable.hpp"

namespace kestrix::server::api::learning {
namespace {

// Caps on the entries listed in a group's weak and items arrays; count still reports every text in
// the group.
constexpr std::size_t kMostWeak = 8;
constexpr std::size_t kMostItems = 20;
constexpr std::size_t kGroupsNamedInSummary = 3;

bool initial_in(const Syllable& s, std::initializer_list<const char*> initials) {
  for (const char* initial : initials) {
    if (s.initial == initial) return true;
  }
  return false;
}

struct Category {
  const char* key;
  const char* title;
  const char* name;  // as the summary names it
  // The test a parsed syllable must pass for the category to claim the reading.
  std::function<bool(const Syllable&)> holds;
};

// Built once on first call. Its order sets each group's index in the tallies and breaks ties
// between groups of equal mean.
const std::vector<Category>& categories() {
  static const std::vector<Category> kCategories{
      {"retroflex", "翘舌音 zh ch sh r", "翘舌音",
       [](const Syllable& s) {
         return initial_in(s, {"zh", "ch", "sh", "r"});
       }},
      {"flat", "平舌音 z c s", "平舌音",
       [](const Syllable& s) {
         return initial_in(s, {"z", "c", "s"});
       }},
      {"nasal_lateral", "鼻音与边音 n l", "鼻边音",
       [](const Syllable& s) {
         return initial_in(s, {"n", "l"});
       }},
      {"f_h", "唇齿音与舌根音 f h", "f/h 声母",
       [](const Syllable& s) {
         return initial_in(s, {"f", "h"});
       }},
      {"front_nasal", "前鼻韵母 -n", "前鼻韵母",
       [](const Syllable& s) { return s.final.ends_with("n"); }},
      {"back_nasal", "后鼻韵母 -ng", "后鼻韵母",
       [](const Syllable& s) { return s.final.ends_with("ng"); }},
      {"tone1", "阴平（第一声）", "阴平", [](const Syllable& s) { return s.tone == 1; }},
      {"tone2", "阳平（第二声）", "阳平", [](const Syllable& s) { return s.tone == 2; }},
      {"tone3", "上声（第三声）", "上声", [](const Syllable& s) { return s.tone == 3; }},
      {"tone4", "去声（第四声）", "去声", [](const Syllable& s) { return s.tone == 4; }},
      {"neutral", "轻声", "轻声", [](const Syllable& s) { return s.tone == 0; }},
  };
  return kCategories;
}

struct Tally {
  long sum = 0;
  int readings = 0;
  // Rounds half away from zero, so a sum of 75 over 2 readings gives 38. A Tally exists only after
  // its first reading, so readings is never zero here.
  int average() const { return static_cast<int>(std::lround(static_cast<double>(sum) / readings)); }
};

struct Entry {
  std::string text;
  int average;
};

struct Group {
  std::size_t index;
  std::vector<Entry> entries;  // weakest first
  std::size_t weak = 0;
  // The plain mean of the entries' averages, not weighted by how often each text was read.
  double mean = 0;
};

json entry_json(const Entry& entry) {
  return {{"text", entry.text},
          {"confidence_level", level_for_average(entry.average)},
          {"average", entry.average}};
}

}  // namespace

int level_for_average(int average) {
  // Level 1 begins exactly at the weak threshold, so every non-weak text is level 1.
  if (average >= kWeakBelow) return 1;
  if (average >= 40) return 2;
  return 3;
}

json analyse_weakness(const std::vector<WeaknessSample>& samples) {
  const auto& all = categories();
  std::vector<std::map<std::string, Tally>> tallies(all.size());
  std::set<std::string> texts;
  for (const auto& sample : samples) {
    // A sample with empty text is ignored entirely and does not count toward the summary's total.
    if (sample.text.empty()) continue;
    texts.insert(sample.text);
    // Scores outside 0 to 100 are clamped before they enter a tally.
    const int score = std::clamp(sample.score, 0, 100);
    // A word counts once in a group however many of its syllables belong there.
    std::vector<bool> counted(all.size(), false);
    for (const auto& pinyin : sample.pinyin) {
      auto syllable = parse_syllable(pinyin);
      // Unparseable syllables are skipped, though the text still counts toward the summary total.
      if (!syllable) continue;
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (counted[i] || !all[i].holds(*syllable)) continue;
        counted[i] = true;
        auto& tally = tallies[i][sample.text];
        tally.sum += score;
        ++tally.readings;
      }
    }
  }

  std::vector<Group> groups;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Group group{i, {}, 0, 0};
    // The map yields texts in byte order, and the stable sort keeps that order among equal
    // averages.
    for (const auto& [text, tally] : tallies[i]) group.entries.push_back({text, tally.average()});
    std::stable_sort(group.entries.begin(), group.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.average < b.average; });
    double sum = 0;
    for (const auto& entry : group.entries) {
      sum += entry.average;
      if (entry.average < kWeakBelow) ++group.weak;
    }
    group.mean = group.entries.empty() ? 0 : sum / group.entries.size();
    groups.push_back(std::move(group));
  }
  // Rank 0 is groups with a weak text, 1 is groups with texts but none weak, and 2 is empty
  // groups.
  auto rank = [](const Group& g) { return g.weak > 0 ? 0 : (g.entries.empty() ? 2 : 1); };
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // Lower mean goes first within ranks 0 and 1. Empty groups compare equal and so keep category
    // order.
    return rank(a) < 2 && a.mean < b.mean;
  });

  json out_groups = json::array();
  std::vector<std::string> weak_names;
  for (const auto& group : groups) {
    const auto& category = all[group.index];
    json weak = json::array(), items = json::array();
    for (const auto& entry : group.entries) {
      // Entries are already weakest first, so the capped lists hold the lowest averages.
      if (entry.average < kWeakBelow && weak.size() < kMostWeak) weak.push_back(entry_json(entry));
      if (items.size() < kMostItems) items.push_back(entry_json(entry));
    }
    // Names are collected in sorted group order, so the summary names the weakest groups first.
    if (group.weak > 0) weak_names.push_back(category.name);
    out_groups.push_back({{"key", category.key},
                          {"title", category.title},
                          {"count", group.entries.size()},
                          {"worst", group.entries.empty() ? 0 : group.entries.front().average},
                          {"weak", std::move(weak)},
                          {"items", std::move(items)}});
  }

  std::string summary;
  // Reached when there are no samples or every sample had empty text.
  if (texts.empty()) {
    summary = "还没有练习数据，完成每日训练或测试后，这里会分析你的弱项";
  } else if (weak_names.empty()) {
    summary = "近期练习的 " + std::to_string(texts.size()) + " 个字词暂无明显弱项，继续保持";
  } else {
    std::string named;
    for (std::size_t i = 0; i < weak_names.size() && i < kGroupsNamedInSummary; ++i) {
      named += (i == 0 ? "" : "、") + weak_names[i];
    }
    summary = "近期练习的 " + std::to_string(texts.size()) + " 个字词中，" + named +
              "失分较多，建议优先练习";
  }
  return {{"summary", summary}, {"groups", std::move(out_groups)}};
}

}  // namespace kestrix::server::api::learning
