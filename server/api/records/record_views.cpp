/*
 * Builds the JSON replies for the score sheet, the answer detail, the finished-record list with
 * its optional trend chart, and the ranking. Each single-record view first goes through
 * own_record, so another learner's record is refused exactly like a missing one. It then combines
 * the records store's rows with the item scores from record_scores. An open record shows the total
 * and level computed from its answers at read time; a closed record shows the total and level
 * stored when it was closed. The list and the ranking read only finished records and are paged
 * through Page.
 */
#include "api/records/record_views.hpp"

#include <algorithm>

#include "api/api_call.hpp"
#include "api/local_time.hpp"
#include "api/records/answer_marking.hpp"
#include "api/records/exam_paper.hpp"
#include "api/records/exam_scoring.hpp"
#include "api/records/record_submission.hpp"
#include "api/records/records_store.hpp"

namespace kestrix::server::api::records {
namespace {

// Someone else's record is answered as if it did not exist.
StoredRecord own_record(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  // The lookup filters on both id and user_id, which is why a foreign record and a missing one
  // both come back empty.
  auto record = find_own_record(db, user_id, record_id);
  if (!record) throw ApiError("考试记录不存在");
  return *record;
}

// Only the exam-paper kind gets its own label; every other value of fast, including unknown ones,
// gets the ordinary label.
std::string fast_text(int fast) { return fast == kExamPaperKind ? "模拟考试" : "普通"; }

// An empty title stands for a paper that no longer exists: finished_records turns a missing paper
// into '', and detail_view falls back to a default ExamPaper.
std::string paper_title_or_default(const std::string& title) {
  return title.empty() ? "已删除的试卷" : title;
}

// Parsing with exceptions off returns a discarded value for malformed text. A corrupt stored
// column therefore shows the fallback instead of failing the whole view.
json parse_or(const std::string& text, json fallback) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

// Keeps the first three and the last four characters, so "13812345678" becomes "138****5678". Any
// text shorter than seven bytes is replaced by the generic label.
std::string masked_mobile(const std::string& mobile) {
  if (mobile.size() < 7) return "考生";
  return mobile.substr(0, 3) + "****" + mobile.substr(mobile.size() - 4);
}

}  // namespace

// Item scores always come from the stored answers, even for a closed record; only the total and
// level switch to the stored values.
json transcript_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  const StoredRecord record = own_record(db, user_id, record_id);
  const ItemScores scores = record_scores(db, record.id);
  // A finished record keeps the total and level it was closed with.
  const double total = record.complete ? record.total_score : scores.total;
  const std::string level = record.complete ? record.level_title : scores.level;
  // complete is sent as 1 or 0, not as a JSON bool. item[0] is never read: indexes 1 to 4 are the
  // four test types.
  return {{"record_id", record.id},
          {"complete", record.complete ? 1 : 0},
          {"monosyllable_score", scores.item[1]},
          {"polysyllabic_score", scores.item[2]},
          {"reading_score", scores.item[3]},
          {"proposition_score", scores.item[4]},
          {"total_score", total},
          {"testing_level", {{"title", level}}}};
}

// Every section is first filled with defaults so that all of them appear even when unanswered.
// Each stored answer then overwrites the fields of its own section.
json detail_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  const StoredRecord record = own_record(db, user_id, record_id);
  const ExamPaper paper = load_paper(db, record.paper_id).value_or(ExamPaper{});

  json details = json::object();
  // type runs from 1 to kItemCount. section_name gives the JSON key for a type, and kFullMarks is
  // indexed by the same type.
  for (int type = 1; type <= kItemCount; ++type) {
    details[section_name(type)] = {{"full_marks", kFullMarks[type]},
                                   {"total_score", 0},
                                   {"error_number", 0},
                                   {"record_details_id", nullptr},
                                   {"test_id", ""},
                                   {"usage_time", 0},
                                   {"mine_audio", ""},
                                   {"zy_audio_url", ""},
                                   // Unanswered: the paper's words, none of them read.
                                   {"words", mark_answer(paper.words(type), {}).words}};
  }
  // Only the proposition section (type 4) carries id, paper_result and ai_status. These are
  // defaults; the loop below overwrites them when a type-4 answer exists.
  details["proposition"]["id"] = nullptr;
  details["proposition"]["paper_result"] = "";
  details["proposition"]["ai_status"] = 0;

  for (const AnswerDetail& answer : record_answers(db, record.id)) {
    const int type = answer.test_type;
    // Rows with an out-of-range type are skipped, so they cannot add an extra section key or index
    // past kFullMarks.
    if (type < 1 || type > kItemCount) continue;
    json& section = details[section_name(type)];
    section["record_details_id"] = answer.id;
    section["test_id"] = answer.test_id;
    section["usage_time"] = answer.usage_time;
    section["mine_audio"] = answer.mine_audio;
    section["zy_audio_url"] = answer.zy_audio_url;
    section["total_score"] = answer.score;
    section["error_number"] = answer.error_count;
    // The stored marked words replace the paper's unread words. If the stored JSON does not parse,
    // the section shows an empty array instead.
    section["words"] = parse_or(answer.words_json, json::array());
    if (type == 4) {
      section["id"] = answer.id;
      section["paper_result"] = answer.paper_result;
      section["ai_status"] = answer.ai_status;
    }
  }

  const ItemScores scores = record_scores(db, record.id);
  return {{"details", details},
          {"record",
           {{"id", record.id},
            {"paper_id", record.paper_id},
            {"paper_title", paper_title_or_default(paper.title)},
            {"complete", record.complete ? 1 : 0},
            {"total_score", record.complete ? record.total_score : scores.total},
            {"testing_level", record.complete ? record.level_title : scores.level},
            {"create_time_text", local_time_text(record.created_at)}}}};
}

