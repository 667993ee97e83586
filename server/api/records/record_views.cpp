#include "api/records/record_views.hpp"

#include <algorithm>

#include "api/api_call.hpp"
#include "api/local_time.hpp"
#include "api/records/answer_marking.hpp"
#include "api/records/exam_paper.hpp"
#include "api/records/exam_scoring.hpp"
#include "api/records/record_submission.hpp"

namespace kestrix::server::api::records {
namespace {

struct RecordRow {
  std::int64_t id = 0;
  std::int64_t paper_id = 0;
  int fast = 0;
  bool complete = false;
  double total_score = 0;
  std::string level_title;
  std::int64_t created_at = 0;
  std::int64_t completed_at = 0;
};

RecordRow own_record(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  auto row = db.prepare(
      "SELECT id, paper_id, fast, complete, total_score, level_title, created_at, "
      "COALESCE(completed_at, 0) FROM exam_records WHERE id = ?1 AND user_id = ?2");
  row.bind_all(record_id, user_id);
  // Someone else's record is answered as if it did not exist.
  if (!row.step()) throw ApiError("考试记录不存在");
  RecordRow record;
  record.id = row.integer(0);
  record.paper_id = row.integer(1);
  record.fast = static_cast<int>(row.integer(2));
  record.complete = row.integer(3) != 0;
  record.total_score = row.real(4);
  record.level_title = row.text(5);
  record.created_at = row.integer(6);
  record.completed_at = row.integer(7);
  return record;
}

std::string fast_text(int fast) { return fast == kExamPaperKind ? "模拟考试" : "普通"; }

std::string paper_title_or_default(const std::string& title) {
  return title.empty() ? "已删除的试卷" : title;
}

json parse_or(const std::string& text, json fallback) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

std::string masked_mobile(const std::string& mobile) {
  if (mobile.size() < 7) return "考生";
  return mobile.substr(0, 3) + "****" + mobile.substr(mobile.size() - 4);
}

}  // namespace

json transcript_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  const RecordRow record = own_record(db, user_id, record_id);
  const ItemScores scores = record_scores(db, record.id);
  // A finished record keeps the total and level it was closed with.
  const double total = record.complete ? record.total_score : scores.total;
  const std::string level = record.complete ? record.level_title : scores.level;
  return {{"record_id", record.id},
          {"complete", record.complete ? 1 : 0},
          {"monosyllable_score", scores.item[1]},
          {"polysyllabic_score", scores.item[2]},
          {"reading_score", scores.item[3]},
          {"proposition_score", scores.item[4]},
          {"total_score", total},
          {"testing_level", {{"title", level}}}};
}

