/*
 * Reads the values an answer is scored from out of a speech-evaluation JSON result, and treats
 * missing, wrongly typed or non-finite values as absent. read_speech_payload builds a list of
 * layers: the payload, then its nested `result` object. It walks that list in separate passes for
 * characters, for the numeric members and audio URL, for sentences, and for the transcript. Each
 * pass keeps what the first layer that yields a value gives. flatten_characters gathers character
 * objects from nested arrays up to a depth bound. confidence_level_of maps a level given as an
 * integer, a float or a one-digit string onto 1 to 3, and anything else onto 0.
 */
#include "api/records/speech_payload.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::server::api::records {
namespace {

// Deeper nesting than word lists inside sentence lists is not a result the engine sends.
constexpr int kMaxNesting = 4;

void flatten_characters(const json& node, int depth, std::vector<json>& out) {
  // Depth counts the array levels below the `words` value. An object reached through five or more
  // arrays is dropped, and this also bounds the recursion on deeply nested input.
  if (depth > kMaxNesting) return;
  if (node.is_array()) {
    for (const auto& element : node) flatten_characters(element, depth + 1, out);
  } else if (node.is_object() && (node.contains("text") || node.contains("confidence_level"))) {
    out.push_back(node);
  }
}

std::optional<double> number_in(const json& layer, const char* key) {
  auto it = layer.find(key);
  if (it == layer.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  // NaN and infinity count as absent, so the clamp and the comparisons in read_speech_payload only
  // ever see finite numbers.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string text_in(const json& layer, const char* key) {
  auto it = layer.find(key);
  return it != layer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> sentences_in(const json& layer) {
  std::vector<std::string> sentences;
  auto it = layer.find("sentenceInfo");
  if (it == layer.end() || !it->is_array()) return sentences;
  for (const auto& sentence : *it) {
    if (!sentence.is_object()) continue;
    std::string text = text_in(sentence, "hypothesis");
    if (!text.empty()) sentences.push_back(std::move(text));
  }
  return sentences;
}

}  // namespace

int confidence_level_of(const json& character) {
  if (!character.is_object()) return 0;
  auto it = character.find("confidence_level");
  if (it == character.end()) return 0;
  int level = 0;
  if (it->is_number_integer()) {
    level = it->get<int>();
  } else if (it->is_number()) {
    level = static_cast<int>(it->get<double>());
  } else if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    // Only a one-character string counts: "2" gives 2, while "12" or "" leave 0. A non-digit such
    // as "a" gives a value outside 1 to 3, which the next check turns into 0.
    if (text.size() == 1) level = text[0] - '0';
  }
  // A float truncates first: 2.7 gives 2, and 0.5 gives 0, which means not read.
  return level >= 1 && level <= 3 ? level : 0;
}

SpeechPayload read_speech_payload(const json& payload) {
  SpeechPayload result;
  if (payload.is_string()) {
    result.transcript = payload.get<std::string>();
    return result;
  }
  if (!payload.is_object()) return result;

  std::vector<const json*> layers{&payload};
  if (auto nested = payload.find("result"); nested != payload.end() && nested->is_object()) {
    layers.push_back(&*nested);
  }

  for (const json* layer : layers) {
    if (auto words = layer->find("words"); words != layer->end() && words->is_array()) {
      flatten_characters(*words, 0, result.characters);
      // Once `words` on a layer yields characters, neither that layer's `sentenceInfo` nor any
      // later layer is read. An empty or unusable `words` falls through to `sentenceInfo`.
      if (!result.characters.empty()) break;
    }
    if (auto sentences = layer->find("sentenceInfo");
        sentences != layer->end() && sentences->is_array()) {
      for (const auto& sentence : *sentences) {
        if (sentence.is_object() && sentence.contains("words")) {
          flatten_characters(sentence["words"], 0, result.characters);
        }
      }
      if (!result.characters.empty()) break;
    }
  }

  for (const json* layer : layers) {
    // Each member is filled from the first layer with a usable value. A negative `duration` on the
    // top layer therefore lets the nested one be used.
    if (!result.duration_seconds) {
      if (auto duration = number_in(*layer, "duration"); duration && *duration >= 0) {
        result.duration_seconds = duration;
      }
    }
    if (!result.fluency) {
      auto fluency = number_in(*layer, "fluency");
      if (!fluency) fluency = number_in(*layer, "fluency_score");
      if (fluency) result.fluency = std::clamp(*fluency, 0.0, 100.0);
    }
    if (!result.recognised_length) {
      if (auto length = number_in(*layer, "recognised_length"); length && *length >= 0) {
        // The value is capped before the cast so that a huge number cannot overflow int. A
        // fraction such as 420.9 truncates to 420.
        result.recognised_length = static_cast<int>(std::min(*length, 100000.0));
      }
    }
    if (result.audio_url.empty()) result.audio_url = text_in(*layer, "audioUrl");
  }

  for (const json* layer : layers) {
    if (result.sentences.empty()) result.sentences = sentences_in(*layer);
  }
  // The first layer with either a non-empty hypothesis or any sentences decides the transcript. A
  // top layer with sentences but no hypothesis stops the search before the nested hypothesis is
  // read. The sentences are joined with no separator.
  for (const json* layer : layers) {
    std::string hypothesis = text_in(*layer, "hypothesis");
    std::vector<std::string> sentences = sentences_in(*layer);
    if (!hypothesis.empty()) {
      result.transcript = std::move(hypothesis);
      break;
    }
    if (!sentences.empty()) {
      for (const auto& sentence : sentences) result.transcript += sentence;
      break;
    }
  }
  return result;
}

}  // namespace kestrix::server::api::records
