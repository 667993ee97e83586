/*
 * Turns the seeded exam papers into spoken test answers. seeded_sections reads papers.json and
 * keeps the simulated-exam papers (fast 2). For each monosyllable, polysyllabic and reading
 * section it gives the reference text and the words a right reading says. read_aloud changes those
 * words' tones or syllables when asked and synthesises them with a voice. through_sox can then
 * pass the samples through the sox command with an effect.
 */
#include "speech/tests/spoken_answers.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "api/content/reference_text.hpp"
#include "speech/pinyin.hpp"
#include "speech/reference.hpp"

namespace kestrix::server::speech::testing {
namespace {

using nlohmann::json;

// Removes trailing spaces only; leading and inner spaces stay, and an all-space text becomes
// empty.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The seed's tone-marked words as numbered words, with the client's neutral-tone and erhua rules.
std::vector<ReferenceWord> numbered_words(const json& words) {
  return parse_reference_text(api::content::multi_syllable_reference(words));
}

// Syllables unlike most others: another initial and another final for each.
const std::array<const char*, 8> kStrangers = {"sa",  "ku",  "pei", "zhong",
                                               "mie", "lao", "fen", "qiu"};

// Starting at index k % 8 and wrapping round, returns the first candidate whose initial and final
// both differ from those of `letters`, or the starting candidate if none does. For "sa" with k 0,
// "sa" shares both parts with itself, so index 1 is tried next.
std::string stranger_for(const std::string& letters, std::size_t k) {
  for (std::size_t step = 0; step < kStrangers.size(); ++step) {
    const std::string candidate = kStrangers[(k + step) % kStrangers.size()];
    const SyllableParts a = split_syllable(candidate);
    const SyllableParts b = split_syllable(letters);
    if (a.initial != b.initial && a.final != b.final) return candidate;
  }
  return kStrangers[k % kStrangers.size()];
}

}  // namespace

// Throws std::runtime_error when the file cannot be opened, and a paper whose fast is not 2, or is
// missing, is skipped. A missing id reads "0". Each paper gives its monosyllable, polysyllabic and
// reading sections in that order, where present.
std::vector<SeedSection> seeded_sections() {
  std::ifstream in(std::string(KESTRIX_SEED_DIR) + "/papers.json");
  if (!in) throw std::runtime_error("cannot read the seeded papers");
  const json papers = json::parse(in);
  std::vector<SeedSection> sections;
  for (const json& paper : papers) {
    if (paper.value("fast", 0) != 2) continue;
    const std::string id = std::to_string(paper.value("id", 0));
    const json& details = paper["details"];
    if (details.contains("monosyllable")) {
      json characters = json::array();
      for (const json& word : details["monosyllable"]["words"]) {
        for (const json& character : word) characters.push_back(character);
      }
      SeedSection section{"paper " + id + " monosyllable",
                          trimmed(api::content::single_syllable_reference(characters)),
                          {}};
      // The spoken words are parsed from ref_text itself, so a right reading says exactly what the
      // reference asks.
      section.spoken = parse_reference_text(section.ref_text);
      sections.push_back(std::move(section));
    }
    if (details.contains("polysyllabic")) {
      const json& words = details["polysyllabic"]["words"];
      SeedSection section{"paper " + id + " polysyllabic",
                          trimmed(api::content::multi_syllable_reference(words)),
                          {}};
      section.spoken = parse_reference_text(section.ref_text);
      sections.push_back(std::move(section));
    }
    if (details.contains("reading")) {
      // The essay is sent as plain text; a right reading follows the seed's pinyin in context,
      // cut into phrases at its punctuation.
      std::string text;
      json phrases = json::array();
      json phrase = json::array();
      for (const json& word : details["reading"]["words"]) {
        for (const json& character : word) {
          text += character.value("text", "");
          // A character without pinyin, such as punctuation, closes the current phrase and is left
          // out of it, though its text stays in the essay. A run of such characters makes no empty
          // phrase.
          if (character.value("pinyin", "").empty()) {
            if (!phrase.empty()) phrases.push_back(phrase);
            phrase = json::array();
          } else {
            phrase.push_back(character);
          }
        }
      }
      // Keeps the last phrase when the essay does not end in a character without pinyin.
      if (!phrase.empty()) phrases.push_back(phrase);
      sections.push_back({"paper " + id + " reading", text, numbered_words(phrases)});
    }
  }
  return sections;
}

std::vector<std::int16_t> read_aloud(const std::vector<ReferenceWord>& words, Reading reading,
                                     const Voice& voice) {
  std::vector<ReferenceSyllable> syllables = reference_syllables(words);
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    auto& syllable = syllables[k];
    // Syllables with empty letters keep their pinyin and tone in every reading.
    if (syllable.pinyin.letters.empty()) continue;
    if (reading == Reading::wrong_tones) {
      // 1→3, 2→4, 3→1, 4→2: contours as unlike as tones get; neutral → 4.
      const int tone = syllable.expected_tone;
      // Example: tone 3 gives (3 + 1) % 4 + 1 = 1 and tone 4 gives 2; any value outside 1 to 4,
      // neutral 0 included, becomes 4.
      syllable.expected_tone = tone >= 1 && tone <= 4 ? (tone + 1) % 4 + 1 : 4;
    } else if (reading == Reading::other_syllables) {
      syllable.pinyin.letters = stranger_for(syllable.pinyin.letters, k);
      syllable.character_count = 1;
    }
  }
  std::vector<std::size_t> tokens;
  return synthesise_text(synthesis_text(syllables, tokens), voice)->samples;
}

std::vector<std::int16_t> through_sox(const std::vector<std::int16_t>& samples,
                                      const std::string& effect) {
  const auto folder = std::filesystem::temp_directory_path();
  const std::string stem = (folder / ("kestrix-speech-" + std::to_string(::getpid()))).string();
  const std::string in_path = stem + "-in.raw";
  const std::string out_path = stem + "-out.raw";
  {
    std::ofstream out(in_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  }
  // The same raw format stands before the input and the output path, so sox reads and writes
  // headerless 16 kHz signed 16-bit mono and only the effect changes the sound.
  const std::string format = "-t raw -r 16000 -e signed -b 16 -c 1 ";
  const std::string command =
      "sox -q " + format + in_path + " " + format + out_path + " " + effect + " 2>/dev/null";
  const int status = std::system(command.c_str());
  std::filesystem::remove(in_path);
  if (status != 0) throw std::runtime_error("sox failed: " + command);
  // Reads whole 16-bit samples until a read falls short; an odd trailing byte is dropped.
  std::ifstream in(out_path, std::ios::binary);
  std::vector<std::int16_t> result;
  std::int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) result.push_back(sample);
  std::filesystem::remove(out_path);
  return result;
}

Voice learner_voice() { return Voice{35, 160, "m3"}; }

}  // namespace kestrix::server::speech::testing
