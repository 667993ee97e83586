/*
 * Holds every SQL statement of the learning area: error book, daily training, study time, sharing
 * and feedback. Each function prepares one or a few statements, binds ?N parameters in order and
 * reads the results row by row. None of them opens a transaction. Callers that need several
 * statements to agree, such as feedback's daily cap or removing many entries, wrap the calls
 * themselves. The upserts lean on the schema's unique keys, so filing a mistake, adding study time
 * and creating a share code each keep one row per key.
 */
#include "api/learning/learning_store.hpp"

namespace kestrix::server::api::learning {

// --- Error book -------------------------------------------------------------------------------

void file_mistake(storage::Connection& db, std::int64_t user_id, const Mistake& mistake,
                  std::int64_t now) {
  // Parameters bind in the order given below, so ?7 is now (used for both created_at and
  // updated_at) and ?8 is the position. On a repeat of the same learner, category and text, the
  // row keeps its id and created_at. chars and position follow the new reading, an empty title or
  // audio keeps the stored one, mistake_count rises and mastered drops to 0. Example: a mastered
  // entry with count 2, filed again, is open with count 3.
  db.prepare(R"sql(
        INSERT INTO error_book (user_id, test_type, word_text, chars, testing_title, mine_audio,
                                position, created_at, updated_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?8, ?7, ?7)
        ON CONFLICT (user_id, test_type, word_text) DO UPDATE SET
          chars = excluded.chars,
          testing_title = CASE WHEN excluded.testing_title <> '' THEN excluded.testing_title
                               ELSE testing_title END,
          mine_audio = CASE WHEN excluded.mine_audio <> '' THEN excluded.mine_audio
                            ELSE mine_audio END,
          mistake_count = mistake_count + 1,
          mastered = 0,
          position = excluded.position,
          updated_at = excluded.updated_at)sql")
      .bind_all(user_id, mistake.test_type, mistake.word_text, mistake.chars_json,
                mistake.testing_title, mistake.mine_audio, now, mistake.position)
      .run();
}

std::set<std::string> open_entry_texts(storage::Connection& db, std::int64_t user_id,
                                       int test_type) {
  // Reads only open entries of one category; the set returns the texts sorted and ready for
  // lookup.
  auto select = db.prepare(
      "SELECT word_text FROM error_book WHERE user_id = ?1 AND test_type = ?2 AND mastered = 0");
  select.bind_all(user_id, test_type);
  std::set<std::string> texts;
  while (select.step()) texts.insert(select.text(0));
  return texts;
}

void master_entry_by_text(storage::Connection& db, std::int64_t user_id, int test_type,
                          const std::string& word_text, std::int64_t now) {
  // Matches only an open entry, so an entry already mastered keeps its updated_at, and a text with
  // no entry changes nothing.
  db.prepare(
        "UPDATE error_book SET mastered = 1, updated_at = ?4 "
        "WHERE user_id = ?1 AND test_type = ?2 AND word_text = ?3 AND mastered = 0")
      .bind_all(user_id, test_type, word_text, now)
      .run();
}

bool master_entry(storage::Connection& db, std::int64_t user_id, std::int64_t entry_id,
                  std::int64_t now) {
  // The user_id condition makes another learner's id match no row, exactly as an unknown or
  // already mastered id does.
  db.prepare(
        "UPDATE error_book SET mastered = 1, updated_at = ?3 "
        "WHERE id = ?1 AND user_id = ?2 AND mastered = 0")
      .bind_all(entry_id, user_id, now)
      .run();
  // changes() reports the rows touched by the last statement. Because id is the primary key, it is
  // 0 or 1.
  return db.changes() > 0;
}

std::int64_t count_open_entries(storage::Connection& db, std::int64_t user_id, int test_type) {
  // count(*) returns one row even when nothing matches, so the single step is not checked.
  auto count = db.prepare(
      "SELECT count(*) FROM error_book WHERE user_id = ?1 AND test_type = ?2 AND mastered = 0");
  count.bind_all(user_id, test_type);
  count.step();
  return count.integer(0);
}

std::vector<OpenEntry> open_entries(storage::Connection& db, std::int64_t user_id, int test_type,
                                    const Page& page) {
  // The words filed from one answer share one updated_at. Newest answers therefore come first,
  // position then restores reading order within each answer, and id breaks any remaining tie.
  auto rows = db.prepare(R"sql(
      SELECT id, chars, testing_title, mine_audio FROM error_book
      WHERE user_id = ?1 AND test_type = ?2 AND mastered = 0
      ORDER BY updated_at DESC, position, id LIMIT ?3 OFFSET ?4)sql");
  rows.bind_all(user_id, test_type, page.limit, page.offset());
  std::vector<OpenEntry> entries;
  while (rows.step())
    entries.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3)});
  return entries;
}

