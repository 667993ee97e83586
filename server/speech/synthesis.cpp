/*
 * Speaks numbered pinyin with espeak-ng in synchronous mode and turns the result into 16 kHz
 * samples plus the timing of each token. While synthesiser_mutex is held, the global `current`
 * points at a Collector; the registered callback collect appends to it the audio and events that
 * espeak_Synth hands over. resample then converts the audio with libsamplerate, and timings_of
 * maps word and phoneme events onto the blank-separated tokens of the text. espeak-ng is
 * initialised on the first call, and the last kCacheSize results are kept, keyed by text and
 * voice, with the most recently used first.
 */
#include "speech/synthesis.hpp"

#include <espeak-ng/speak_lib.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "speech/evaluator.hpp"

namespace kestrix::server::speech {
namespace {

constexpr std::size_t kCacheSize = 4;
// Texts beyond this are not one answer's reference (a 300 s reading is about 1,500 syllables).
constexpr std::size_t kMaxText = 64 * 1024;

// One espeak-ng event reduced to what timings_of needs: its kind, its 1-based text position, its
// sample index at espeak-ng's own rate, and for phoneme events the phoneme name.
struct RawEvent {
  int type = 0;
  int text_position = 0;
  std::size_t sample = 0;
  std::string phoneme;
};

struct Collector {
  std::vector<short> samples;
  std::vector<RawEvent> events;
};

Collector* current = nullptr;  // guarded by synthesiser_mutex

std::mutex synthesiser_mutex;
int synthesiser_rate = 0;
std::list<std::pair<std::string, std::shared_ptr<const Synthesis>>> cache;

int collect(short* wav, int count, espeak_EVENT* events) {
  // A non-zero return tells espeak-ng to abort, since with no collector installed the audio has
  // nowhere to go.
  if (current == nullptr) return 1;
  if (wav != nullptr && count > 0)
    current->samples.insert(current->samples.end(), wav, wav + count);
  for (; events != nullptr && events->type != espeakEVENT_LIST_TERMINATED; ++events) {
    // A negative sample position is clamped to 0 before the unsigned conversion.
    RawEvent event{events->type,
                   events->text_position,
                   static_cast<std::size_t>(std::max(events->sample, 0)),
                   {}};
    if (events->type == espeakEVENT_PHONEME) {
      // The phoneme name is a fixed-size char array that need not end in NUL, so it is copied into
      // a zero-filled buffer one byte larger.
      char name[sizeof(events->id.string) + 1] = {};
      std::memcpy(name, events->id.string, sizeof(events->id.string));
      event.phoneme = name;
    }
    current->events.push_back(std::move(event));
  }
  return 0;
}

void initialise_locked() {
  // A positive rate marks espeak-ng as initialised. A failed attempt throws before setting it, so
  // the next call tries again.
  if (synthesiser_rate > 0) return;
  // espeak_Initialize returns the synthesiser's sample rate, which resample and the timing scale
  // both need.
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                     espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) throw std::runtime_error("espeak-ng could not be initialised");
  espeak_SetSynthCallback(collect);
  synthesiser_rate = rate;
}

std::vector<std::int16_t> resample(const std::vector<short>& input, int from_rate) {
  if (input.empty()) return {};
  std::vector<float> in(input.size());
  src_short_to_float_array(input.data(), in.data(), static_cast<int>(input.size()));
  // The output buffer holds ceil(n × ratio) frames plus 16 spare, and only the output_frames_gen
  // frames produced are kept. At a rate of 22050 Hz, 22050 input samples come out as about 16000.
  const double ratio = static_cast<double>(kSampleRate) / from_rate;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(input.size() * ratio)) + 16);
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = static_cast<long>(in.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  if (const int error = src_simple(&data, SRC_SINC_FASTEST, 1); error != 0) {
    throw std::runtime_error(std::string("resampling failed: ") + src_strerror(error));
  }
  out.resize(static_cast<std::size_t>(data.output_frames_gen));
  std::vector<std::int16_t> samples(out.size());
  src_float_to_short_array(out.data(), samples.data(), static_cast<int>(out.size()));
  return samples;
}