// The page of records and test_total both filter on query.fast, where 0 matches every kind. This
// keeps the count consistent with the list.
json list_view(storage::Connection& db, std::int64_t user_id, const ListQuery& query) {
  json lists = json::array();
  for (const FinishedRecord& record : finished_records(db, user_id, query.fast, query.page)) {
    lists.push_back({{"id", record.id},
                     {"record_id", record.id},
                     {"total_score", record.total_score},
                     {"testing_level", record.level_title},
                     {"create_time_text", local_time_text(record.created_at)},
                     {"result_time_text", local_time_text(record.completed_at)},
                     {"fast", record.fast},
                     {"fast_text", fast_text(record.fast)},
                     {"paper_title", paper_title_or_default(record.paper_title)}});
  }
  json data = {{"lists", lists},
               {"test_total", count_finished_records(db, user_id, query.fast)},
               {"page", query.page.page},
               {"limit", query.page.limit}};
  // Without chart the reply ends here. The chart below does not depend on the page at all.
  if (!query.chart) return data;

  // The window starts at local midnight (days - 1) days before today.
  const std::int64_t window_start =
      local_midnight(add_days(local_date_of(query.now), -(query.days - 1)));

  json dates = json::array(), everyday = json::array(), best = json::array();
  double best_so_far = 0;
  for (const auto& [score, completed_at] :
       finished_scores_since(db, user_id, query.fast, window_start)) {
    // The best line is a running maximum, and the first point seeds it with its own score. Scores
    // 80, 75, 90 give best 80, 80, 90.
    best_so_far = dates.empty() ? score : std::max(best_so_far, score);
    dates.push_back(local_time_text(completed_at, "%m-%d %H:%M"));
    everyday.push_back(score);
    best.push_back(best_so_far);
  }
  data["chart"] = {{"days", query.days},
                   {"start_date", local_time_text(window_start, "%Y-%m-%d")},
                   {"dates", dates},
                   {"everyday", everyday},
                   {"best", best}};
  return data;
}

// rank starts at the page's offset and is incremented before each use. With an offset of 50, the
// first row of the page is rank 51.
json ranking_view(storage::Connection& db, const Page& page) {
  json items = json::array();
  std::int64_t rank = page.offset();
  for (const BestResult& best : best_results(db, kExamPaperKind, page)) {
    // A learner without a nickname is shown by the masked mobile number. A learner without an
    // avatar falls back to mock_exam_avatar.
    const std::string nickname = best.nickname.empty() ? masked_mobile(best.mobile) : best.nickname;
    const std::string avatar = best.avatar.empty() ? best.mock_exam_avatar : best.avatar;
    items.push_back({{"rank", ++rank},
                     {"id", best.record_id},
                     {"user_id", best.user_id},
                     {"user_nickname", nickname},
                     {"user_avatar", avatar},
                     {"total_score", best.total_score},
                     {"score", best.total_score},
                     {"testing_level", best.level_title}});
  }
  // total counts distinct learners with a finished exam, matching the one row per learner that
  // best_results returns.
  return {{"items", items},
          {"total", count_ranked_learners(db, kExamPaperKind)},
          {"page", page.page},
          {"limit", page.limit}};
}

}  // namespace kestrix::server::api::records