std::vector<EntryText> own_entries(storage::Connection& db, std::int64_t user_id,
                                   const std::vector<std::int64_t>& ids) {
  std::vector<EntryText> entries;
  // Runs one lookup per id and keeps the order of ids. Ids that are unknown or belong to other
  // learners are dropped, a repeated id appears twice, and mastered entries are included.
  for (std::int64_t id : ids) {
    auto row = db.prepare("SELECT id, test_type, word_text FROM error_book WHERE id = ?1 AND user_id = ?2");
    row.bind_all(id, user_id);
    if (row.step()) entries.push_back({row.integer(0), static_cast<int>(row.integer(1)), row.text(2)});
  }
  return entries;
}

std::vector<std::string> open_entry_chars(storage::Connection& db, std::int64_t user_id) {
  // Reads open entries across every category.
  auto rows = db.prepare("SELECT chars FROM error_book WHERE user_id = ?1 AND mastered = 0");
  rows.bind_all(user_id);
  std::vector<std::string> chars;
  while (rows.step()) chars.push_back(rows.text(0));
  return chars;
}

std::vector<TrainableMistake> trainable_mistakes(storage::Connection& db, std::int64_t user_id) {
  // Reads only categories 1 and 2. The subquery counts the training items ever made from each
  // entry, across all days.
  auto rows = db.prepare(R"sql(
      SELECT e.id, e.chars, e.mistake_count,
             (SELECT count(*) FROM training_items t WHERE t.error_entry_id = e.id)
      FROM error_book e
      WHERE e.user_id = ?1 AND e.mastered = 0 AND e.test_type IN (1, 2))sql");
  rows.bind_all(user_id);
  std::vector<TrainableMistake> mistakes;
  while (rows.step()) {
    mistakes.push_back({rows.integer(0), rows.text(1), static_cast<int>(rows.integer(2)),
                        static_cast<int>(rows.integer(3))});
  }
  return mistakes;
}

// --- Daily training ---------------------------------------------------------------------------

std::vector<std::string> exam_paper_details(storage::Connection& db) {
  // Reads the papers whose fast column is 2, in sort then id order, and returns their details text
  // unparsed.
  auto rows = db.prepare("SELECT details FROM papers WHERE fast = 2 ORDER BY sort, id");
  std::vector<std::string> details;
  while (rows.step()) details.push_back(rows.text(0));
  return details;
}

bool training_day_exists(storage::Connection& db, std::int64_t user_id, const std::string& date) {
  // Any matching row is enough, so the result is whether the step produced one.
  auto existing = db.prepare("SELECT 1 FROM training_days WHERE user_id = ?1 AND date = ?2");
  existing.bind_all(user_id, date);
  return existing.step();
}

