/*
 * Drives the /special endpoints through a live test server as the learner signed in by
 * ContentServerTest: categories, per-type classifies, paged paper lists and paper detail. The
 * fixture adds add_attempt, which writes special_attempts rows straight into the database, so
 * tests can check that each learner sees only their own newest attempt in last_record and last.
 * Most tests first read seeded papers through papers() and then pass the returned ids to other
 * endpoints. They therefore depend on the seed holding at least five type-1 papers, two type-1
 * categories and exactly two type-3 categories.
 */
#include "content_test_support.hpp"

namespace kestrix::server::content_testing {
namespace {

class SpecialEndpointsTest : public ContentServerTest {
 protected:
  // Inserts an attempt with no endpoint involved and a fixed created_at, so every row it writes
  // carries the same time and tests can place attempts without waiting on the clock.
  void add_attempt(std::int64_t user, std::int64_t paper_id, int test_type, double score,
                   int errors) {
    auto db = server_.context().db.lease();
    db->prepare(
          "INSERT INTO special_attempts (user_id, paper_id, test_type, total_score, error_total, "
          "created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 1772845500)")
        .bind_all(user, paper_id, test_type, score, errors)
        .run();
  }

  // Posts to /special/papers with the learner's token and returns only data, after ok() has
  // checked that code is 1.
  json papers(const json& body) { return ok("/special/papers", body); }
};

// Each route must answer 401 when no token is sent, even though the body would otherwise be a
// valid request for it.
TEST_F(SpecialEndpointsTest, EveryEndpointNeedsALogin) {
  for (const char* path :
       {"/special/categories", "/special/classifies", "/special/papers", "/special/detail"}) {
    EXPECT_EQ(server_.post(path, {{"test_type", 1}, {"paper_id", 201}})["code"], 401) << path;
  }
}

TEST_F(SpecialEndpointsTest, CategoriesCountPapersAndShowTheLastAttempt) {
  // The list is expected in type order, so index i holds type i + 1. Before any attempt exists,
  // every last_record is null.
  json categories = ok("/special/categories")["categories"];
  ASSERT_EQ(categories.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(categories[i]["type"], i + 1);
    EXPECT_FALSE(categories[i]["type_text"].get<std::string>().empty());
    EXPECT_GT(categories[i]["paper_total"].get<int>(), 0);
    EXPECT_TRUE(categories[i]["last_record"].is_null());
  }
  // Records one type-2 attempt for the learner and one type-3 attempt for a second user. Index 1
  // (type 2) must show the learner's score, while index 2 (type 3) stays null because that attempt
  // belongs to someone else.
  const json paper = papers({{"test_type", 2}})["lists"][0];
  add_attempt(learner_, paper["id"], 2, 86.5, 3);
  add_attempt(add_learner("13800000002"), paper["id"], 3, 50, 9);  // someone else's
  categories = ok("/special/categories")["categories"];
  EXPECT_EQ(categories[1]["last_record"]["total_score"], 86.5);
  EXPECT_TRUE(categories[2]["last_record"].is_null());
}

TEST_F(SpecialEndpointsTest, ClassifiesBelongToTheType) {
  // Type 3 has two categories, and their totals must add up to the unfiltered total for the type,
  // so the per-category counts account for the whole type.
  json lists = ok("/special/classifies", {{"test_type", 3}})["lists"];
  ASSERT_EQ(lists.size(), 2u);
  int sum = 0;
  for (const auto& c : lists) sum += c["total"].get<int>();
  EXPECT_EQ(sum, papers({{"test_type", 3}})["total"]);
  // An out-of-range test_type and a missing one get different refusal texts.
  EXPECT_EQ(refused("/special/classifies", {{"test_type", 5}}), "题型不正确");
  EXPECT_EQ(refused("/special/classifies", json::object()), "请选择题型");
}

TEST_F(SpecialEndpointsTest, PapersPageSearchAndFilterByCategory) {
  // An explicit classify 0 and an empty keyword are sent alongside paging, and the reply's total
  // is used below as the count for the unfiltered type.
  const json all =
      papers({{"test_type", 1}, {"classify", 0}, {"page", 1}, {"limit", 20}, {"keyword", ""}});
  const int total = all["total"];
  ASSERT_GE(total, 5);
  std::set<int> seen;
  // Three pages of three each. With total 7 they give 3 + 3 + 1 ids, and all must be distinct, so
  // pages never overlap. No attempt has been added yet, so each last is null.
  for (int page = 1; page <= 3; ++page) {
    const json lists = papers({{"test_type", 1}, {"page", page}, {"limit", 3}})["lists"];
    for (const auto& p : lists) {
      EXPECT_TRUE(seen.insert(p["id"].get<int>()).second);
      EXPECT_TRUE(p["last"].is_null());
    }
  }
  EXPECT_EQ(static_cast<int>(seen.size()), std::min(total, 9));

  // Index 1 takes the second type-1 category, so the seed needs at least two of them. Filtering by
  // its id must return the count that the category itself reports.
  const json category = ok("/special/classifies", {{"test_type", 1}})["lists"][1];
  const json in_category = papers({{"test_type", 1}, {"classify", category["id"]}});
  EXPECT_EQ(in_category["total"], category["total"]);

  struct Case {
    std::string keyword;
    int expected;
  };
  // The cases check that surrounding blanks are trimmed and that full-width brackets match as
  // text. The SQL wildcards, a backslash and a quoted SQL fragment must each match nothing rather
  // than every paper.
  const Case cases[] = {
      {"  第二套  ", 2},            // trimmed
      {"字表（下）", 3}, {"%", 0},  // literal, not a wildcard
      {"_", 0},          {"\\", 0}, {"' OR 1=1 --", 0},
  };
  for (const auto& c : cases) {
    // For each case, the reported total and the number of returned rows must both equal the
    // expected count.
    json found = papers({{"test_type", 1}, {"keyword", c.keyword}});
    EXPECT_EQ(found["total"], c.expected) << c.keyword;
    EXPECT_EQ(found["lists"].size(), static_cast<std::size_t>(c.expected)) << c.keyword;
  }
  // The raw reply is read here because the no-match message is in msg, which ok() does not return.
  json reply =
      server_.post("/special/papers", {{"test_type", 1}, {"keyword", "没有这样的试卷"}}, token_);
  EXPECT_EQ(reply["msg"], "暂无试卷");
}

TEST_F(SpecialEndpointsTest, PaperRefusals) {
  struct Case {
    std::string path;
    json body;
    std::string msg;
  };
  // Each case pairs a body with its refusal text. The cases cover a test_type of 0, a negative
  // page or classify, a 101-character keyword, an unknown paper_id, paper 1 requested through
  // /special/detail, and a missing paper_id.
  const Case cases[] = {
      {"/special/papers", {{"test_type", 0}}, "题型不正确"},
      {"/special/papers", {{"test_type", 1}, {"page", -1}}, "参数错误: page"},
      {"/special/papers", {{"test_type", 1}, {"classify", -2}}, "参数错误: classify"},
      {"/special/papers", {{"test_type", 1}, {"keyword", std::string(101, 'a')}}, "搜索内容过长"},
      {"/special/detail", {{"paper_id", 99999}, {"test_type", 1}}, "试卷不存在或已下架"},
      {"/special/detail",
       {{"paper_id", 1}, {"test_type", 1}},
       "试卷不存在或已下架"},  // an exam paper
      {"/special/detail", {{"test_type", 1}}, "请选择试卷"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.path, c.body), c.msg) << c.path << " " << c.body;
}

TEST_F(SpecialEndpointsTest, DetailCarriesLinesAndTheEngineReferenceText) {
  // Detail checks use whatever paper the seed lists first for each type, so they follow changes to
  // the seed order.
  auto first_of = [&](int test_type) {
    return papers({{"test_type", test_type}})["lists"][0]["id"];
  };

  json single = ok("/special/detail", {{"paper_id", first_of(1)}, {"test_type", 1}});
  EXPECT_EQ(single["test_type"], 1);
  EXPECT_EQ(single["type_text"], "读单音节字词");
  ASSERT_FALSE(single["groups"].empty());
  const json& first = single["groups"][0][0];
  const std::string ref = single["ref_text"];
  // For single syllables, the reference text opens with the first character followed by its
  // bracketed reading.
  EXPECT_TRUE(ref.starts_with(first["text"].get<std::string>() + "(")) << ref;
  EXPECT_FALSE(ref.ends_with(" ")) << "trimmed";
  EXPECT_TRUE(single["last"].is_null());

  json words = ok("/special/detail", {{"paper_id", first_of(2)}, {"test_type", 2}});
  // 国王 and 今日 open the first word paper: one word a line, joined by blanks.
  EXPECT_TRUE(
      words["ref_text"].get<std::string>().starts_with("国(guo2)王(wang2) 今(jin1)日(ri4) "))
      << words["ref_text"];

  json essay = ok("/special/detail", {{"paper_id", first_of(3)}, {"test_type", 3}});
  EXPECT_TRUE(essay["ref_text"].get<std::string>().starts_with("天还没有大亮"))
      << essay["ref_text"];

  // A type-4 detail still returns at least two groups of content, even though its reference text
  // is empty.
  json topic = ok("/special/detail", {{"paper_id", first_of(4)}, {"test_type", 4}});
  EXPECT_EQ(topic["ref_text"], "") << "topics are spoken freely";
  EXPECT_GE(topic["groups"].size(), 2u);

  // A type-4 paper requested as type 1 is refused rather than served under the wrong type.
  EXPECT_EQ(refused("/special/detail", {{"paper_id", first_of(4)}, {"test_type", 1}}),
            "试卷与所选题型不一致");
}

TEST_F(SpecialEndpointsTest, LastAttemptIsTheLearnersNewest) {
  const json listed = papers({{"test_type", 3}})["lists"][0];
  const std::int64_t paper_id = listed["id"];
  // Both of the learner's attempts share add_attempt's fixed created_at, so the test expects the
  // later-inserted row (91.5, 2 errors) as last. The other user's lower score must not appear.
  add_attempt(learner_, paper_id, 3, 70, 8);
  add_attempt(learner_, paper_id, 3, 91.5, 2);
  add_attempt(add_learner("13800000003"), paper_id, 3, 40, 20);

  json detail = ok("/special/detail", {{"paper_id", paper_id}, {"test_type", 3}});
  EXPECT_EQ(detail["last"]["total_score"], 91.5);
  EXPECT_EQ(detail["last"]["error_total"], 2);
  // time_text is expected at a fixed length of 16 bytes.
  EXPECT_EQ(detail["last"]["time_text"].get<std::string>().size(), 16u) << detail["last"];
  // The paper list must report the same newest attempt as the detail endpoint.
  json row = papers({{"test_type", 3}})["lists"][0];
  EXPECT_EQ(row["last"]["total_score"], 91.5);
  EXPECT_EQ(row["last"]["error_total"], 2);
}

}  // namespace
}  // namespace kestrix::server::content_testing
