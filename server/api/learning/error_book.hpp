// The learner's error book: the characters, words and reading lines they got wrong, kept with the
// levels of their last wrong reading until a correct reading or the learner marks them mastered.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/learning/learning_store.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api {

// Called wherever an answer has been evaluated. `words` is the evaluation's character results as
// given (lists of words, possibly one level deeper). `test_type` 1 files every character on its
// own; 2 and 3 file words as grouped; 5 and 6 (practice-only kinds) file one-character words as 1
// and longer ones as 2; other kinds keep no error book.
//
// A word with a character at level 2 or 3 is filed (or refreshed, with its count of mistakes
// raised) with those levels and particulars, the exam title and the recording. A word whose
// characters are all at level 1 marks an open entry of the same text as mastered: it leaves the
// list but keeps its history, and a later mistake opens it again under the same id. A word read
// both wrongly and rightly in one answer counts as a mistake. Runs inside the caller's transaction
// when there is one.
//
// The list shows the latest answers first, each answer's words in reading order.
void record_mistakes(storage::Connection& db, std::int64_t user_id, int test_type,
                     const nlohmann::json& words, const std::string& testing_title,
                     const std::string& mine_audio);

// The same in two steps, so that the work without the database is done before a write
// transaction: what the answer changes, then the changes applied.
struct ErrorBookChanges {
  std::vector<std::pair<int, std::string>> read_right;  // (category, text) of words read right
  std::vector<learning::Mistake> mistakes;               // in reading order, title and audio empty
};
ErrorBookChanges error_book_changes(int test_type, const nlohmann::json& words);
void apply_error_book_changes(storage::Connection& db, std::int64_t user_id,
                              const ErrorBookChanges& changes, const std::string& testing_title,
                              const std::string& mine_audio);
namespace learning {

// "1,2, 3" → {1, 2, 3}: the entry ids a learner picked. Empty pieces are skipped; anything but a
// positive number is refused with "参数错误: word_id".
std::vector<std::int64_t> parse_entry_ids(std::string_view joined);

}  // namespace learning
}  // namespace kestrix::server::api
