// How the native benchmarks measure and print, as bench/figures.mjs does for the others: every
// figure with its spread (min / median / max over repeats), a ratio against a baseline from
// paired measurements taken in turn. `scripts/bench --quick` sets BENCH_QUICK=1 for fewer repeats.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::bench {

inline int repeats(int full, int quick) {
  const char* setting = std::getenv("BENCH_QUICK");
  return setting != nullptr && std::string_view(setting) == "1" ? quick : full;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "min 1.2 / median 1.4 / max 2.0 ms"
inline std::string spread(const std::vector<double>& values, int digits, std::string_view unit) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[160];
  std::snprintf(text, sizeof text, "min %.*f / median %.*f / max %.*f%s%.*s", digits, *low, digits,
                median(values), digits, *high, unit.empty() ? "" : " ",
                static_cast<int>(unit.size()), unit.data());
  return text;
}

inline void print_figure(std::string_view name, const std::vector<double>& values, int digits,
                         std::string_view unit, std::string_view note = {}) {
  std::printf("%-44.*s %s%.*s\n", static_cast<int>(name.size()), name.data(),
              spread(values, digits, unit).c_str(), static_cast<int>(note.size()), note.data());
}

// One figure against its baseline: both sides' spread, then the spread of the pair-by-pair ratios.
inline void print_ratio(std::string_view name, const std::vector<double>& measured,
                        std::string_view baseline_name, const std::vector<double>& baseline,
                        int digits, std::string_view unit, std::string_view goal = {}) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < measured.size() && i < baseline.size(); ++i)
    ratios.push_back(measured[i] / baseline[i]);
  print_figure(name, measured, digits, unit);
  print_figure("  baseline: " + std::string(baseline_name), baseline, digits, unit);
  print_figure("  ratio, pair by pair", ratios, 2, "x",
               goal.empty() ? std::string() : " (goal " + std::string(goal) + ")");
}

}  // namespace kestrix::bench
