/*
 * Scores a learner's recording against a reference text, or only its pacing for free speech. The
 * reference syllables become a text that is synthesised into a model reading, cached with its
 * analysis and a codebook of its frames. The learner's speech rows are aligned to the model's, and
 * each synthesised syllable's sample span is mapped through model rows and the path to the learner
 * rows it matched. Those rows yield a length ratio, sound values from codebook comparisons and a
 * tone from the pitch contour. Levels, pacing and scores follow, reported per reference character
 * as JSON.
 */
#include "speech/evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "speech/dtw.hpp"
#include "speech/features.hpp"
#include "speech/pitch.hpp"
#include "speech/reference.hpp"
#include "speech/scoring.hpp"
#include "speech/synthesis.hpp"
#include "speech/tone.hpp"
#include "speech/vad.hpp"

namespace kestrix::server::speech {
namespace {

using nlohmann::json;

constexpr double kLongestAnswer = 330.0;  // seconds; the caller refuses more than 300
constexpr double kFrameSeconds = static_cast<double>(kHop) / kSampleRate;
constexpr std::size_t kCodebookSize = 128;
constexpr float kShareOfNoMatch = 0.35f;  // this share of closer model frames scores 0
constexpr float kShortestRead = 0.3f;     // span against the model's, at the answer's tempo
constexpr std::size_t kFewestRows = 3;
constexpr std::size_t kPitchReach = 150;  // frames: the local pitch median's window, ±1.5 s
constexpr double kFreePause = 0.4;        // seconds: a pause in free speech
constexpr std::size_t kModelCacheSize = 4;

// One recording's frames: features of its speech frames only (pauses carry no phonemes), and
// pitch in semitones around the speaker's own median.
struct Recording {
  Features features;
  // speech has one flag per frame, while rows holds only speech frames in frame order.
  // frame_of_row maps a row back to its frame, so row and frame indices must not be mixed.
  std::vector<bool> speech;
  FeatureMatrix rows;
  std::vector<std::size_t> frame_of_row;
  // One value per frame; NaN where no pitch was found, which free speech counts as unvoiced.
  std::vector<float> semitones;
  PitchScale scale;
};

Recording analyse_recording(std::span<const std::int16_t> samples) {
  Recording r;
  r.features = analyse(samples);
  r.speech = speech_frames(r.features.energy_db);
  r.rows = normalised_rows(r.features.mfcc, r.speech);
  for (std::size_t i = 0; i < r.speech.size(); ++i) {
    if (r.speech[i]) r.frame_of_row.push_back(i);
  }
  r.semitones = relative_semitones(track_pitch(samples, r.speech), kPitchReach);
  r.scale = pitch_scale(r.semitones);
  return r;
}

struct ModelReading {
  std::shared_ptr<const Synthesis> synthesis;
  Recording recording;
  std::vector<std::size_t> row_at_frame;  // first speech row at or after each frame
  FeatureMatrix codebook;                 // model frames spread over the reading
};

// The lookup and the insertion are locked but synthesis is not, so two requests for a new text may
// both synthesise it and both insert it. Hits never move an entry, so the oldest insertion goes
// once more than kModelCacheSize are held. Callers keep their shared_ptr past eviction.
std::shared_ptr<const ModelReading> model_reading(const std::string& text) {
  static std::mutex mutex;
  static std::list<std::pair<std::string, std::shared_ptr<const ModelReading>>> cache;
  {
    std::lock_guard lock(mutex);
    for (const auto& [key, model] : cache) {
      if (key == text) return model;
    }
  }
  auto model = std::make_shared<ModelReading>();
  model->synthesis = synthesise_text(text);
  if (!model->synthesis->timed) throw std::runtime_error("the model reading lost a syllable");
  model->recording = analyse_recording(model->synthesis->samples);
  const Recording& r = model->recording;
  // Sweeping backwards, the counter drops at each speech frame, so a frame gets its own row if it
  // is speech and the next speech row otherwise. Flags [no, yes, no, yes] give [0, 0, 1, 1, 2];
  // the extra last entry is the row count.
  model->row_at_frame.resize(r.speech.size() + 1);
  std::size_t row = r.rows.rows;
  for (std::size_t i = r.speech.size() + 1; i-- > 0;) {
    if (i < r.speech.size() && r.speech[i]) --row;
    model->row_at_frame[i] = row;
  }
  model->codebook.dims = r.rows.dims;
  // Takes every step-th row from step/2. 1000 rows give step 7 and rows 3, 10, …, 997, 143 in all,
  // so the codebook can exceed kCodebookSize; fewer than 128 rows take every row.
  const std::size_t step = std::max<std::size_t>(1, r.rows.rows / kCodebookSize);
  for (std::size_t i = step / 2; i < r.rows.rows; i += step) {
    model->codebook.values.insert(model->codebook.values.end(), r.rows.row(i),
                                  r.rows.row(i) + r.rows.dims);
    ++model->codebook.rows;
  }
  std::lock_guard lock(mutex);
  cache.emplace_front(text, model);
  if (cache.size() > kModelCacheSize) cache.pop_back();
  return model;
}

// The share of codebook frames nearer the learner's frame than the model frame it is aligned to:
// near 0 when the learner says what the model says, larger when another sound was said.
float closer_share(const float* learner, const float* model, const FeatureMatrix& codebook) {
  const float aligned = row_distance(learner, model, codebook.dims);
  std::size_t closer = 0;
  for (std::size_t c = 0; c < codebook.rows; ++c) {
    if (row_distance(learner, codebook.row(c), codebook.dims) < aligned) ++closer;
  }
  return codebook.rows ? static_cast<float>(closer) / codebook.rows : 1.0f;
}

// A share of 0.07 gives 100 × (1 − 0.2) = 80; a share of 0.35 or more gives 0.
float sound_value(float share) {
  return 100.0f * std::clamp(1.0f - share / kShareOfNoMatch, 0.0f, 1.0f);
}

double rounded(double value, double step) { return std::round(value / step) * step; }

// Where one reference syllable fell in the answer.
struct SyllableResult {
  SyllableMeasure measure;
  bool measured = false;      // it was synthesised (its pinyin is known)
  std::size_t first_row = 0;  // learner speech rows
  std::size_t last_row = 0;
  std::vector<float> contour;  // in units of the learner's range
};

// Path cells of model rows [from, to): the first and last index into the path.
struct CellRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool empty = true;
};

class Alignment {
 public:
  // first_[j] and last_[j] are the first and last path indices touching model row j. first_ starts
  // at the path size, so an untouched row yields a range that cells reports as empty.
  Alignment(WarpPath path, std::size_t model_rows) : path_(std::move(path)) {
    first_.assign(model_rows, path_.size());
    last_.assign(model_rows, 0);
    for (std::size_t k = 0; k < path_.size(); ++k) {
      const std::size_t j = path_[k].second;
      first_[j] = std::min(first_[j], k);
      last_[j] = std::max(last_[j], k);
    }
  }
  // to is clamped to the model's rows. The range runs from the first cell of row from to the last
  // cell of row to − 1, which a monotone path makes cover every row between.
  CellRange cells(std::size_t from, std::size_t to) const {
    CellRange range;
    if (from >= to || from >= first_.size()) return range;
    to = std::min(to, first_.size());
    range.first = first_[from];
    range.last = last_[to - 1];
    range.empty = range.first > range.last || range.first >= path_.size();
    return range;
  }
  const WarpPath& path() const { return path_; }

