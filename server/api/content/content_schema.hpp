// Tables of the content area (papers themselves live in the shared `papers` table).
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::content {

inline constexpr int kExamPaperKind = 2;      // papers.fast: simulated exam
inline constexpr int kPracticePaperKind = 5;  // practice centre, one test_type each
inline constexpr int kSpecialPaperKind = 6;   // special practice, read whole in one recording

// Brings the area's tables up to the newest step.
void migrate_content_schema(storage::Connection& db);

}  // namespace kestrix::server::api::content
