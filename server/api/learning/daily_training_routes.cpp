/*
 * Serves a learner's daily training: listing recent days, showing one day's items, and recording
 * scores. A day's set is built once, from the learner's trainable mistakes and the words of every
 * exam paper, with a seed made from user and date, and then stored. Both list views add a
 * weak-point analysis built from recent scores and open mistakes. Score submission checks the
 * whole batch before touching the database, then writes scores and masters mistakes in one
 * transaction.
 */
#include "api/learning/daily_training_routes.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "api/learning/character_results.hpp"
#include "api/learning/error_book.hpp"
#include "api/learning/learning_store.hpp"
#include "api/learning/training_set.hpp"
#include "api/learning/weakness.hpp"
#include "api/local_time.hpp"

namespace kestrix::server::api::learning {
namespace {

// Also sets the directory's `days` limit of 366, which is today plus 365 earlier days.
constexpr int kOldestDay = 365;    // sets older than a year are neither made nor shown
// The scoring window starts at midnight 29 days before today, so it covers 30 calendar days
// including today.
constexpr int kWeaknessDays = 30;  // training scores this recent feed the weak-point analysis
constexpr std::size_t kMostScoresPerBatch = 200;

// chars_json is parsed without exceptions. Malformed or non-array text leaves chars empty, but the
// mistake is still kept.
std::vector<MistakeMaterial> load_mistakes(storage::Connection& db, std::int64_t user_id) {
  std::vector<MistakeMaterial> out;
  for (const TrainableMistake& stored : trainable_mistakes(db, user_id)) {
    MistakeMaterial mistake;
    mistake.entry_id = stored.entry_id;
    json chars = json::parse(stored.chars_json, nullptr, false);
    if (chars.is_array()) mistake.chars.assign(chars.begin(), chars.end());
    mistake.mistake_count = stored.mistake_count;
    mistake.times_trained = stored.times_trained;
    out.push_back(std::move(mistake));
  }
  return out;
}

std::vector<std::vector<json>> load_paper_words(storage::Connection& db) {
  std::vector<std::vector<json>> out;
  for (const std::string& details : exam_paper_details(db)) {
    for (auto& word : paper_words(json::parse(details, nullptr, false)))
      out.push_back(std::move(word));
  }
  return out;
}

// User 42 gives "42/" followed by the formatted day, so each learner and day gets a seed of its
// own.
std::string seed_for(std::int64_t user_id, Date date) {
  return std::to_string(user_id) + "/" + format_date(date);
}

// Makes and stores the day's set unless it exists. A day with no material at all is not stored, so
// that it can still be made once papers or mistakes exist.
void ensure_day(storage::Connection& db, std::int64_t user_id, Date date) {
  const std::string key = format_date(date);
  // The existence check and the insert share one transaction. An early return never reaches
  // commit.
  storage::Transaction transaction(db);
  if (training_day_exists(db, user_id, key)) return;

  auto items =
      build_training_set(load_mistakes(db, user_id), load_paper_words(db), seed_for(user_id, date));
  if (items.empty()) return;
  std::vector<NewTrainingItem> stored;
  for (const auto& item : items) {
    // entry_id 0 means the item did not come from a mistake, so it is stored as no entry.
    stored.push_back({item.is_word() ? "词" : "字", item.text(), item.pinyin(),
                      json(item.chars).dump(),
                      item.entry_id != 0 ? std::optional(item.entry_id) : std::nullopt});
  }
  insert_training_day(db, user_id, key, stored, now_seconds());
  transaction.commit();
}

json day_json(Date date, Date today, TrainingProgress progress) {
  // Rounded to the nearest point: 2 done out of 3 gives 66.7, shown as 67. A day with no items
  // shows 0.
  const int percent = progress.total > 0
                          ? static_cast<int>(std::lround(100.0 * progress.done / progress.total))
                          : 0;
  return {{"date", format_date(date)},
          {"week", week_text(date)},
          {"done", progress.done},
          {"total", progress.total},
          {"percent", percent},
          {"is_today", date == today},
          {"finished", progress.total > 0 && progress.done >= progress.total}};
}

// Each recently scored item gives its own score, along with the pinyin of its characters ("" where
// a character has none).
json load_weakness(storage::Connection& db, std::int64_t user_id, Date today) {
  std::vector<WeaknessSample> samples;
  const auto since = local_midnight(add_days(today, -(kWeaknessDays - 1)));
  for (const ScoredItem& trained : items_scored_since(db, user_id, since)) {
    WeaknessSample sample{trained.text, {}, trained.score};
    json chars = json::parse(trained.chars_json, nullptr, false);
    if (chars.is_array()) {
      for (const auto& character : chars) sample.pinyin.push_back(character.value("pinyin", ""));
    }
    samples.push_back(std::move(sample));
  }
  // Open mistakes: each wrongly or inaccurately read character as it was last read.
  for (const std::string& entry_chars : open_entry_chars(db, user_id)) {
    for (const auto& character : flatten_characters(json::parse(entry_chars, nullptr, false))) {
      auto level = confidence_level(character);
      // Level 1 was read right and is skipped. Level 2 is counted as a score of 50 and level 3 as
      // 0.
      if (!level || *level == 1) continue;
      auto pinyin = character.find("pinyin");
      samples.push_back(
          {character_text(character),
           {pinyin != character.end() && pinyin->is_string() ? pinyin->get<std::string>() : ""},
           *level == 2 ? 50 : 0});
    }
  }
  return analyse_weakness(samples);
}

// The `date` field: a real day, not in the future and not older than a year.
Date read_date(const ApiCall& call, Date today) {
  const std::string text = call.text_or("date", "");
  if (text.empty()) throw ApiError("请选择训练日期");
  auto date = parse_date(text);
  if (!date) throw ApiError("日期格式错误，应为 YYYY-MM-DD");
  // A date later than today is refused, and so is one more than 365 days back. Exactly 365 days
  // back is accepted.
  if (days_between(today, *date) > 0) throw ApiError("不能查看未来日期的训练");
  if (days_between(*date, today) > kOldestDay) throw ApiError("只能查看最近一年的训练");
  return *date;
}

ApiReply directory(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  // days defaults to 30. With 30, the first day is 29 days before today.
  const std::int64_t days = call.integer_or("days", 30);
  if (days < 1 || days > kOldestDay + 1) throw ApiError("参数错误: days（1 到 366）");
  const Date today = today_local();
  const Date first = add_days(today, -static_cast<int>(days - 1));

  auto db = call.context().db.lease();
  // Only today's set is made here. Earlier missing days are shown, not created.
  ensure_day(*db, user_id, today);
  const auto made = training_progress_between(*db, user_id, format_date(first), format_date(today));
  // A day not made yet shows the size its set would have; that does not depend on the day.
  std::int64_t unmade_total = -1;
  json list = json::array();
  // back 0 is today, so the list runs newest first.
  for (int back = 0; back < days; ++back) {
    const Date date = add_days(today, -back);
    auto found = made.find(format_date(date));
    TrainingProgress progress;
    if (found != made.end()) {
      progress = found->second;
    } else {
      if (unmade_total < 0) {
        unmade_total = static_cast<std::int64_t>(
            build_training_set(load_mistakes(*db, user_id), load_paper_words(*db), "").size());
      }
      progress.total = unmade_total;
    }
    list.push_back(day_json(date, today, progress));
  }
  return ApiReply(json{{"days", std::move(list)},
                       {"today", format_date(today)},
                       {"weakness", load_weakness(*db, user_id, today)}});
}

ApiReply detail(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const Date today = today_local();
  const Date date = read_date(call, today);
  const std::string key = format_date(date);

  auto db = call.context().db.lease();
  // Asking for a past day that has no set creates it now, from the material that exists now.
  ensure_day(*db, user_id, date);
  json items = json::array();
  std::int64_t done = 0;
  for (const StoredTrainingItem& item : training_items(*db, user_id, key)) {
    // Any recorded score counts as done, 0 included.
    done += item.score ? 1 : 0;
    json chars = json::parse(item.chars_json, nullptr, false);
    items.push_back({{"id", item.id},
                     {"text", item.text},
                     {"pinyin", item.pinyin},
                     {"kind", item.kind},
                     {"chars", chars.is_array() ? chars : json::array()},
                     {"source", item.source},
                     {"standard_audio", item.standard_audio},
                     {"done", item.score.has_value()},
                     {"score", item.score ? json(*item.score) : json(nullptr)}});
  }
  const std::int64_t total = static_cast<std::int64_t>(items.size());
  return ApiReply(
      json{{"date", key},
           {"date_text", date == today ? std::string("今日") : month_day_text(date, today)},
           {"total", total},
           {"done", done},
           {"items", std::move(items)},
           {"weakness", load_weakness(*db, user_id, today)}});
}

// Accepts a JSON integer, or a string of 1 to 18 digits. Eighteen nines still fit in int64, so the
// loop cannot overflow. "0012" gives 12.
std::optional<std::int64_t> whole_number(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t number = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    return number;
  }
  return std::nullopt;
}

// A score from 0 to 100 as a number or numeric text, rounded to a whole point.
int read_score(const json& value) {
  double score = -1;
  if (value.is_number()) {
    score = value.get<double>();
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    // strtod has to use up the whole text: "85.5" passes, while "85x" or "" are refused.
    score = text.empty() ? -1 : std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) throw ApiError("参数错误: score");
  } else {
    throw ApiError("参数错误: score");
  }
  // isfinite refuses "inf" and "nan", which strtod accepts. Rounding comes after the range check,
  // so 99.5 becomes 100 and counts as full marks.
  if (!std::isfinite(score) || score < 0 || score > 100) throw ApiError("分数应在 0 到 100 之间");
  return static_cast<int>(std::lround(score));
}