 private:
  WarpPath path_;
  std::vector<std::size_t> first_;
  std::vector<std::size_t> last_;
};

// Measures pacing only: speech and voiced frames, pauses between speech segments, syllable nuclei
// from the energy of voiced frames, and a fluency share from nuclei and speech time.
json free_speech_payload(const Recording& learner, std::size_t samples, int scale) {
  const auto segments = speech_segments(learner.speech);
  json payload;
  std::size_t speech_frames = 0;
  std::size_t voiced_frames = 0;
  std::vector<bool> voiced(learner.speech.size(), false);
  for (std::size_t i = 0; i < learner.speech.size(); ++i) {
    if (!learner.speech[i]) continue;
    ++speech_frames;
    if (!std::isnan(learner.semitones[i])) {
      ++voiced_frames;
      voiced[i] = true;
    }
  }
  std::size_t pauses = 0;
  double pause_seconds = 0;
  // Only gaps of at least kFreePause count: a 0.5 s gap adds one pause and 0.5 s, while a 0.3 s
  // gap adds nothing.
  for (std::size_t k = 1; k < segments.size(); ++k) {
    const double gap = (segments[k].begin - segments[k - 1].end) * kFrameSeconds;
    if (gap >= kFreePause) {
      ++pauses;
      pause_seconds += gap;
    }
  }
  const double speech_seconds = speech_frames * kFrameSeconds;
  const std::size_t nuclei = syllable_nuclei(learner.features.energy_db, voiced);
  const double duration =
      segments.empty() ? 0.0 : (segments.back().end - segments.front().begin) * kFrameSeconds;
  Pacing pacing;
  pacing.syllables_read = nuclei;
  pacing.speech_seconds = speech_seconds;
  payload["duration"] = rounded(duration, 0.01);
  payload["recording_seconds"] = rounded(static_cast<double>(samples) / kSampleRate, 0.01);
  payload["speech_seconds"] = rounded(speech_seconds, 0.01);
  payload["speech_rate"] = rounded(speech_seconds > 0 ? nuclei / speech_seconds : 0.0, 0.01);
  payload["pauses"] = pauses;
  payload["pause_seconds"] = rounded(pause_seconds, 0.01);
  // Voiced time is set against the span from the first to the last speech segment, pauses
  // included, not against speech time alone.
  payload["voiced_share"] =
      rounded(duration > 0 ? voiced_frames * kFrameSeconds / duration : 0.0, 0.001);
  payload["recognised_length"] = nuclei;
  payload["fluency"] = rounded(fluency_share(pacing) * scale, 0.1);
  return payload;
}

}  // namespace

