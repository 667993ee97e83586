// The committed seed data: exam papers complete, every character with one syllable of correct
// form, categories and media present, and loaded once into empty tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "api/content/content_schema.hpp"
#include "api/content/seed_data.hpp"
#include "content_test_support.hpp"
#include "storage/core_schema.hpp"

namespace kestrix::server::content_testing {
namespace {

namespace fs = std::filesystem;

// Reads one seed file whole and parses it. A missing file leaves the stream empty, and json::parse
// then throws on the empty text.
json seed_file(const char* name) {
  std::ifstream in(api::content::seed_directory() / name);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Splits text into UTF-8 code points by the lead byte, with the same length rule as the splitter
// used in the reference text tests.
std::vector<std::string> code_points(const std::string& text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

// Han characters of the basic and extension-A blocks (all the seed uses).
bool is_han(const std::string& point) {
  if (point.size() != 3) return false;
  // Rebuilds the code point from three UTF-8 bytes: four payload bits from the lead byte and six
  // from each continuation byte.
  const unsigned c = (static_cast<unsigned char>(point[0]) & 0x0F) << 12 |
                     (static_cast<unsigned char>(point[1]) & 0x3F) << 6 |
                     (static_cast<unsigned char>(point[2]) & 0x3F);
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// The table is built once, on first call, from every toneless syllable spelling the seed may use,
// with ü written as v (nv, lv, lve). parse_syllable rejects any spelling not listed here.
const std::set<std::string>& syllables() {
  static const std::set<std::string> table = [] {
    std::istringstream words(
        "a o e ai ei ao ou an en ang eng er yi ya yo ye yao you yan yin yang ying yong yu yue yuan "
        "yun wu wa wo "
        "wai wei wan wen wang weng ba bo bai bei bao ban ben bang beng bi bie biao bian bin bing "
        "bu pa po pai pei "
        "pao pou pan pen pang peng pi pie piao pian pin ping pu ma mo me mai mei mao mou man men "
        "mang meng mi mie "
        "miao miu mian min ming mu fa fo fei fou fan fen fang feng fu da de dai dei dao dou dan "
        "den dang deng dong "
        "di dia die diao diu dian ding du duo dui duan dun ta te tai tao tou tan tang teng tong ti "
        "tie tiao tian "
        "ting tu tuo tui tuan tun na ne nai nei nao nou nan nen nang neng nong ni nie niao niu "
        "nian nin niang ning "
        "nu nuo nuan nv nve la lo le lai lei lao lou lan lang leng long li lia lie liao liu lian "
        "lin liang ling lu "
        "luo luan lun lv lve ga ge gai gei gao gou gan gen gang geng gong gu gua guo guai gui guan "
        "gun guang ka ke "
        "kai kei kao kou kan ken kang keng kong ku kua kuo kuai kui kuan kun kuang ha he hai hei "
        "hao hou han hen "
        "hang heng hong hu hua huo huai hui huan hun huang ji jia jie jiao jiu jian jin jiang jing "
        "jiong ju jue "
        "juan jun qi qia qie qiao qiu qian qin qiang qing qiong qu que quan qun xi xia xie xiao "
        "xiu xian xin xiang "
        "xing xiong xu xue xuan xun zha zhe zhi zhai zhei zhao zhou zhan zhen zhang zheng zhong "
        "zhu zhua zhuo "
        "zhuai zhui zhuan zhun zhuang cha che chi chai chao chou chan chen chang cheng chong chu "
        "chua chuo chuai "
        "chui chuan chun chuang sha she shi shai shei shao shou shan shen shang sheng shu shua "
        "shuo shuai shui "
        "shuan shun shuang re ri rao rou ran ren rang reng rong ru rua ruo rui ruan run za ze zi "
        "zai zei zao zou "
        "zan zen zang zeng zong zu zuo zui zuan zun ca ce ci cai cao cou can cen cang ceng cong cu "
        "cuo cui cuan "
        "cun sa se si sai sao sou san sen sang seng song su suo sui suan sun");
    std::set<std::string> set;
    for (std::string word; words >> word;) set.insert(word);
    return set;
  }();
  return table;
}

// One syllable in tone-mark notation: its plain form and tone (0 neutral), or tone -1 when the
// text is not one syllable.
std::pair<std::string, int> parse_syllable(const std::string& pinyin) {
  // Each marked vowel maps to its plain letter and tone. A bare ü maps to v with tone 0, so it
  // adds no tone mark.
  static const std::map<std::string, std::pair<char, int>> marks = {
      {"ā", {'a', 1}}, {"á", {'a', 2}}, {"ǎ", {'a', 3}}, {"à", {'a', 4}}, {"ē", {'e', 1}},
      {"é", {'e', 2}}, {"ě", {'e', 3}}, {"è", {'e', 4}}, {"ī", {'i', 1}}, {"í", {'i', 2}},
      {"ǐ", {'i', 3}}, {"ì", {'i', 4}}, {"ō", {'o', 1}}, {"ó", {'o', 2}}, {"ǒ", {'o', 3}},
      {"ò", {'o', 4}}, {"ū", {'u', 1}}, {"ú", {'u', 2}}, {"ǔ", {'u', 3}}, {"ù", {'u', 4}},
      {"ǖ", {'v', 1}}, {"ǘ", {'v', 2}}, {"ǚ", {'v', 3}}, {"ǜ", {'v', 4}}, {"ü", {'v', 0}}};
  std::string plain;
  int tone = 0;
  int marked = 0;
  // Lower-case ASCII letters are kept, and marked vowels are replaced and counted. Any other code
  // point ends parsing as not one syllable. For example, hǎo gives {hao, 3}, ma gives {ma, 0}, and
  // zi3 stops at the digit with {zi, -1}.
  for (const auto& point : code_points(pinyin)) {
    if (point.size() == 1 && point[0] >= 'a' && point[0] <= 'z') {
      plain += point;
    } else if (auto it = marks.find(point); it != marks.end()) {
      plain += it->second.first;
      if (it->second.second != 0) {
        tone = it->second.second;
        ++marked;
      }
    } else {
      return {plain, -1};
    }
  }
  // More than one tone mark, or a plain form missing from the syllable table, means the text is
  // not one syllable.
  if (marked > 1 || syllables().count(plain) == 0) return {plain, -1};
  return {plain, tone};
}

// A character of material: a Han character has one syllable; anything else has no pinyin.
void expect_character(const json& character, bool tone_required, const std::string& where) {
  // Each entry must be exactly one code point, and the ASSERT returns from this function on
  // failure. Non-Han entries such as punctuation must have empty pinyin.
  const std::string text = character.at("text");
  const std::string pinyin = character.at("pinyin");
  const auto points = code_points(text);
  ASSERT_EQ(points.size(), 1u) << where << ": " << text;
  if (!is_han(text)) {
    EXPECT_EQ(pinyin, "") << where << ": " << text;
    return;
  }
  // A Han character must parse as one syllable, and must also carry a tone mark when tone_required
  // is set.
  const auto [plain, tone] = parse_syllable(pinyin);
  EXPECT_GE(tone, 0) << where << ": " << text << " has \"" << pinyin << "\"";
  if (tone_required)
    EXPECT_GT(tone, 0) << where << ": " << text << " needs a tone mark, has \"" << pinyin << "\"";
}

// Words: their first syllable always carries a tone; later ones may be neutral (桌子 zhuōzi).
void expect_words(const json& words, const std::string& where) {
  for (const auto& word : words) {
    // Each word must be a non-empty array. Only index 0 is checked with a required tone.
    ASSERT_TRUE(word.is_array() && !word.empty()) << where;
    for (std::size_t i = 0; i < word.size(); ++i) expect_character(word[i], i == 0, where);
  }
}

std::size_t han_count(const json& lines) {
  std::size_t count = 0;
  for (const auto& line : lines) {
    // Counts only Han characters across all lines, so punctuation does not add to an essay's
    // length.
    for (const auto& character : line) count += is_han(character["text"]) ? 1 : 0;
  }
  return count;
}

// Syllables of a word list: the 儿 of an erhua word belongs to the syllable before it.
std::size_t word_syllables(const json& words) {
  // A word ending in 儿 counts one syllable fewer unless the whole word is in this list. For
  // example, 花儿 counts 1 and 女儿 counts 2.
  static const std::set<std::string> full_syllable = {"女儿", "儿童", "儿子", "婴儿", "男儿"};
  std::size_t count = 0;
  for (const auto& word : words) {
    std::string text;
    for (const auto& c : word) text += c["text"].get<std::string>();
    const bool erhua =
        word.size() > 1 && word.back()["text"] == "儿" && full_syllable.count(text) == 0;
    count += word.size() - (erhua ? 1 : 0);
  }
  return count;
}

// For each exam-kind paper, the four section ids must be unique across all exam papers. Single
// syllables must each be one toned character, and word and essay characters must pass the
// character checks.
TEST(SeedData, ExamPapersAreComplete) {
  std::set<std::int64_t> section_ids;
  int full = 0;
  for (const auto& paper : seed_file("papers.json")) {
    if (paper["fast"] != api::content::kExamPaperKind) continue;
    const std::string title = paper["title"];
    const json& d = paper["details"];
    for (const char* section : {"monosyllable", "polysyllabic", "reading", "proposition"}) {
      EXPECT_TRUE(section_ids.insert(d[section]["id"].get<std::int64_t>()).second)
          << title << " " << section;
    }
    const json& mono = d["monosyllable"]["words"];
    for (const auto& word : mono) {
      ASSERT_EQ(word.size(), 1u) << title;
      expect_character(word[0], true, title + " 单音节");
    }
    expect_words(d["polysyllabic"]["words"], title + " 多音节");
    for (const auto& paragraph : d["reading"]["words"]) {
      for (const auto& c : paragraph) expect_character(c, false, title + " 短文");
    }
    // The essay text is exactly what the paragraphs show.
    std::string shown;
    // The essay's paper_result must equal the paragraphs' text joined by newlines, and each exam
    // paper must have exactly two topics with an id, a title and a special_reminder.
    for (const auto& paragraph : d["reading"]["words"]) {
      if (!shown.empty()) shown += "\n";
      for (const auto& c : paragraph) shown += c["text"].get<std::string>();
    }
    EXPECT_EQ(shown, d["reading"]["paper_result"]) << title;
    const json& topics = d["proposition"]["paper_proposition"];
    ASSERT_EQ(topics.size(), 2u) << title;
    for (const auto& topic : topics) {
      EXPECT_TRUE(topic["id"].is_number_integer());
      EXPECT_FALSE(topic["title"].get<std::string>().empty());
      EXPECT_TRUE(topic.contains("special_reminder"));
    }
    // Papers with a nonzero monosyllable audio_min_mock skip the size rules. Every other exam
    // paper needs 100 single syllables, 100 word syllables (counting erhua 儿 with the syllable
    // before it) and an essay of 380 to 450 Han characters. At least three papers must meet these
    // rules.
    if (d["monosyllable"]["audio_min_mock"] != 0) continue;  // the quick paper
    ++full;
    EXPECT_EQ(mono.size(), 100u) << title;
    EXPECT_EQ(word_syllables(d["polysyllabic"]["words"]), 100u) << title;
    const std::size_t essay = han_count(d["reading"]["words"]);
    EXPECT_GE(essay, 380u) << title;
    EXPECT_LE(essay, 450u) << title;
  }
  EXPECT_GE(full, 3);
}

TEST(SeedData, EveryCharacterOfEveryMaterialHasItsPinyin) {
  for (const auto& paper : seed_file("papers.json")) {
    const std::string title = paper["title"];
    const json& d = paper["details"];
    // A practice paper holds either paragraphs of characters or groups of words, checked without
    // required tones except on each word's first character.
    if (paper["fast"] == api::content::kPracticePaperKind) {
      if (d.contains("paragraphs")) {
        EXPECT_FALSE(d["paragraphs"].empty()) << title;
        for (const auto& p : d["paragraphs"]) {
          for (const auto& c : p) expect_character(c, false, title);
        }
      } else {
        ASSERT_FALSE(d["groups"].empty()) << title;
        for (const auto& group : d["groups"]) expect_words(group["words"], title);
      }
    } else if (paper["fast"] == api::content::kSpecialPaperKind) {
      ASSERT_FALSE(d["groups"].empty()) << title;
      if (paper["test_type"] == 2) {
        expect_words(d["groups"], title);
        continue;
      }
      // Single syllables are read alone and always with their tone.
      const bool tone_required = paper["test_type"] == 1;
      for (const auto& line : d["groups"]) {
        for (const auto& c : line) expect_character(c, tone_required, title);
      }
    }
  }
  const json pronounce = seed_file("pronounce.json");
  ASSERT_FALSE(pronounce["items"].empty());
  // Every pronunciation item needs toned single syllables and a non-empty word list, both checked
  // like exam material.
  for (const auto& item : pronounce["items"]) {
    const std::string letter = item["details"]["letter"];
    const json& mono = item["details"]["monosyllable"]["words"];
    const json& poly = item["details"]["polysyllabic"]["words"];
    EXPECT_FALSE(mono.empty()) << letter;
    EXPECT_FALSE(poly.empty()) << letter;
    for (const auto& word : mono) {
      ASSERT_EQ(word.size(), 1u) << letter;
      expect_character(word[0], true, letter);
    }
    expect_words(poly, letter);
  }
}

TEST(SeedData, PapersSitInCategoriesOfTheirOwnKind) {
  std::map<std::int64_t, json> classifies;
  for (const auto& c : seed_file("classifies.json")) classifies[c["id"].get<std::int64_t>()] = c;
  std::set<std::int64_t> ids;
  std::map<std::pair<int, int>, int> per_kind;
  for (const auto& paper : seed_file("papers.json")) {
    // Paper ids must be unique across the whole seed, and every paper counts toward its (fast,
    // test_type) pair.
    EXPECT_TRUE(ids.insert(paper["id"].get<std::int64_t>()).second) << paper["title"];
    ++per_kind[{paper["fast"].get<int>(), paper["test_type"].get<int>()}];
    const auto classify = paper["classify_id"].get<std::int64_t>();
    // Exam papers skip the category checks. Every other paper's classify must exist and share the
    // paper's fast and test_type.
    if (paper["fast"] == api::content::kExamPaperKind) continue;
    ASSERT_TRUE(classifies.count(classify)) << paper["title"];
    EXPECT_EQ(classifies[classify]["fast"], paper["fast"]) << paper["title"];
    EXPECT_EQ(classifies[classify]["test_type"], paper["test_type"]) << paper["title"];
  }
  // The seed must hold at least two papers of each practice type from 1 to 6 (fast 5) and three of
  // each special type from 1 to 4 (fast 6).
  for (int t = 1; t <= 6; ++t) EXPECT_GE((per_kind[{5, t}]), 2) << "practice type " << t;
  for (int t = 1; t <= 4; ++t) EXPECT_GE((per_kind[{6, t}]), 3) << "special type " << t;
}

TEST(SeedData, MediaNamedByTheSeedExist) {
  const fs::path media = api::content::seed_directory() / "media";
  std::vector<std::string> named;
  // Collects every media name the seed refers to: course images, lesson videos and thumbnails,
  // non-empty notice attachments, and the introduction video. No lesson may report a 00:00
  // duration.
  for (const auto& course : seed_file("courses.json")) {
    named.push_back(course["image"]);
    for (const auto& lesson : course["lessons"]) {
      named.push_back(lesson["video"]);
      named.push_back(lesson["thumbnail"]);
      EXPECT_NE(lesson["video_time"], "00:00");
    }
  }
  for (const auto& notice : seed_file("notices.json")) {
    if (!notice["attachment"].get<std::string>().empty()) named.push_back(notice["attachment"]);
  }
  named.push_back(seed_file("settings.json")["introduction_video"]);
  // Each named file must exist as a regular file under the seed's media directory and be smaller
  // than 200,000 bytes.
  for (const auto& file : named) {
    ASSERT_TRUE(fs::is_regular_file(media / file)) << file;
    EXPECT_LT(fs::file_size(media / file), 200'000u) << file << " should stay small";
  }
}

// Runs the loader on its own database: a second start must neither duplicate nor overwrite.
TEST(SeedData, LoadsOnlyIntoEmptyTables) {
  // A fresh temporary directory with a random suffix keeps this database apart from other runs.
  const fs::path dir = fs::temp_directory_path() / ("kestrix-seed-" + api::random_hex(6));
  fs::create_directories(dir);
  {
    storage::Connection db(dir / "test.db");
    storage::migrate_core_schema(db);
    api::content::migrate_content_schema(db);
    api::content::load_seed_if_empty(db, api::content::seed_directory());
    db.prepare("UPDATE notices SET title = '改过的标题' WHERE id = 1").run();
    // The second load follows an edit to notice 1. The paper count must still equal the seed file
    // and the edit must survive, so tables that already have rows are left untouched.
    api::content::load_seed_if_empty(db, api::content::seed_directory());
    auto papers = db.prepare("SELECT COUNT(*) FROM papers");
    papers.step();
    EXPECT_EQ(static_cast<std::size_t>(papers.integer(0)), seed_file("papers.json").size());
    auto notice = db.prepare("SELECT title FROM notices WHERE id = 1");
    ASSERT_TRUE(notice.step());
    EXPECT_EQ(notice.text(0), "改过的标题");

    // An empty table and a missing seed is an error, not an empty server.
    db.exec("DELETE FROM releases");
    // With releases emptied, that table needs seeding again, so pointing the loader at a directory
    // that does not exist must throw std::runtime_error.
    EXPECT_THROW(api::content::load_seed_if_empty(db, dir / "nowhere"), std::runtime_error);
  }
  // The directory is removed after the block ends, once the Connection has been destroyed.
  fs::remove_all(dir);
}

using SeedOnStart = ContentServerTest;

TEST_F(SeedOnStart, MediaIsCopiedAndServed) {
  // Starting the fixture's server copies seed media into its media directory. Fetching the same
  // path under /media/ must return 200 with a body the size of the copied file.
  const fs::path copied = server_.context().media_dir() / "courses" / "course-1.png";
  ASSERT_TRUE(fs::is_regular_file(copied));
  auto result = server_.request("GET", "/media/courses/course-1.png");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body.size(), fs::file_size(copied));
}

}  // namespace
}  // namespace kestrix::server::content_testing
