// A simulated-exam paper as the records area needs it: its title and the four sections.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "storage/database.hpp"

namespace kestrix::server::api::records {

using nlohmann::json;

inline constexpr int kExamPaperKind = 2;  // papers.fast of a simulated exam

// "monosyllable", "polysyllabic", "reading", "proposition" for test types 1 to 4.
const char* section_name(int test_type);

struct ExamPaper {
  std::int64_t id = 0;
  std::string title;
  int fast = 0;
  json details = json::object();

  // The section of test type 1 to 4 (an empty object when the paper lacks it).
  const json& section(int test_type) const;
  // The section's `words` (an empty list when absent).
  const json& words(int test_type) const;
  // The section's `audio_max_mock` when positive, else the built-in limit.
  int time_limit(int test_type) const;
};

std::optional<ExamPaper> load_paper(storage::Connection& db, std::int64_t paper_id);

// Papers do not change once seeded: each is read and parsed once per server, then shared by every
// submission to it.
class ExamPaperCache {
 public:
  // Null when there is no such paper.
  std::shared_ptr<const ExamPaper> find(storage::Connection& db, std::int64_t paper_id);

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::int64_t, std::shared_ptr<const ExamPaper>> papers_;
};

}  // namespace kestrix::server::api::records
