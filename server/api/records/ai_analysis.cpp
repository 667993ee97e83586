/*
 * Builds the automatic feedback for one topic-speaking answer by rescoring it with score_answer.
 * The score, transcript, marked characters, fluency, credited speaking time and characters per
 * minute then become a summary, up to four scored dimensions and a list of suggestions. Helpers
 * format points, close sentences with a stop and pick the characters worth practising. An answer
 * with no transcript, no marked characters and no audio address gets an error instead of an
 * analysis.
 */
#include "api/records/ai_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "api/records/answer_scoring.hpp"
#include "text/code_points.hpp"

namespace kestrix::server::api::records {

using ::kestrix::server::text::has_han;
namespace {

// Characters per minute that sound natural when talking; outside it a talk reads as halting or
// hurried.
constexpr double kSlowRate = 150;
// A talk at 120 characters a minute scores 100 × 120 / 150 = 80 on rate; one at 360 scores 100 −
// (360 − 300) / 3 = 80.
constexpr double kFastRate = 300;
// At most eight characters are named in the pronunciation suggestion; any later ones are dropped.
constexpr std::size_t kMaxNamedCharacters = 8;

// Rounds to one decimal and drops a zero decimal: 23.96 becomes "24" and 23.44 becomes "23.4".
std::string points_text(double value) {
  char buffer[32];
  const double rounded = std::round(value * 10) / 10;
  if (rounded == std::floor(rounded))
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  else
    std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
  return buffer;
}

std::string whole_text(double value) { return std::to_string(std::lround(value)); }

// Compares the bytes at the end of the text, so a full-width mark matches only as its whole UTF-8
// sequence; an empty text never matches.
bool ends_with_stop(const std::string& text) {
  for (const char* stop : {"。", "！", "？", "…", ".", "!", "?"}) {
    const std::string mark = stop;
    if (text.size() >= mark.size() &&
        text.compare(text.size() - mark.size(), mark.size(), mark) == 0) {
      return true;
    }
  }
  return false;
}

// Sentences as the recogniser cut them, each closed with a full stop; else the whole text.
std::string punctuate(const std::vector<std::string>& sentences, const std::string& transcript) {
  std::string out;
  if (!sentences.empty() && !transcript.empty()) {
    std::string joined;
    for (const auto& sentence : sentences) joined += sentence;
    // Only when the sentences are the transcript; a transcript typed over them wins.
    if (joined == transcript) {
      // A sentence keeps a stop it already ends with and otherwise gets 。, so ["你好", "再见！"]
      // becomes "你好。再见！".
      for (const auto& sentence : sentences)
        out += ends_with_stop(sentence) ? sentence : sentence + "。";
      return out;
    }
  }
  // An empty transcript gives an empty text even when sentences exist.
  if (transcript.empty()) return out;
  return ends_with_stop(transcript) ? transcript : transcript + "。";
}

// Characters read wrongly first, then inaccurately, each once, in reading order.
std::vector<std::string> characters_to_practise(const json& words) {
  std::vector<std::string> named;
  std::set<std::string> seen;
  // Two passes, level 3 then level 2. The shared seen set means a character marked both ways is
  // named once, under the first pass.
  for (int wanted : {3, 2}) {
    for (const auto& character : words) {
      if (!character.is_object() || !character.contains("text") || !character["text"].is_string())
        continue;
      if (confidence_level_of(character) != wanted) continue;
      const std::string text = character["text"].get<std::string>();
      // Entries with no Han character, such as punctuation or Latin letters, are skipped.
      if (!has_han(text) || !seen.insert(text).second) continue;
      named.push_back(text);
      if (named.size() == kMaxNamedCharacters) return named;
    }
  }
  return named;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  // The separator goes before every part but the first; an empty list gives an empty string.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : separator) + parts[i];
  return out;
}

}  // namespace

AnalysisOutcome analyse_topic_answer(const TopicAnswerForAnalysis& answer) {
  AnalysisOutcome outcome;
  // Rescored as a type-4 item with an empty paper. The score, transcript, counts and topic timings
  // used below all come from this call.
  const ScoredAnswer scored =
      score_answer(ExamPaper{}, 4, answer.payload, answer.paper_result, answer.usage_time);
  const std::string& transcript = scored.transcript;
  // Any one of the three addresses, from the stored answer or from the evaluation itself, counts
  // as audio.
  const bool has_audio = !answer.mine_audio.empty() || !answer.zy_audio_url.empty() ||
                         !scored.speech.audio_url.empty();
  if (transcript.empty() && scored.counts.read() == 0 && !has_audio) {
    outcome.error = "没有可分析的说话内容（既无转写文本也无录音）";
    return outcome;
  }

  const TopicScore& topic = scored.topic;
  const auto& counts = scored.counts;
  const int characters = scored.spoken_characters;
  // Prefers the measured duration and falls back to the reported usage time, clamped to the
  // required speaking time. This is the divisor for the rate; the time dimension uses
  // topic.credited_seconds instead.
  const double spoken_seconds = std::clamp(
      scored.speech.duration_seconds ? *scored.speech.duration_seconds : answer.usage_time, 0.0,
      kTopicSpeakingSeconds);

  outcome.ok = true;
  outcome.score = scored.score;
  outcome.content = transcript;

  json dimensions = json::array();
  std::vector<std::string> suggestions;
  std::string summary = std::string(kAutomaticFeedbackMark) + "本题估计得分 " +
                        points_text(scored.score) + " / 40 分。";

  // With no recognised characters, the time and rate dimensions below are skipped as well.
  if (characters == 0) {
    summary += "录音中没有识别出说话内容，本题按规则计 0 分。";
    suggestions.push_back("检查麦克风是否正常收音，作答时音量适中、靠近麦克风。");
  } else {
    summary += "有效说话约 " + whole_text(topic.credited_seconds) + " 秒（要求 3 分钟），识别到 " +
               std::to_string(characters) + " 个字。";
  }

  // Pronunciation (25 of the 40 points).
  if (counts.read() > 0) {
    // Maps the 25 pronunciation points onto 100: a deduction of 5 gives 100 × 20 / 25 = 80.
    dimensions.push_back({{"name", "语音标准程度"},
                          {"score", std::lround(100.0 * (25 - topic.pronunciation_deduction) / 25)},
                          {"comment", "评测标注 " + std::to_string(counts.read()) + " 个字，读错 " +
                                          std::to_string(counts.wrong) + " 个、读音不够准确 " +
                                          std::to_string(counts.defective) + " 个。"}});
    const auto practise = characters_to_practise(scored.words);
    if (!practise.empty()) {
      suggestions.push_back("注意这些字的读音：" + join(practise, "、") +
                            "。可在练习中心逐字跟读。");
    }
    summary +=
        counts.wrong + counts.defective == 0
            ? "逐字评测没有发现读音错误。"
            : "逐字评测发现 " + std::to_string(counts.wrong + counts.defective) + " 处读音问题。";
  } else if (characters > 0) {
    // Without per-character marks, the same deduction formula is still shown but commented as an
    // estimate.
    dimensions.push_back({{"name", "语音标准程度"},
                          {"score", std::lround(100.0 * (25 - topic.pronunciation_deduction) / 25)},
                          {"comment", "评测结果没有逐字读音标注，本项按一般水平估计。"}});
    suggestions.push_back("本次没有逐字读音标注，建议在练习中心用跟读检查自己的发音。");
  }

  // Fluency, when the evaluation measured it.
  if (scored.speech.fluency) {
    const double fluency = *scored.speech.fluency;
    dimensions.push_back({{"name", "自然流畅程度"},
                          {"score", std::lround(fluency)},
                          {"comment", fluency >= 85   ? "语流自然，停顿得当。"
                                      : fluency >= 70 ? "基本流畅，偶有停顿或重复。"
                                                      : "停顿、重复较多，语流不够连贯。"}});
    if (fluency < 85) suggestions.push_back("说话时减少停顿和重复，句与句之间自然衔接。");
  }

  // Speaking time against the 3 minutes.
  if (characters > 0) {
    std::string comment = "有效说话约 " + whole_text(topic.credited_seconds) + " 秒";
    // Thirty seconds or less is reported as a zero before any time deduction is considered.
    if (topic.credited_seconds <= 30)
      comment += "，不足 30 秒，本题计 0 分。";
    else if (topic.time_deduction > 0)
      comment += "，缺时扣 " + points_text(topic.time_deduction) + " 分。";
    else
      comment += "，时长达标。";
    dimensions.push_back(
        {{"name", "说话时长"},
         {"score", std::lround(100.0 * topic.credited_seconds / kTopicSpeakingSeconds)},
         {"comment", comment}});
    if (topic.credited_seconds < kTopicSpeakingSeconds) {
      suggestions.push_back(
          "说话时间不足 3 分钟，准备时多列几个要点（经历、细节、感受），把时间说满。");
    }
  }

  // Speaking rate.
  if (characters > 0 && spoken_seconds > 0) {
    const double rate = characters / spoken_seconds * 60;
    double rate_score = 100;
    std::string comment = "每分钟约 " + whole_text(rate) + " 字，";
    if (rate < kSlowRate) {
      rate_score = 100 * rate / kSlowRate;
      comment += "偏慢或停顿较长。";
      suggestions.push_back("语速偏慢，或录音中空白较多；想好要点再开口，保持连续表达。");
    } else if (rate > kFastRate) {
      rate_score = std::max(0.0, 100 - (rate - kFastRate) / 3);
      comment += "偏快。";
      suggestions.push_back("语速偏快，适当放慢，把每个字的声调读完整。");
    } else {
      comment += "适中。";
    }
    dimensions.push_back(
        {{"name", "语速"}, {"score", std::lround(rate_score)}, {"comment", comment}});
  }

  // A good answer still gets one line of advice.
  if (suggestions.empty()) suggestions.push_back("整体表现良好，继续保持。");

  outcome.analysis = {{"text_punctuated", punctuate(scored.speech.sentences, transcript)},
                      {"summary", summary},
                      {"dimensions", dimensions},
                      {"suggestions", suggestions}};
  return outcome;
}

}  // namespace kestrix::server::api::records
