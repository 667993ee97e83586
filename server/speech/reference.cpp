/*
 * Turns a reference text into words of Han characters with numbered pinyin, then into syllables
 * with the tones expected in connected speech, then into the text the synthesiser reads.
 * parse_reference_text comes first: reference_syllables points back into its words by word and
 * character index. synthesis_text reads the syllables' letters, expected tones, erhua counts and
 * word ends. A character's pinyin comes from its bracket annotation, then from the caller's
 * lookup, then from the built-in table; an annotation or lookup answer that read_numbered_pinyin
 * rejects is passed over.
 */
#include "speech/reference.hpp"

#include <cstdint>
#include <optional>

#include "speech/pinyin_table.hpp"
#include "text/code_points.hpp"

namespace kestrix::server::speech {
namespace {

// Annotations longer than this are not pinyin ("(zhuang1)" is the longest).
constexpr std::size_t kMaxAnnotation = 16;

bool is_open_bracket(char32_t c) { return c == '(' || c == 0xFF08; }
bool is_close_bracket(char32_t c) { return c == ')' || c == 0xFF09; }

// The annotation right after a character, "(hao3)" or "（hao3）": its text and the bytes it takes.
std::optional<std::pair<std::string_view, std::size_t>> annotation_at(std::string_view source,
                                                                      std::size_t at) {
  if (at >= source.size()) return std::nullopt;
  const text::CodePoint open = text::decode_code_point(source, at);
  if (!is_open_bracket(open.value)) return std::nullopt;
  const std::size_t inner = at + open.length;
  // The scan gives up once the inner text passes kMaxAnnotation bytes, so an unclosed bracket
  // cannot swallow the rest of the text. The bracket then counts as ordinary punctuation.
  for (std::size_t end = inner; end < source.size() && end - inner <= kMaxAnnotation;) {
    const text::CodePoint c = text::decode_code_point(source, end);
    if (is_close_bracket(c.value)) {
      // The second value counts from the open bracket through the close bracket: "(hao3)" gives
      // ("hao3", 6), and "（hao3）" gives ("hao3", 10) because each full-width bracket takes three
      // UTF-8 bytes.
      return std::make_pair(source.substr(inner, end - inner), end + c.length - at);
    }
    end += c.length;
  }
  return std::nullopt;
}

bool valid_pinyin(std::string_view text) { return read_numbered_pinyin(text).has_value(); }

int tone_of(const ReferenceSyllable& syllable) { return syllable.pinyin.tone; }

// Sandhi inside one word, which the learner reads without a pause: 3-3 → 2-3 (a run of third
// tones keeps only its last), 一 before a fourth tone → 2 and before 1–3 → 4 (not as an ordinal
// or at the end of a word), 不 before a fourth tone → 2.
void apply_sandhi(std::vector<ReferenceSyllable>& syllables,
                  const std::vector<ReferenceWord>& words, std::size_t first, std::size_t end) {
  // Every syllable first expects its own tone. The loop below changes only syllables that have a
  // next one in the word, so the last syllable of a word keeps its tone.
  for (std::size_t k = first; k < end; ++k) syllables[k].expected_tone = tone_of(syllables[k]);
  // Each rule compares original tones through tone_of, never tones already changed. So zhan3 lan3
  // guan3 gives 2, 2, 3, because lan3 still counts as third when zhan3 is decided.
  for (std::size_t k = first; k + 1 < end; ++k) {
    auto& syllable = syllables[k];
    const int next = tone_of(syllables[k + 1]);
    const ReferenceWord& word = words[syllable.word];
    const std::string& text = word[syllable.character].text;
    // An ordinal 一, right after 第 in the same word, fails this branch and also the later ones,
    // since its tone is not 3, so it keeps tone 1. Before a neutral or unknown tone, 一 also stays
    // 1.
    if (text == "一" && syllable.pinyin.tone == 1 &&
        !(syllable.character > 0 && word[syllable.character - 1].text == "第")) {
      if (next == 4) syllable.expected_tone = 2;
      if (next >= 1 && next <= 3) syllable.expected_tone = 4;
    } else if (text == "不" && syllable.pinyin.tone == 4 && next == 4) {
      syllable.expected_tone = 2;
    } else if (syllable.pinyin.tone == 3 && next == 3) {
      syllable.expected_tone = 2;
    }
  }
}

}  // namespace

std::vector<ReferenceWord> parse_reference_text(
    std::string_view ref_text, const std::function<std::string(std::string_view)>& pinyin_of) {
  std::vector<ReferenceWord> words;
  ReferenceWord word;
  auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  // Any code point that is not Han ends the current word and is dropped. So spaces, punctuation,
  // Latin letters and digits split words and are never read.
  for (std::size_t at = 0; at < ref_text.size();) {
    const text::CodePoint c = text::decode_code_point(ref_text, at);
    if (!text::is_han(c.value)) {
      end_word();
      at += c.length;
      continue;
    }
    ReferenceCharacter character{std::string(ref_text.substr(at, c.length)), {}};
    at += c.length;
    // The annotation is consumed even when its pinyin is invalid. Otherwise its open bracket,
    // which is not Han, would end the word.
    if (auto annotation = annotation_at(ref_text, at)) {
      at += annotation->second;
      if (valid_pinyin(annotation->first)) character.pinyin = annotation->first;
    }
    // A lookup answer replaces the table only if it reads as numbered pinyin. The table's result
    // is taken as it is, and may be empty.
    if (character.pinyin.empty() && pinyin_of) {
      std::string given = pinyin_of(character.text);
      if (valid_pinyin(given)) character.pinyin = std::move(given);
    }
    if (character.pinyin.empty()) character.pinyin = table_pinyin(character.text);
    word.push_back(std::move(character));
  }
  end_word();
  return words;
}

std::vector<ReferenceSyllable> reference_syllables(const std::vector<ReferenceWord>& words) {
  std::vector<ReferenceSyllable> syllables;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::size_t first = syllables.size();
    for (std::size_t c = 0; c < words[w].size(); ++c) {
      std::optional<Pinyin> pinyin = read_numbered_pinyin(words[w][c].pinyin);
      // An erhua 儿 merges into the syllable before it only within the same word, and only if that
      // syllable is known and not yet rhotacised.
      if (pinyin && pinyin->erhua) {
        if (syllables.size() > first && !syllables.back().pinyin.letters.empty() &&
            syllables.back().character_count == 1) {
          ++syllables.back().character_count;
          continue;
        }
        // A 儿 that has nothing to rhotacise is read as a syllable of its own.
        pinyin = Pinyin{"er", 2, false};
      }
      ReferenceSyllable syllable;
      syllable.word = w;
      syllable.character = c;
      if (pinyin) {
        syllable.pinyin = *pinyin;
        syllable.parts = split_syllable(pinyin->letters);
      }
      syllables.push_back(std::move(syllable));
    }
    // Sandhi runs over this word's syllables alone, so no rule crosses a word boundary.
    apply_sandhi(syllables, words, first, syllables.size());
    if (syllables.size() > first) syllables.back().word_end = true;
  }
  return syllables;
}

