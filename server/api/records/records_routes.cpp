/*
 * Registers the records endpoints and turns each request into validated inputs before handing them
 * to record_submission, record_views or records_store. Every handler first reads the learner from
 * the call, then checks its parameters and refuses malformed ones with ApiError. Answer submission
 * grades from the speech service's kept evaluation and writes through the shared GroupCommit.
 * Evaluation logs are rationed per learner over a rolling day inside one transaction. AI analysis
 * goes through an AiJobQueue held only by the aiAnalyze handler. Registration migrates the
 * learning, records and speech schemas under one lease before any route is added.
 */
#include "api/records/records_routes.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "api/learning/learning_schema.hpp"
#include "api/paging.hpp"
#include "api/records/ai_job_queue.hpp"
#include "api/records/exam_paper.hpp"
#include "api/records/exam_scoring.hpp"
#include "api/records/record_submission.hpp"
#include "api/records/record_views.hpp"
#include "api/records/records_schema.hpp"
#include "api/records/records_store.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "api/speech_service/speech_schema.hpp"

namespace kestrix::server::api {
namespace {

// What one learner's evaluation logs may take in a day: a whole exam logs well under 1 MB.
constexpr std::int64_t kPaperLogQuotaBytes = 8 * 1024 * 1024;
// This is a rolling window, not a calendar day: the quota counts rows whose created_at is later
// than now minus 86400 seconds.
constexpr std::int64_t kPaperLogWindowSeconds = 24 * 60 * 60;

using records::kExamPaperKind;

// Addresses, ids and transcripts are short; anything longer is not what the client sends.
constexpr std::size_t kMaxAddress = 2048;
// Both limits are compared with std::string::size, so they count bytes; a multibyte character uses
// more than one.
constexpr std::size_t kMaxTestId = 64;
constexpr std::size_t kMaxTranscript = 64 * 1024;
// A day is more than any item's time; a larger figure is a client fault.
constexpr double kMaxUsageSeconds = 24 * 3600;

// A missing key asks for the named item. A zero or negative id is instead refused as a parameter
// error naming the key.
std::int64_t required_id(const ApiCall& call, const std::string& key, const std::string& label) {
  auto id = call.integer(key);
  if (!id) throw ApiError("请提供" + label);
  if (*id <= 0) throw ApiError("参数错误: " + key);
  return *id;
}

// A missing key reads as empty text, which passes the limit.
std::string bounded_text(const ApiCall& call, const std::string& key, std::size_t limit) {
  std::string text = call.text_or(key, "");
  if (text.size() > limit) throw ApiError("参数错误: " + key + " 过长");
  return text;
}

int test_type_field(const ApiCall& call, const std::string& key) {
  auto type = call.integer(key);
  if (!type) throw ApiError("请提供题型");
  if (*type < 1 || *type > records::kItemCount) throw ApiError("题型只能是 1 到 4");
  return static_cast<int>(*type);
}

// Seconds as a number or numeric text; fractions are rounded.
int usage_time_field(const ApiCall& call) {
  // An absent field counts as 0 seconds, and so does an empty string, because it falls through
  // every branch. null, booleans, arrays and objects are refused. "12.6" becomes 13. "12s" is
  // refused because stod uses only 2 of its 3 characters. Unparseable text such as "abc" makes
  // stod throw; used is then forced to 0, so the length check refuses it.
  const json* field = call.value("usage_time");
  if (field == nullptr) return 0;
  double seconds = 0;
  if (field->is_number()) {
    seconds = field->get<double>();
  } else if (field->is_string() && !field->get_ref<const std::string&>().empty()) {
    const std::string& text = field->get_ref<const std::string&>();
    std::size_t used = 0;
    try {
      seconds = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size()) throw ApiError("参数错误: usage_time");
  } else if (!field->is_string()) {
    throw ApiError("参数错误: usage_time");
  }
  // The isfinite test catches "inf" and "nan", which stod accepts. The 86400 ceiling also keeps
  // the int conversion in range. lround rounds halves away from zero, so 0.5 becomes 1.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxUsageSeconds) {
    throw ApiError("参数错误: usage_time");
  }
  return static_cast<int>(std::lround(seconds));
}

// An absent flag defaults to 0 (false); any value other than 0 or 1 is refused.
bool flag_field(const ApiCall& call, const std::string& key) {
  const auto value = call.integer_or(key, 0);
  if (value != 0 && value != 1) throw ApiError("参数错误: " + key);
  return value == 1;
}

// All request fields are validated before the paper is loaded. The paper must exist and be of the
// exam-paper kind; otherwise it is refused as if missing.
ApiReply submit_record(ApiCall& call, records::ExamPaperCache& papers) {
  const auto user_id = call.user_id();
  const auto paper_id = required_id(call, "paper_id", "试卷");
  records::AnswerSubmission submission;
  submission.user_id = user_id;
  submission.test_type = test_type_field(call, "test_type");
  submission.test_id = bounded_text(call, "test_id", kMaxTestId);
  submission.usage_time = usage_time_field(call);
  // payload may be absent, null or an object. Absent or null leaves evaluation empty, so the
  // answer is stored without being graded from an evaluation; any other JSON type is refused.
  const json* payload = call.value("payload");
  if (payload != nullptr && !payload->is_null() && !payload->is_object()) {
    throw ApiError("评测结果格式错误：应为对象或空");
  }
  submission.mine_audio = bounded_text(call, "mine_audio", kMaxAddress);
  submission.paper_result = bounded_text(call, "paper_result", kMaxTranscript);
  submission.complete = flag_field(call, "complete");

  auto& context = call.context();
  // Each lease here is a temporary that lives only until the end of its statement. No connection
  // is held while submit_answer waits on the group commit.
  const auto paper = papers.find(*context.db.lease(), paper_id);
  if (!paper || paper->fast != kExamPaperKind) throw ApiError("试卷不存在");
  // The submitted result only names the evaluation; the answer is graded from the service's copy.
  if (payload != nullptr && payload->is_object()) {
    submission.evaluation = records::answer_evaluation(*context.db.lease(), context, *paper,
                                                       submission.test_type, *payload);
  }
  if (submission.evaluation) {
    // This only runs when an evaluation was found: the client's usage time is bounded by that
    // evaluation's recording length.
    submission.usage_time = records::usage_within_recording(
        submission.usage_time, submission.evaluation->recording_seconds);
  }
  const auto result = records::submit_answer(context.writes, *paper, submission);

  json data = {{"record_id", result.record_id},
               {"record_details_id", result.answer_id},
               {"complete", result.completed ? 1 : 0}};
  // The total and level are added only when this submission closed the attempt.
  if (result.completed) {
    data["total_score"] = result.total_score;
    data["testing_level"] = {{"title", result.level_title}};
  }
  return ApiReply(data, result.completed ? "考试已提交" : "提交成功");
}

// Any existing paper is accepted, not only exam papers, and fast defaults to the exam kind.
// Content is dumped compactly, with invalid UTF-8 replaced rather than throwing; absent content is
// stored as the text "null".
ApiReply log_paper_evaluation(ApiCall& call, records::ExamPaperCache& papers) {
  const auto user_id = call.user_id();
  const int text_type = test_type_field(call, "text_type");
  const auto paper_id = required_id(call, "test_paper_id", "试卷");
  const auto fast = call.integer_or("fast", kExamPaperKind);
  const json* content = call.value("content");
  const std::string content_text =
      content == nullptr ? "null" : content->dump(-1, ' ', false, json::error_handler_t::replace);

  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  auto db = call.context().db.lease();
  if (!papers.find(*db, paper_id)) throw ApiError("试卷不存在");
  // The usage sum and the insert share one transaction. A refusal throws before commit, so no row
  // is added.
  storage::Transaction transaction(*db);
  const auto stored = records::paper_log_bytes_since(*db, user_id, now - kPaperLogWindowSeconds);
  // The size is the byte length of the dumped text, which matches the byte sum in
  // paper_log_bytes_since. Example: 8,000,000 bytes stored plus 400,000 new bytes makes 8,400,000,
  // which exceeds 8,388,608 and is refused.
  if (stored + static_cast<std::int64_t>(content_text.size()) > kPaperLogQuotaBytes) {
    throw ApiError("评测记录过多（24 小时内最多 8MB），请稍后再试");
  }
  const auto id =
      records::insert_paper_log(*db, user_id, paper_id, text_type, fast, content_text, now);
  transaction.commit();
  return ApiReply(json{{"id", id}}, "已记录");
}

// The learner's copy of the recording may arrive after the answer; the recording the answer was
// graded from never changes.
ApiReply renew_record_detail(ApiCall& call) {
  // Ownership is checked through own_answer_audio, which matches on both answer id and user id.
  const auto user_id = call.user_id();
  const auto answer_id = required_id(call, "record_details_id", "答题记录");
  const std::string mine_audio = bounded_text(call, "mine_audio", kMaxAddress);
  const std::string zy_audio_url = bounded_text(call, "zy_audio_url", kMaxAddress);

  ServerContext& context = call.context();
  auto db = context.db.lease();
  const auto stored = records::own_answer_audio(*db, user_id, answer_id);
  if (!stored) throw ApiError("答题记录不存在");
  // The client sends empty text for "unknown"; the graded address may come in another spelling.
  if (!zy_audio_url.empty() && zy_audio_url != stored->second &&
      speech::media_path_of(context, zy_audio_url) !=
          speech::media_path_of(context, stored->second)) {
    throw ApiError("作答的评测录音不能更改");
  }
  if (!mine_audio.empty()) {
    records::update_answer_mine_audio(*db, answer_id, mine_audio,
                                      static_cast<std::int64_t>(std::time(nullptr)));
  }
  return ApiReply(json{{"record_details_id", answer_id}}, "已更新");
}

ApiReply transcript(ApiCall& call) {
  const auto user_id = call.user_id();
  const auto record_id = required_id(call, "record_id", "考试记录");
  auto db = call.context().db.lease();
  return ApiReply(records::transcript_view(*db, user_id, record_id));
}

ApiReply record_detail(ApiCall& call) {
  const auto user_id = call.user_id();
  // This endpoint takes the record id under the key "id", not "record_id".
  const auto record_id = required_id(call, "id", "考试记录");
  auto db = call.context().db.lease();
  return ApiReply(records::detail_view(*db, user_id, record_id));
}

// fast is not validated, and 0 means every kind. days is read and checked only when a chart is
// asked for; otherwise the default of 7 goes unused.
ApiReply record_list(ApiCall& call) {
  const auto user_id = call.user_id();
  records::ListQuery query;
  query.page = read_page(call, 15);
  query.fast = static_cast<int>(call.integer_or("fast", 0));
  query.chart = flag_field(call, "statistical_chart");
  if (query.chart) {
    query.days = static_cast<int>(call.integer_or("days", 7));
    if (query.days != 7 && query.days != 15 && query.days != 30 && query.days != 90) {
      throw ApiError("统计天数只能是 7、15、30 或 90");
    }
  }
  // now comes from the server clock; list_view derives today's local date from it.
  query.now = std::time(nullptr);
  auto db = call.context().db.lease();
  return ApiReply(records::list_view(*db, user_id, query));
}

ApiReply paper_records(ApiCall& call) {
  // The learner id is read and discarded: the ranking is the same for every caller.
  call.user_id();
  const Page page = read_page(call, 50);
  auto db = call.context().db.lease();
  return ApiReply(records::ranking_view(*db, page));
}

// Without an analysis row, the reply has status 0 and full marks only. Status 1 adds score,
// content, an empty error and the analysis, which becomes {} when it is not a JSON object. Status
// -1 adds only the error. Status 0 and 2 report just the status.
json ai_report(storage::Connection& db, std::int64_t answer_id, std::int64_t record_id) {
  json data = {{"details_id", answer_id},
               {"record_id", record_id},
               {"ai_status", 0},
               {"score_full", records::kFullMarks[4]}};
  const auto analysis = records::find_analysis(db, answer_id);
  if (!analysis) return data;
  data["ai_status"] = analysis->status;
  if (analysis->status == 1) {
    data["score"] = analysis->score;
    data["content"] = analysis->content;
    data["error"] = "";
    json parsed = json::parse(analysis->analysis_json, nullptr, false);
    data["analysis"] = parsed.is_object() ? parsed : json::object();
  } else if (analysis->status == -1) {
    data["error"] = analysis->error;
  }
  return data;
}

// details_id takes precedence over record_id, and either must belong to the learner. Through
// details_id the answer must be of type 4; through record_id the record's type-4 answer is looked
// up.
ApiReply ai_analyze(ApiCall& call, records::AiJobQueue& jobs) {
  const auto user_id = call.user_id();
  const auto details_id = call.integer("details_id");
  const auto record_id = call.integer("record_id");
  if (!details_id && !record_id) throw ApiError("请提供答题记录");

  std::int64_t answer_id = 0, answer_record = 0;
  {
    auto db = call.context().db.lease();
    if (details_id) {
      const auto answer = records::find_own_answer(*db, user_id, *details_id);
      if (!answer) throw ApiError("答题记录不存在");
      if (answer->test_type != 4) throw ApiError("只有命题说话的作答可以进行 AI 分析");
      answer_id = answer->answer_id;
      answer_record = answer->record_id;
    } else {
      const auto answer = records::own_topic_answer(*db, user_id, *record_id);
      if (!answer) throw ApiError("该考试没有命题说话的作答");
      answer_id = answer->answer_id;
      answer_record = answer->record_id;
    }
  }

  // start is tried first, and retry only when start returns false. The reply then reports the
  // analysis row as it stands at this moment, which may still be queued or running.
  if (!jobs.start(answer_id)) jobs.retry(answer_id);
  auto db = call.context().db.lease();
  return ApiReply(ai_report(*db, answer_id, answer_record));
}

}  // namespace