json detail_view(storage::Connection& db, std::int64_t user_id, std::int64_t record_id) {
  const RecordRow record = own_record(db, user_id, record_id);
  const ExamPaper paper = load_paper(db, record.paper_id).value_or(ExamPaper{});

  json details = json::object();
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
  details["proposition"]["id"] = nullptr;
  details["proposition"]["paper_result"] = "";
  details["proposition"]["ai_status"] = 0;

  auto rows = db.prepare(
      "SELECT a.id, a.test_type, a.test_id, a.usage_time, a.mine_audio, a.zy_audio_url, "
      "a.paper_result, a.score, a.error_count, a.words, COALESCE(j.status, 0) "
      "FROM exam_answers a LEFT JOIN exam_ai_analyses j ON j.answer_id = a.id "
      "WHERE a.record_id = ?1");
  rows.bind_all(record.id);
  while (rows.step()) {
    const auto type = static_cast<int>(rows.integer(1));
    if (type < 1 || type > kItemCount) continue;
    json& section = details[section_name(type)];
    section["record_details_id"] = rows.integer(0);
    section["test_id"] = rows.text(2);
    section["usage_time"] = rows.integer(3);
    section["mine_audio"] = rows.text(4);
    section["zy_audio_url"] = rows.text(5);
    section["total_score"] = rows.real(7);
    section["error_number"] = rows.integer(8);
    section["words"] = parse_or(rows.text(9), json::array());
    if (type == 4) {
      section["id"] = rows.integer(0);
      section["paper_result"] = rows.text(6);
      section["ai_status"] = rows.integer(10);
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

json list_view(storage::Connection& db, std::int64_t user_id, const ListQuery& query) {
  json lists = json::array();
  {
    auto rows = db.prepare(R"sql(
        SELECT r.id, r.total_score, r.level_title, r.created_at, r.completed_at, r.fast,
               COALESCE(p.title, '')
        FROM exam_records r LEFT JOIN papers p ON p.id = r.paper_id
        WHERE r.user_id = ?1 AND r.complete = 1 AND (?2 = 0 OR r.fast = ?2)
        ORDER BY r.completed_at DESC, r.id DESC LIMIT ?3 OFFSET ?4)sql");
    rows.bind_all(user_id, query.fast, query.page.limit, query.page.offset());
    while (rows.step()) {
      lists.push_back({{"id", rows.integer(0)},
                       {"record_id", rows.integer(0)},
                       {"total_score", rows.real(1)},
                       {"testing_level", rows.text(2)},
                       {"create_time_text", local_time_text(rows.integer(3))},
                       {"result_time_text", local_time_text(rows.integer(4))},
                       {"fast", rows.integer(5)},
                       {"fast_text", fast_text(static_cast<int>(rows.integer(5)))},
                       {"paper_title", paper_title_or_default(rows.text(6))}});
    }
  }
  std::int64_t total = 0;
  {
    auto count = db.prepare(
        "SELECT count(*) FROM exam_records WHERE user_id = ?1 AND complete = 1 "
        "AND (?2 = 0 OR fast = ?2)");
    count.bind_all(user_id, query.fast);
    if (count.step()) total = count.integer(0);
  }
  json data = {{"lists", lists},
               {"test_total", total},
               {"page", query.page.page},
               {"limit", query.page.limit}};
  if (!query.chart) return data;

  // The window starts at local midnight (days - 1) days before today.
  const std::int64_t window_start =
      local_midnight(add_days(local_date_of(query.now), -(query.days - 1)));

  json dates = json::array(), everyday = json::array(), best = json::array();
  double best_so_far = 0;
  auto rows = db.prepare(R"sql(
      SELECT total_score, completed_at FROM exam_records
      WHERE user_id = ?1 AND complete = 1 AND (?2 = 0 OR fast = ?2) AND completed_at >= ?3
      ORDER BY completed_at, id)sql");
  rows.bind_all(user_id, query.fast, window_start);
  while (rows.step()) {
    const double score = rows.real(0);
    best_so_far = dates.empty() ? score : std::max(best_so_far, score);
    dates.push_back(local_time_text(rows.integer(1), "%m-%d %H:%M"));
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

json ranking_view(storage::Connection& db, const Page& page) {
  json items = json::array();
  {
    auto rows = db.prepare(R"sql(
        WITH best AS (
          SELECT id, user_id, total_score, level_title, completed_at,
                 ROW_NUMBER() OVER (PARTITION BY user_id
                                    ORDER BY total_score DESC, completed_at, id) AS nth
          FROM exam_records WHERE complete = 1 AND fast = ?1)
        SELECT b.id, b.user_id, b.total_score, b.level_title, u.nickname, u.avatar,
               u.mock_exam_avatar, u.mobile
        FROM best b JOIN users u ON u.id = b.user_id
        WHERE b.nth = 1
        ORDER BY b.total_score DESC, b.completed_at, b.id
        LIMIT ?2 OFFSET ?3)sql");
    rows.bind_all(kExamPaperKind, page.limit, page.offset());
    std::int64_t rank = page.offset();
    while (rows.step()) {
      std::string nickname = rows.text(4);
      if (nickname.empty()) nickname = masked_mobile(rows.text(7));
      std::string avatar = rows.text(5);
      if (avatar.empty()) avatar = rows.text(6);
      items.push_back({{"rank", ++rank},
                       {"id", rows.integer(0)},
                       {"user_id", rows.integer(1)},
                       {"user_nickname", nickname},
                       {"user_avatar", avatar},
                       {"total_score", rows.real(2)},
                       {"score", rows.real(2)},
                       {"testing_level", rows.text(3)}});
    }
  }
  std::int64_t total = 0;
  {
    auto count = db.prepare(
        "SELECT count(DISTINCT user_id) FROM exam_records WHERE complete = 1 AND fast = ?1");
    count.bind_all(kExamPaperKind);
    if (count.step()) total = count.integer(0);
  }
  return {{"items", items}, {"total", total}, {"page", page.page}, {"limit", page.limit}};
}

}  // namespace kestrix::server::api::records