// espeak-ng loses syllables in a clause of hundreds; a reader takes a breath long before that.
constexpr std::size_t kLongestClause = 24;

std::string synthesis_text(const std::vector<ReferenceSyllable>& syllables,
                           std::vector<std::size_t>& token_syllables) {
  std::string text;
  token_syllables.clear();
  std::size_t in_clause = 0;
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    const auto& syllable = syllables[k];
    // A syllable with empty letters adds no token, so token_syllables maps each token back to its
    // syllable and skips the unknown ones.
    if (!syllable.pinyin.letters.empty()) {
      if (!text.empty()) text += ' ';
      text += syllable.pinyin.letters;
      const int tone = syllable.expected_tone;
      // Tones 1 to 4 are written as they are. Anything else, the unknown 0 included, is written as
      // kNeutralTone.
      text += std::to_string(tone >= 1 && tone <= 4 ? tone : kNeutralTone);
      if (syllable.character_count > 1) text += 'r';
      token_syllables.push_back(k);
      ++in_clause;
    }
    // Sixty tian1 in one word get a comma after the 24th token and after the 48th, then a
    // word-final comma that becomes the full stop. An empty text takes no comma, and a comma
    // already there is not doubled.
    if ((syllable.word_end || in_clause >= kLongestClause) && !text.empty()) {
      if (text.back() != ',') text += ',';
      in_clause = 0;
    }
  }
  if (!text.empty() && text.back() == ',') text.back() = '.';
  return text;
}

}  // namespace kestrix::server::speech