// Word events start tokens (by their position in the text); phoneme events fill them; a pause
// phoneme ("_", "_:") or the next word ends the one before.
std::vector<SyllableTiming> timings_of(std::string_view text, const std::vector<RawEvent>& events,
                                       double scale, std::size_t total, bool& timed) {
  std::vector<int> token_positions;  // 1-based, as espeak-ng counts
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A token starts at a non-blank character that opens the text or follows a blank. "ni2 hao3."
    // gives positions 1 and 5.
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) {
      token_positions.push_back(static_cast<int>(i) + 1);
    }
  }
  // Maps a sample index at espeak-ng's rate to the output rate, clamped to the length of the
  // resampled audio.
  auto at = [&](std::size_t sample) {
    return std::min(total, static_cast<std::size_t>(std::lround(sample * scale)));
  };
  std::vector<SyllableTiming> timings(token_positions.size());
  std::vector<bool> seen(token_positions.size(), false);
  std::size_t open = timings.size();  // the token whose end is not known yet
  auto close = [&](std::size_t sample) {
    if (open < timings.size()) timings[open].end = std::max(timings[open].begin, at(sample));
    open = timings.size();
  };
  for (const RawEvent& event : events) {
    if (event.type == espeakEVENT_WORD) {
      auto it = std::find(token_positions.begin(), token_positions.end(), event.text_position);
      // A word event at no token start is ignored and leaves the open token open.
      if (it == token_positions.end()) continue;
      close(event.sample);
      open = static_cast<std::size_t>(it - token_positions.begin());
      seen[open] = true;
      timings[open].begin = at(event.sample);
    } else if (event.type == espeakEVENT_PHONEME && open < timings.size()) {
      // A pause ends the token only after it has sounded a phoneme, so a pause before its first
      // phoneme does not leave it zero length.
      if (event.phoneme.starts_with("_")) {
        if (!timings[open].phonemes.empty()) close(event.sample);
      } else {
        timings[open].phonemes.push_back(at(event.sample));
      }
    } else if (event.type == espeakEVENT_END || event.type == espeakEVENT_MSG_TERMINATED) {
      close(event.sample);
    }
  }
  close(total);
  for (std::size_t k = 0; k < timings.size(); ++k) {
    if (!seen[k]) {
      // Not spoken as a word of its own (a stray mark): it takes no time.
      timed = false;
      // A token espeak-ng never announced takes zero length at the previous token's end and clears
      // `timed`.
      timings[k].begin = timings[k].end = k > 0 ? timings[k - 1].end : 0;
      continue;
    }
    if (timings[k].phonemes.empty()) timings[k].phonemes.push_back(timings[k].begin);
    // begin moves forward to the first phoneme, because the word event can come before any sound.
    // A token with no phonemes was given its word event's sample as its only phoneme.
    timings[k].begin = std::max(timings[k].begin, timings[k].phonemes.front());
    timings[k].end = std::max(timings[k].end, timings[k].begin);
  }
  return timings;
}

}  // namespace

std::shared_ptr<const Synthesis> synthesise_text(std::string_view text, const Voice& voice) {
  if (text.size() > kMaxText) throw std::runtime_error("text too long to synthesise");
  // The key joins the text and every voice setting, taken before clamping, so the same text in
  // another voice is synthesised afresh.
  const std::string key = std::string(text) + '\n' + std::to_string(voice.pitch) + '/' +
                          std::to_string(voice.rate) + '/' + voice.variant;
  std::lock_guard lock(synthesiser_mutex);
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->first == key) {
      // A hit moves to the front of the list, keeping the most recently used entry first, and is
      // returned without synthesising.
      cache.splice(cache.begin(), cache, it);
      return it->second;
    }
  }
  initialise_locked();
  std::string name = "cmn-latn-pinyin";
  if (!voice.variant.empty()) name += "+" + voice.variant;
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
    throw std::runtime_error("espeak-ng has no voice " + name);
  }
  espeak_SetParameter(espeakPITCH, std::clamp(voice.pitch, 0, 100), 0);
  espeak_SetParameter(espeakRATE, std::clamp(voice.rate, 80, 450), 0);

  Collector collector;
  // The collector is installed before espeak_Synth, which calls collect synchronously, and removed
  // before any error is thrown. That way no later callback writes into this stack object.
  current = &collector;
  // A string_view need not end in NUL, so the text is copied and its size passed with the
  // terminator counted.
  const std::string terminated(text);
  const espeak_ERROR error = espeak_Synth(terminated.c_str(), terminated.size() + 1, 0,
                                          POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  current = nullptr;
  if (error != EE_OK) throw std::runtime_error("espeak-ng could not speak the text");

  auto synthesis = std::make_shared<Synthesis>();
  synthesis->samples = resample(collector.samples, synthesiser_rate);
  // Timings are scaled by the same ratio as the audio and clamped to its final length, so token
  // boundaries index into samples.
  synthesis->syllables =
      timings_of(text, collector.events, static_cast<double>(kSampleRate) / synthesiser_rate,
                 synthesis->samples.size(), synthesis->timed);
  cache.emplace_front(key, synthesis);
  // Beyond kCacheSize entries, the least recently used one is dropped. A caller still holding its
  // shared_ptr keeps it alive.
  if (cache.size() > kCacheSize) cache.pop_back();
  return synthesis;
}

std::vector<std::int16_t> synthesise(std::string_view numbered_pinyin) {
  // Uses the default voice and returns a copy of the samples alone.
  return synthesise_text(numbered_pinyin)->samples;
}

}  // namespace kestrix::server::speech