void register_records_routes(api::ApiRoutes& api) {
  {
    auto db = api.context().db.lease();
    // Evaluated answers feed the learner's error book.
    learning::migrate_learning_schema(*db);
    // Migrations run before any route exists, so handlers always find the tables they query.
    records::migrate_records_schema(*db);
    // Answers are graded from the speech service's kept evaluations.
    speech::migrate_speech_schema(*db);
  }
  // The handlers share the queue; it stops when the router that holds them goes.
  auto jobs = std::make_shared<records::AiJobQueue>(api.context());

  // Submission and logging share one paper cache; both look papers up through it with their own
  // lease.
  auto papers = std::make_shared<records::ExamPaperCache>();
  api.post("/test_paper/recordSubmit",
           [papers](ApiCall& call) { return submit_record(call, *papers); });
  api.post("/test_paper/recordTestPaperLog",
           [papers](ApiCall& call) { return log_paper_evaluation(call, *papers); });
  api.post("/test_paper/renewRecordDetail", renew_record_detail);
  api.post("/test_paper/aiAnalyze", [jobs](ApiCall& call) { return ai_analyze(call, *jobs); });
  api.post("/challenge/transcript", transcript);
  api.post("/test_paper/recordDetail", record_detail);
  api.post("/test_paper/recordList", record_list);
  api.post("/challenge/paperRecords", paper_records);
}

}  // namespace kestrix::server::api