void insert_training_day(storage::Connection& db, std::int64_t user_id, const std::string& date,
                         const std::vector<NewTrainingItem>& items, std::int64_t now) {
  // The day row goes in first, so a second insert for the same learner and date meets its primary
  // key before any item is written.
  db.prepare("INSERT INTO training_days (user_id, date, created_at) VALUES (?1, ?2, ?3)")
      .bind_all(user_id, date, now)
      .run();
  // Positions run from 0 in the order of items, and training_items reads them back in that order.
  int position = 0;
  for (const auto& item : items) {
    // Items with an error_entry_id are marked 'error' and the rest 'paper'. score and scored_at
    // stay NULL until the item is tested.
    db.prepare(R"sql(
          INSERT INTO training_items (user_id, date, position, kind, text, pinyin, chars, source,
                                      error_entry_id)
          VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql")
        .bind_all(user_id, date, position++, item.kind, item.text, item.pinyin, item.chars_json,
                  item.error_entry_id ? "error" : "paper", item.error_entry_id)
        .run();
  }
}

TrainingProgress training_progress(storage::Connection& db, std::int64_t user_id,
                                   const std::string& date) {
  // count(score) skips NULL scores, so it counts only the tested items.
  auto row = db.prepare(
      "SELECT count(*), count(score) FROM training_items WHERE user_id = ?1 AND date = ?2");
  row.bind_all(user_id, date);
  row.step();
  // Scored count first, total second: 10 items with 3 tested give {3, 10}.
  return {row.integer(1), row.integer(0)};
}

std::map<std::string, TrainingProgress> training_progress_between(storage::Connection& db,
                                                                  std::int64_t user_id,
                                                                  const std::string& first,
                                                                  const std::string& last) {
  // Dates compare as text, so they must be in a form that sorts correctly as text. Days without
  // items are absent from the map rather than zero.
  auto rows = db.prepare(R"sql(
      SELECT date, count(*), count(score) FROM training_items
      WHERE user_id = ?1 AND date BETWEEN ?2 AND ?3 GROUP BY date)sql");
  rows.bind_all(user_id, first, last);
  std::map<std::string, TrainingProgress> progress;
  while (rows.step()) progress[rows.text(0)] = {rows.integer(2), rows.integer(1)};
  return progress;
}

std::vector<StoredTrainingItem> training_items(storage::Connection& db, std::int64_t user_id,
                                               const std::string& date) {
  auto rows = db.prepare(R"sql(
      SELECT id, text, pinyin, kind, chars, source, standard_audio, score FROM training_items
      WHERE user_id = ?1 AND date = ?2 ORDER BY position)sql");
  rows.bind_all(user_id, date);
  std::vector<StoredTrainingItem> items;
  while (rows.step()) {
    // A NULL score becomes an empty optional, which tells an untested item apart from a score of
    // 0.
    items.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4),
                     rows.text(5), rows.text(6),
                     rows.is_null(7) ? std::nullopt : std::optional(rows.integer(7))});
  }
  return items;
}

std::vector<ScoredItem> items_scored_since(storage::Connection& db, std::int64_t user_id,
                                           std::int64_t since) {
  // Only score_item here sets scored_at, so this returns the items tested at or after since.
  auto rows = db.prepare(
      "SELECT text, chars, score FROM training_items "
      "WHERE user_id = ?1 AND score IS NOT NULL AND scored_at >= ?2");
  rows.bind_all(user_id, since);
  std::vector<ScoredItem> items;
  while (rows.step())
    items.push_back({rows.text(0), rows.text(1), static_cast<int>(rows.integer(2))});
  return items;
}

std::optional<std::int64_t> item_error_entry(storage::Connection& db, std::int64_t user_id,
                                             std::int64_t item_id, const std::string& date) {
  auto owned = db.prepare(
      "SELECT error_entry_id FROM training_items WHERE id = ?1 AND user_id = ?2 AND date = ?3");
  owned.bind_all(item_id, user_id, date);
  // Returns nullopt when the item is not this learner's or not from that date. Returns 0 when the
  // item exists but came from a paper, whose error_entry_id is NULL.
  if (!owned.step()) return std::nullopt;
  return owned.is_null(0) ? 0 : owned.integer(0);
}

