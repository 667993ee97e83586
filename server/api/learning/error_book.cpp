/*
 * Turns one evaluation's `words` into changes for the error book, then writes them.
 * error_book_changes works without a database: it files each word under a category and text, and
 * keeps the last wrong reading of each mistaken text plus the set of texts read right.
 * apply_error_book_changes then masters open entries that were read right and files the mistakes,
 * all in one transaction. record_mistakes chains the two. parse_entry_ids reads comma-separated
 * entry ids.
 */
#include "api/learning/error_book.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "api/api_call.hpp"
#include "api/learning/character_results.hpp"
#include "api/learning/learning_store.hpp"
#include "api/local_time.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api {
namespace {

using learning::Word;
using nlohmann::json;

// The error-book category an evaluated word is filed under; 0 for none.
int category_for(int test_type, const Word& word) {
  // Types 1 to 3 are their own category. Types 5 and 6 file a one-character word under 1 and a
  // longer word under 2. Any other type files nothing.
  switch (test_type) {
    case 1:
    case 2:
    case 3:
      return test_type;
    case 5:
    case 6:
      return word.size() == 1 ? 1 : 2;
    default:
      return 0;
  }
}

// "" when the field is missing or is not a string.
std::string text_field(const json& object, const char* key) {
  auto field = object.find(key);
  return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// What the error book keeps of one character result.
json stored_character(const json& character) {
  json stored = {{"text", learning::character_text(character)},
                 {"pinyin", text_field(character, "pinyin")}};
  if (auto level = learning::confidence_level(character)) stored["confidence_level"] = *level;
  if (auto particulars = character.find("particulars");
      particulars != character.end() && particulars->is_object()) {
    stored["particulars"] = *particulars;
  }
  return stored;
}

}  // namespace

// Pieces are split at commas and trimmed, and empty pieces are skipped: "3, 5,,7" gives 3, 5 and
// 7. A non-digit, a zero id, or a value that could overflow on the next digit throws.
std::vector<std::int64_t> learning::parse_entry_ids(std::string_view joined) {
  std::vector<std::int64_t> ids;
  while (true) {
    const auto comma = joined.find(',');
    std::string_view piece = text::trim(joined.substr(0, comma));
    if (!piece.empty()) {
      std::int64_t id = 0;
      for (char c : piece) {
        if (c < '0' || c > '9' || id > (INT64_MAX - 9) / 10) throw ApiError("参数错误: word_id");
        id = id * 10 + (c - '0');
      }
      if (id == 0) throw ApiError("参数错误: word_id");
      ids.push_back(id);
    }
    if (comma == std::string_view::npos) break;
    joined.remove_prefix(comma + 1);
  }
  return ids;
}

ErrorBookChanges error_book_changes(int test_type, const nlohmann::json& words) {
  using Key = std::pair<int, std::string>;
  std::vector<Key> mistaken_order;  // reading order of first appearance
  std::map<Key, json> mistaken;     // the last wrong reading of each text
  std::set<Key> read_right;

  // A word is wrong if any character has level 2 or 3, and right only if every character has level
  // 1. A word with a missing level and nothing wrong is neither, so it is ignored. A word with
  // empty text is ignored too.
  auto judge = [&](const Word& word) {
    const int category = category_for(test_type, word);
    if (category == 0) return;
    bool any_wrong = false, all_right = true;
    for (const json* character : word) {
      auto level = learning::confidence_level(*character);
      any_wrong = any_wrong || (level && *level >= 2);
      all_right = all_right && level == 1;
    }
    if (!any_wrong && !all_right) return;
    Key key{category, learning::word_text(word)};
    if (key.second.empty()) return;
    if (!any_wrong) {
      read_right.insert(std::move(key));
      return;
    }
    // Most words are read right: only a mistaken one is copied for the error book.
    json chars = json::array();
    for (const json* character : word) chars.push_back(stored_character(*character));
    // The order follows the first wrong reading, but the stored characters come from the last one.
    if (!mistaken.contains(key)) mistaken_order.push_back(key);
    mistaken[key] = std::move(chars);
  };
  for (const auto& word : learning::group_words(words)) {
    // Type 1 judges each character alone, so every character is filed by itself under category 1.
    if (test_type == 1) {
      for (const json* character : word) judge(Word{character});
    } else {
      judge(word);
    }
  }

  ErrorBookChanges changes;
  // A text read both right and wrong in one evaluation counts only as a mistake. Right readings
  // come out sorted by category, then text.
  for (const auto& key : read_right) {
    if (!mistaken.contains(key)) changes.read_right.push_back(key);
  }
  int position = 0;
  for (const auto& key : mistaken_order) {
    learning::Mistake mistake;
    mistake.test_type = key.first;
    mistake.word_text = key.second;
    // The replace handler keeps invalid UTF-8 from throwing. Non-ASCII text is written as is.
    mistake.chars_json = mistaken[key].dump(-1, ' ', false, json::error_handler_t::replace);
    // Positions 0, 1, 2 and so on follow the order in which mistakes first appeared.
    mistake.position = position++;
    changes.mistakes.push_back(std::move(mistake));
  }
  return changes;
}

void apply_error_book_changes(storage::Connection& db, std::int64_t user_id,
                              const ErrorBookChanges& changes, const std::string& testing_title,
                              const std::string& mine_audio) {
  // With nothing to change, no transaction is opened.
  if (changes.read_right.empty() && changes.mistakes.empty()) return;
  const std::int64_t now = now_seconds();
  storage::Transaction transaction(db);
  // Most words read right were never filed: only the learner's open entries are looked at.
  std::map<int, std::set<std::string>> open;
  for (const auto& [category, text] : changes.read_right) {
    // The open texts of each category are loaded once, when that category is first needed.
    auto [entry, added] = open.try_emplace(category);
    if (added) entry->second = learning::open_entry_texts(db, user_id, category);
    if (entry->second.contains(text))
      learning::master_entry_by_text(db, user_id, category, text, now);
  }
  // Each mistake is taken by value, so the title and audio are set on a copy and `changes` stays
  // unchanged.
  for (learning::Mistake mistake : changes.mistakes) {
    mistake.testing_title = testing_title;
    mistake.mine_audio = mine_audio;
    learning::file_mistake(db, user_id, mistake, now);
  }
  transaction.commit();
}

void record_mistakes(storage::Connection& db, std::int64_t user_id, int test_type,
                     const nlohmann::json& words, const std::string& testing_title,
                     const std::string& mine_audio) {
  apply_error_book_changes(db, user_id, error_book_changes(test_type, words), testing_title,
                           mine_audio);
}

}  // namespace kestrix::server::api
