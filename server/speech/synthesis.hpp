// The model reading: numbered pinyin spoken by espeak-ng's cmn-latn-pinyin voice, resampled to
// 16 kHz, with where each syllable and its phonemes begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::speech {

struct SyllableTiming {
  std::size_t begin = 0;              // sample where its word event starts
  std::size_t end = 0;                // sample where the pause after it or the next one starts
  std::vector<std::size_t> phonemes;  // start sample of each sounding phoneme
};

struct Synthesis {
  std::vector<std::int16_t> samples;      // 16 kHz mono
  std::vector<SyllableTiming> syllables;  // one per blank-separated token of the text
  bool timed = true;                      // every token was spoken as a word of its own
};

// The synthesiser's voice: espeak-ng's pitch (0–100, 50 normal), rate in words per minute and a
// variant ("" or e.g. "f2"), so that tests can hear other voices.
struct Voice {
  int pitch = 50;
  int rate = 175;
  std::string variant;
};

// Speaks `text` (blank-separated numbered pinyin tokens, commas and full stops as pauses). The
// synthesiser is not re-entrant: calls are serialised, and the last few results are kept.
// Throws std::runtime_error when espeak-ng or its voice cannot be loaded.
std::shared_ptr<const Synthesis> synthesise_text(std::string_view text, const Voice& voice = {});

}  // namespace kestrix::server::speech
