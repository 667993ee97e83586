// What the result, answer-detail, record-list and ranking screens read about exam records.
// Every view of a record checks that it belongs to the learner asking.
#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "api/paging.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api::records {

using nlohmann::json;

// "/challenge/transcript": the score sheet.
json transcript_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id);

// "/test_paper/recordDetail": the four sections with their marked words.
json detail_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id);

struct ListQuery {
  Page page{1, 15};
  int fast = 0;  // 0: every kind
  bool chart = false;
  int days = 7;
  std::time_t now = 0;  // the chart's window ends today (local time)
};

// "/test_paper/recordList": finished records, newest first, paged: `lists`, `test_total`. With
// `chart` also `chart` = {days, start_date "YYYY-MM-DD" (local midnight days - 1 days ago),
// dates ["MM-DD HH:MM"], everyday [score], best [best score so far]}: every finished record in
// the window, oldest first, whatever the page — the profile's two trend lines.
json list_view(storage::Connection& db, std::int64_t user_id, const ListQuery& query);

// "/challenge/paperRecords": each learner's best finished exam, best first.
json ranking_view(storage::Connection& db, const Page& page);


}  // namespace kestrix::server::api::records