nlohmann::json evaluate(const EvaluationRequest& request) {
  if (request.samples.size() > static_cast<std::size_t>(kLongestAnswer * kSampleRate)) {
    throw std::length_error("answer longer than the evaluator takes");
  }
  const int scale = std::clamp(request.scale, 1, 1000);
  const Recording learner = analyse_recording(request.samples);
  if (request.free_speech) return free_speech_payload(learner, request.samples.size(), scale);

  const std::vector<ReferenceSyllable> syllables = reference_syllables(request.reference);
  std::vector<std::size_t> token_syllables;
  const std::string text = synthesis_text(syllables, token_syllables);
  std::vector<SyllableResult> results(syllables.size());

  // With no synthesised tokens or no learner speech, alignment is skipped and every syllable stays
  // unmeasured at level 0.
  if (!token_syllables.empty() && learner.rows.rows > 0) {
    const auto model = model_reading(text);
    const Recording& reference = model->recording;
    const Alignment alignment(align(learner.rows, reference.rows), reference.rows.rows);
    const auto& path = alignment.path();
    // Learner rows per model row, so syllable length is judged at the answer's own speed: 300
    // learner rows against 200 model rows give 1.5.
    const double tempo =
        static_cast<double>(learner.rows.rows) / std::max<std::size_t>(1, reference.rows.rows);

    // Mean closer share over a range of path cells; an empty range gives 1, hence a sound value of
    // 0.
    auto share_over = [&](const CellRange& cells) {
      float sum = 0;
      std::size_t count = 0;
      for (std::size_t k = cells.first; !cells.empty && k <= cells.last; ++k) {
        sum += closer_share(learner.rows.row(path[k].first), reference.rows.row(path[k].second),
                            model->codebook);
        ++count;
      }
      return count ? sum / count : 1.0f;
    };
    // Maps a sample offset in the model reading to its frame, then to the first speech row at or
    // after it; offsets past the end map to the row count.
    auto row_at = [&](std::size_t sample) {
      return model->row_at_frame[std::min(sample / kHop, model->row_at_frame.size() - 1)];
    };

    for (std::size_t t = 0; t < token_syllables.size(); ++t) {
      const SyllableTiming& timing = model->synthesis->syllables[t];
      SyllableResult& result = results[token_syllables[t]];
      const ReferenceSyllable& syllable = syllables[token_syllables[t]];
      result.measured = true;
      result.measure.expected_tone = syllable.expected_tone;
      result.measure.has_initial = !syllable.parts.initial.empty();
      // The syllable spans at least one model row. The vowel row splits it into initial and final,
      // and equals begin when there is no initial or no second phoneme.
      const std::size_t begin = row_at(timing.begin);
      const std::size_t end = std::max(begin + 1, row_at(timing.end));
      const std::size_t vowel = result.measure.has_initial && timing.phonemes.size() > 1
                                    ? std::clamp(row_at(timing.phonemes[1]), begin, end - 1)
                                    : begin;
      const CellRange whole = alignment.cells(begin, end);
      if (whole.empty) continue;
      result.first_row = path[whole.first].first;
      result.last_row = path[whole.last].first;
      // If the syllable covers 10 model rows at tempo 1.5 and the learner matched 6 rows, the
      // ratio is 6 / 15 = 0.4, counted as read since that is at least 0.3 and spans at least 3
      // rows.
      const std::size_t learner_rows = result.last_row - result.first_row + 1;
      result.measure.length_ratio = static_cast<float>(learner_rows / ((end - begin) * tempo));
      result.measure.read =
          learner_rows >= kFewestRows && result.measure.length_ratio >= kShortestRead;
      // An unread syllable stays measured, so it still gets a confidence level, but it keeps its
      // default values and no contour.
      if (!result.measure.read) continue;
      if (result.measure.has_initial) {
        result.measure.consonant_value = sound_value(share_over(alignment.cells(begin, vowel)));
      }
      const CellRange final_cells = alignment.cells(vowel, end);
      result.measure.vowel_value = sound_value(share_over(final_cells));
      // The tone lives on the final.
      const std::size_t tone_from =
          final_cells.empty ? result.first_row : path[final_cells.first].first;
      result.contour = contour_of(learner.semitones, learner.frame_of_row[tone_from],
                                  learner.frame_of_row[result.last_row] + 1, learner.scale);
      result.measure.heard_tone = classify_contour(result.contour);
    }
  }

  // Levels; a syllable without pinyin takes the level of a measured neighbour in its word.
  std::vector<int> levels(syllables.size(), 0);
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    if (results[k].measured) levels[k] = confidence_level(results[k].measure);
  }
  // Searches outward one distance at a time, earlier neighbour first, and stops once both sides
  // have left the word. In a three-syllable word with only the last one measured, the first takes
  // its level at distance 2.
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    if (results[k].measured) continue;
    for (std::size_t d = 1; d < syllables.size(); ++d) {
      if (k >= d && syllables[k - d].word == syllables[k].word && results[k - d].measured) {
        levels[k] = levels[k - d];
        break;
      }
      if (k + d < syllables.size() && syllables[k + d].word == syllables[k].word &&
          results[k + d].measured) {
        levels[k] = levels[k + d];
        break;
      }
      if ((k < d || syllables[k - d].word != syllables[k].word) &&
          (k + d >= syllables.size() || syllables[k + d].word != syllables[k].word)) {
        break;
      }
    }
  }

  Pacing pacing;
  for (bool s : learner.speech) pacing.speech_seconds += s ? kFrameSeconds : 0;
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    // Levels filled in from neighbours count as read too.
    if (levels[k] != 0) ++pacing.syllables_read;
    if (k + 1 < syllables.size() && syllables[k + 1].word == syllables[k].word &&
        results[k].measure.read && results[k + 1].measure.read) {
      ++pacing.joins;
      // Counts frames from the end of one syllable to the start of the next, or zero when they
      // overlap: last frame 120 and first frame 150 give 30.
      const std::size_t gap_frames = learner.frame_of_row[results[k + 1].first_row] -
                                     std::min(learner.frame_of_row[results[k + 1].first_row],
                                              learner.frame_of_row[results[k].last_row]);
      if (gap_frames * kFrameSeconds > kLongPause) ++pacing.broken_joins;
    }
  }
  const Scores scores = scores_of(levels, pacing);

  json words = json::array();
  std::string hypothesis;
  std::size_t k = 0;
  for (std::size_t w = 0; w < request.reference.size(); ++w) {
    json word = json::array();
    for (std::size_t c = 0; c < request.reference[w].size(); ++c) {
      // Moves k past syllables that end before this character, never beyond the last one, so a
      // syllable covering two characters reports on both.
      while (
          k + 1 < syllables.size() &&
          (syllables[k].word < w || (syllables[k].word == w &&
                                     syllables[k].character + syllables[k].character_count <= c))) {
        ++k;
      }
      const ReferenceCharacter& character = request.reference[w][c];
      json entry{{"text", character.text}, {"pinyin", character.pinyin}};
      if (k < syllables.size()) {
        const SyllableResult& result = results[k];
        const ReferenceSyllable& syllable = syllables[k];
        entry["expected_tone"] = syllable.expected_tone;
        if (levels[k] != 0) {
          entry["confidence_level"] = levels[k];
          // The hypothesis is the reference text of characters whose syllable got a non-zero
          // level.
          hypothesis += character.text;
        }
        if (result.measure.read) {
          json particulars;
          if (!syllable.parts.initial.empty()) {
            particulars["consonant"] = syllable.parts.initial;
            particulars["consonant_value"] = std::lround(result.measure.consonant_value);
          }
          particulars["vowel"] = syllable.parts.final;
          particulars["vowel_value"] = std::lround(result.measure.vowel_value);
          if (result.measure.heard_tone != 0) particulars["tone"] = result.measure.heard_tone;
          entry["particulars"] = std::move(particulars);
          json pitch = json::array();
          // Contour points are in units of the learner's pitch range; multiplying by range turns
          // them back into semitones around the speaker's median.
          for (float point : result.contour)
            pitch.push_back(rounded(point * learner.scale.range, 0.1));
          entry["pitch"] = std::move(pitch);
          entry["begin"] = rounded(learner.frame_of_row[result.first_row] * kFrameSeconds, 0.01);
          entry["end"] = rounded((learner.frame_of_row[result.last_row] + 1) * kFrameSeconds, 0.01);
        }
      }
      word.push_back(std::move(entry));
    }
    words.push_back(std::move(word));
  }

  const auto segments = speech_segments(learner.speech);
  const double duration =
      segments.empty() ? 0.0 : (segments.back().end - segments.front().begin) * kFrameSeconds;
  json payload;
  payload["words"] = std::move(words);
  payload["hypothesis"] = hypothesis;
  payload["overall"] = rounded(scores.overall * scale, 0.1);
  payload["accuracy"] = rounded(scores.accuracy * scale, 0.1);
  payload["fluency"] = rounded(scores.fluency * scale, 0.1);
  payload["integrity"] = rounded(scores.integrity * scale, 0.1);
  payload["duration"] = rounded(duration, 0.01);
  return payload;
}

}  // namespace kestrix::server::speech
