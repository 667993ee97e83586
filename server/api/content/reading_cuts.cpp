/*
 * Cuts a paragraph into sentences in a single pass. A sentence-end mark only raises a flag. The
 * sentence closes at the next character that is neither an end mark nor a closing mark, so "好。”"
 * stays whole.
 */
#include "api/content/reading_cuts.hpp"

#include <set>
#include <string>

namespace kestrix::server::api::content {

namespace {

bool is_sentence_end(const std::string& text) {
  static const std::set<std::string> ends = {"。", "！", "？", "；", "…", "!", "?", ";"};
  return ends.count(text) > 0;
}

bool is_closing_mark(const std::string& text) {
  static const std::set<std::string> closers = {"”", "’", "」", "』", "）", "》", ")", "\""};
  return closers.count(text) > 0;
}

}  // namespace

json split_sentences(const json& paragraph) {
  json sentences = json::array();
  json current = json::array();
  bool ended = false;
  for (const auto& character : paragraph) {
    const std::string text = character.is_object() ? character.value("text", "") : "";
    // For 你好！”吗, the ！ sets the flag and ” joins the same sentence as a closer, so 吗 starts a new
    // one. A non-object character reads as empty text, so it starts a new sentence once the
    // previous one has ended.
    if (ended && !is_sentence_end(text) && !is_closing_mark(text)) {
      sentences.push_back(std::move(current));
      current = json::array();
      ended = false;
    }
    current.push_back(character);
    if (is_sentence_end(text)) ended = true;
  }
  // A trailing piece with no end mark is still kept as a sentence. An empty paragraph gives an
  // empty array.
  if (!current.empty()) sentences.push_back(std::move(current));
  return sentences;
}

}  // namespace kestrix::server::api::content