void score_item(storage::Connection& db, std::int64_t item_id, int score, std::int64_t now) {
  // Overwrites any earlier score and scored_at, so retesting an item keeps only the latest result.
  db.prepare("UPDATE training_items SET score = ?2, scored_at = ?3 WHERE id = ?1")
      .bind_all(item_id, score, now)
      .run();
}

// --- Study time -------------------------------------------------------------------------------

std::int64_t add_study_seconds(storage::Connection& db, std::int64_t user_id,
                               const std::string& date, std::int64_t seconds,
                               std::int64_t day_cap) {
  // The cap applies on the first insert too. Example with a cap of 7200: 7000 stored plus 600
  // gives 7200, and 9000 on a fresh day stores 7200.
  db.prepare(R"sql(
        INSERT INTO study_days (user_id, date, seconds) VALUES (?1, ?2, min(?3, ?4))
        ON CONFLICT (user_id, date)
        DO UPDATE SET seconds = min(seconds + excluded.seconds, ?4))sql")
      .bind_all(user_id, date, seconds, day_cap)
      .run();
  // The total is read back because the upsert itself returns nothing.
  auto row = db.prepare("SELECT seconds FROM study_days WHERE user_id = ?1 AND date = ?2");
  row.bind_all(user_id, date);
  row.step();
  return row.integer(0);
}

std::map<std::string, std::int64_t> study_seconds_by_date(storage::Connection& db,
                                                          std::int64_t user_id) {
  // Days stored with 0 seconds are left out of the map.
  auto rows = db.prepare("SELECT date, seconds FROM study_days WHERE user_id = ?1 AND seconds > 0");
  rows.bind_all(user_id);
  std::map<std::string, std::int64_t> by_date;
  while (rows.step()) by_date[rows.text(0)] = rows.integer(1);
  return by_date;
}

// --- Sharing ----------------------------------------------------------------------------------

std::optional<std::string> share_code_of(storage::Connection& db, std::int64_t user_id) {
  auto existing = db.prepare("SELECT code FROM share_codes WHERE user_id = ?1");
  existing.bind_all(user_id);
  // Returns nullopt until the learner's first code exists.
  if (!existing.step()) return std::nullopt;
  return existing.text(0);
}

bool insert_share_code(storage::Connection& db, std::int64_t user_id, const std::string& code,
                       std::int64_t now) {
  try {
    // ON CONFLICT covers only user_id. A learner who already has a code keeps it, and the call
    // still returns true. A code already held by someone else breaks the code's UNIQUE key and
    // raises instead.
    db.prepare(
          "INSERT INTO share_codes (user_id, code, created_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (user_id) DO NOTHING")
        .bind_all(user_id, code, now)
        .run();
    return true;
  } catch (const storage::DatabaseBusy&) {
    // A busy database is passed up rather than counted as a taken code.
    throw;
  } catch (const storage::DatabaseError&) {
    return false;  // the code is another learner's (UNIQUE)
  }
}

std::int64_t share_visits(storage::Connection& db, std::int64_t user_id) {
  auto visits = db.prepare("SELECT visit_count FROM share_codes WHERE user_id = ?1");
  visits.bind_all(user_id);
  // Returns 0 for a learner who has no code yet.
  return visits.step() ? visits.integer(0) : 0;
}

void count_share_visit(storage::Connection& db, const std::string& code) {
  // An unknown code matches no row and changes nothing.
  db.prepare("UPDATE share_codes SET visit_count = visit_count + 1 WHERE code = ?1")
      .bind_all(code)
      .run();
}

