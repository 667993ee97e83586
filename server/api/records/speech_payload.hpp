// What the server reads from a speech-evaluation result that the exam submits with an answer.
//
// The payload is stored unchanged; these are the only members it is scored from. Each member is
// looked up on the payload itself first, then on its nested `result` object.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::server::api::records {

using nlohmann::json;

struct SpeechPayload {
  // Character results in reading order ({text, pinyin, confidence_level, particulars}), from
  // `words` (lists of words or characters, nested at most a few levels), else from the `words`
  // of each element of `sentenceInfo`.
  std::vector<json> characters;
  // `duration`: seconds of speech in the answer.
  std::optional<double> duration_seconds;
  // `recognised_length`: the syllables a free-speech evaluation counted (it has no transcript).
  std::optional<int> recognised_length;
  // `fluency` (or `fluency_score`): 0 to 100.
  std::optional<double> fluency;
  // The recognised text, taken as the exam client takes it: the payload when it is text, else a
  // non-empty `hypothesis`, else the `hypothesis` of each `sentenceInfo` element joined.
  std::string transcript;
  // The non-empty `hypothesis` of each `sentenceInfo` element.
  std::vector<std::string> sentences;
  // `audioUrl`: the evaluation service's copy of the recording.
  std::string audio_url;
};

SpeechPayload read_speech_payload(const json& payload);

// A character result's `confidence_level` when it is 1 (right), 2 (inaccurate) or 3 (wrong);
// 0 otherwise, which means the character was not read.
int confidence_level_of(const json& character);

}  // namespace kestrix::server::api::records
