/*
 * Answers the records area's questions about a seeded exam paper. section and words look details
 * up by the test type's name and fall back to static empty values. time_limit prefers the paper's
 * own limit. ExamPaperCache loads each paper once and hands every caller the same shared instance.
 */
#include "api/records/exam_paper.hpp"

#include <cmath>

#include "api/content/content_store.hpp"
#include "api/records/exam_scoring.hpp"

namespace kestrix::server::api::records {

const char* section_name(int test_type) {
  switch (test_type) {
    case 1:
      return "monosyllable";
    case 2:
      return "polysyllabic";
    case 3:
      return "reading";
    case 4:
      return "proposition";
    default:
      return "";
  }
}

const json& ExamPaper::section(int test_type) const {
  static const json kEmpty = json::object();
  auto it = details.find(section_name(test_type));
  // Returned references point into details or into a static empty, so they live as long as the
  // paper does.
  return it != details.end() && it->is_object() ? *it : kEmpty;
}

const json& ExamPaper::words(int test_type) const {
  static const json kNone = json::array();
  const json& part = section(test_type);
  auto it = part.find("words");
  return it != part.end() && it->is_array() ? *it : kNone;
}

int ExamPaper::time_limit(int test_type) const {
  // Checked before indexing kBuiltInTimeLimit, which has entries only for 0 to 4.
  if (test_type < 1 || test_type > kItemCount) return 0;
  const json& part = section(test_type);
  auto it = part.find("audio_max_mock");
  double seconds = 0;
  if (it != part.end()) {
    if (it->is_number()) {
      seconds = it->get<double>();
    } else if (it->is_string()) {
      // Papers written by hand sometimes carry the number as text.
      try {
        seconds = std::stod(it->get<std::string>());
      } catch (const std::exception&) {
        seconds = 0;
      }
    }
  }
  // Rounded to whole seconds: "212.6" gives 213. Unparsable text, zero, negatives and non-finite
  // values fall back to the built-in limit, e.g. 210 for item 1.
  if (std::isfinite(seconds) && seconds > 0) return static_cast<int>(std::lround(seconds));
  return kBuiltInTimeLimit[test_type];
}

std::optional<ExamPaper> load_paper(storage::Connection& db, std::int64_t paper_id) {
  auto stored = content::find_paper(db, paper_id);
  if (!stored) return std::nullopt;
  return ExamPaper{stored->id, std::move(stored->title), static_cast<int>(stored->fast),
                   std::move(stored->details)};
}

std::shared_ptr<const ExamPaper> ExamPaperCache::find(storage::Connection& db,
                                                     std::int64_t paper_id) {
  {
    std::shared_lock lock(mutex_);
    if (auto found = papers_.find(paper_id); found != papers_.end()) return found->second;
  }
  // Loaded outside any lock, so two first requests may both load. try_emplace keeps whichever was
  // stored first, and both callers receive that one. An absent paper is not cached and is looked
  // up again on every call.
  auto loaded = load_paper(db, paper_id);
  if (!loaded) return nullptr;
  auto paper = std::make_shared<const ExamPaper>(std::move(*loaded));
  std::unique_lock lock(mutex_);
  return papers_.try_emplace(paper_id, std::move(paper)).first->second;
}

}  // namespace kestrix::server::api::records