InvitationCounts invitation_counts(storage::Connection& db, std::int64_t inviter_id) {
  // Counts every invitee, and separately those who have studied: study seconds above 0 on some
  // day, or any exam record. Each OR of EXISTS gives 0 or 1, and the sum adds them up. coalesce
  // turns the NULL sum of no invitations into 0. Example: three invitees, one of them with an exam
  // record, give {3, 1}.
  auto counts = db.prepare(R"sql(
      SELECT count(*),
             coalesce(sum(
               EXISTS (SELECT 1 FROM study_days d WHERE d.user_id = i.invitee_id AND d.seconds > 0)
               OR EXISTS (SELECT 1 FROM exam_records r WHERE r.user_id = i.invitee_id)), 0)
      FROM invitations i WHERE i.inviter_id = ?1)sql");
  counts.bind_all(inviter_id);
  counts.step();
  return {counts.integer(0), counts.integer(1)};
}

void insert_invitation(storage::Connection& db, const std::string& code, std::int64_t invitee_id,
                       std::int64_t now) {
  // The SELECT yields a row only when the code exists, the invitee is a user and the invitee is
  // not the code's owner; otherwise nothing is inserted. ON CONFLICT on invitee_id keeps the first
  // inviter.
  db.prepare(R"sql(
        INSERT INTO invitations (inviter_id, invitee_id, share_code, created_at)
        SELECT s.user_id, u.id, s.code, ?3 FROM share_codes s JOIN users u ON u.id = ?2
        WHERE s.code = ?1 AND s.user_id <> u.id
        ON CONFLICT (invitee_id) DO NOTHING)sql")
      .bind_all(code, invitee_id, now)
      .run();
}

std::vector<InvitedLearner> invited_learners(storage::Connection& db, std::int64_t inviter_id,
                                             const Page& page) {
  // Newest first; id breaks ties between invitations made in the same second.
  auto rows = db.prepare(R"sql(
      SELECT u.id, u.nickname, u.mobile, i.created_at
      FROM invitations i JOIN users u ON u.id = i.invitee_id
      WHERE i.inviter_id = ?1 ORDER BY i.created_at DESC, i.id DESC LIMIT ?2 OFFSET ?3)sql");
  rows.bind_all(inviter_id, page.limit, page.offset());
  std::vector<InvitedLearner> learners;
  while (rows.step())
    learners.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.integer(3)});
  return learners;
}

// --- Feedback ---------------------------------------------------------------------------------

std::int64_t count_feedback_since(storage::Connection& db, std::int64_t user_id,
                                  std::int64_t since) {
  // Counts reports created at or after since, which submit sets to local midnight.
  auto count = db.prepare("SELECT count(*) FROM feedback WHERE user_id = ?1 AND created_at >= ?2");
  count.bind_all(user_id, since);
  count.step();
  return count.integer(0);
}

std::int64_t insert_feedback(storage::Connection& db, std::int64_t user_id,
                             const FeedbackReport& report, std::int64_t now) {
  db.prepare(R"sql(
        INSERT INTO feedback (user_id, type, content, contact, app_version, platform, system_info,
                              created_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8))sql")
      .bind_all(user_id, report.type, report.content, report.contact, report.app_version,
                report.platform, report.system_info, now)
      .run();
  // Read right after the feedback insert, before the log insert can replace it.
  const std::int64_t id = db.last_insert_id();
  // An empty log stores no row, so a report may exist without a log.
  if (!report.log.empty()) {
    db.prepare("INSERT INTO feedback_logs (feedback_id, log) VALUES (?1, ?2)")
        .bind_all(id, report.log)
        .run();
  }
  return id;
}

std::vector<FeedbackEntry> recent_feedback(storage::Connection& db, std::int64_t user_id,
                                           std::int64_t limit) {
  // Newest first, without the log, which lives in its own table.
  auto rows = db.prepare(R"sql(
      SELECT id, type, status, created_at, content, reply FROM feedback
      WHERE user_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2)sql");
  rows.bind_all(user_id, limit);
  std::vector<FeedbackEntry> entries;
  while (rows.step()) {
    entries.push_back(
        {rows.integer(0), rows.text(1), rows.text(2), rows.integer(3), rows.text(4), rows.text(5)});
  }
  return entries;
}

}  // namespace kestrix::server::api::learning