ApiReply submit_batch(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const Date date = read_date(call, today_local());
  const std::string key = format_date(date);
  const json* items = call.value("items");
  // Every item is checked before the database is leased, so a malformed batch writes nothing.
  if (items == nullptr || !items->is_array() || items->empty()) throw ApiError("请提交训练成绩");
  if (items->size() > kMostScoresPerBatch) throw ApiError("参数错误: items");
  std::vector<std::pair<std::int64_t, int>> scores;
  for (const auto& item : *items) {
    if (!item.is_object() || !item.contains("item_id") || !item.contains("score")) {
      throw ApiError("参数错误: items");
    }
    auto id = whole_number(item["item_id"]);
    if (!id) throw ApiError("参数错误: item_id");
    scores.emplace_back(*id, read_score(item["score"]));
  }

  auto db = call.context().db.lease();
  storage::Transaction transaction(*db);
  const std::int64_t now = now_seconds();
  for (const auto& [id, score] : scores) {
    // An item that is missing, or belongs to another user or day, throws inside the transaction.
    // Commit is then never reached, and the batch's earlier scores go with it. A found value of 0
    // means the item has no mistake behind it.
    const auto entry = item_error_entry(*db, user_id, id, key);
    if (!entry) throw ApiError("训练项目不属于该日训练");
    score_item(*db, id, score, now);
    // Full marks means every character was read right: the mistake is mastered, as after any
    // correct reading.
    if (*entry != 0 && score == 100) master_entry(*db, user_id, *entry, now);
  }
  // Read inside the transaction after the writes, so the counts already include this batch.
  const TrainingProgress progress = training_progress(*db, user_id, key);
  transaction.commit();
  return ApiReply(json{{"done", progress.done}, {"total", progress.total}}, "成绩已记录");
}

}  // namespace

// All three routes take POST.
void register_daily_training_routes(ApiRoutes& api) {
  api.post("/pc_train/directory", directory);
  api.post("/pc_train/detail", detail);
  api.post("/pc_train/submitBatch", submit_batch);
}

}  // namespace kestrix::server::api::learning
