// A learner's whole path through the server, across every area: sign-up, a simulated exam, the
// score sheet, the record list, the ranking, the error book, and signing out.
#include <gtest/gtest.h>

#include "api/areas.hpp"
#include "api/records/answer_evaluation.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "test_server.hpp"

namespace kestrix::server {
namespace {

using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

// Registering api::register_areas gives the test server the full API rather than a few test
// endpoints.
TestServerOptions every_area() {
  TestServerOptions options;
  options.endpoints = api::register_areas;
  return options;
}

// Character results for a section's words: the characters listed in `wrong` are read wrong.
json evaluated(const json& words, std::size_t wrong) {
  // index runs across all words of the section, not per word. For example, with wrong = 3 and
  // words [[a,b],[c,d]], a, b and c get confidence_level 3 and d gets 1.
  json results = json::array();
  std::size_t index = 0;
  for (const json& word : words) {
    json characters = json::array();
    for (const json& character : word) {
      json result = {{"text", character["text"]}, {"pinyin", character["pinyin"]}};
      result["confidence_level"] = index++ < wrong ? 3 : 1;
      characters.push_back(result);
    }
    results.push_back(characters);
  }
  return results;
}

// The result as the speech service keeps its evaluation of an answer to the item, and as the exam
// submits it: naming the kept recording.
json kept_by_service(TestServer& server, const std::string& paper_id, int item, json result) {
  // paper_id is the decimal text of the paper's id, and std::stoll turns it back into a number to
  // load the paper.
  const auto paper = api::records::load_paper(*server.context().db.lease(), std::stoll(paper_id));
  api::speech::KeptEvaluation evaluation;
  // Item 4 is kept in "freedom" mode and the other items in "chapter" mode. The reference text
  // comes from the paper for that item.
  evaluation.mode = item == 4 ? "freedom" : "chapter";
  evaluation.ref_text = api::records::item_reference_text(*paper, item);
  evaluation.result_json = result.dump();
  evaluation.token_hash = "flow";
  // keep_answer stores a buffer of zero-valued samples with the evaluation, and its returned value
  // becomes the payload's audioUrl, so the submission names the kept recording.
  result["audioUrl"] = api::speech::keep_answer(
      server.context(), std::vector<std::int16_t>(16000 * 60, 0), std::move(evaluation));
  return result;
}

TEST(LearnerFlow, FromSignUpThroughAnExamToTheErrorBook) {
  TestServer server(every_area());
  const std::string mobile = "13912345678";
  // Registration needs the captcha that sendSms issued, which the /dev/lastSms endpoint reads back
  // for the test.
  ASSERT_EQ(server.post("/pc_user/sendSms", {{"mobile", mobile}, {"event", "register"}})["code"],
            1);
  const std::string code = server.get("/dev/lastSms", {{"mobile", mobile}})["data"]["code"];
  json registered = server.post(
      "/pc_user/register", {{"mobile", mobile}, {"captcha", code}, {"password", "flow-pass-1"}});
  ASSERT_EQ(registered["code"], 1) << registered;
  // The token from registration authorises every later call in the flow.
  const std::string token = registered["data"]["userInfo"]["token"];

  json papers = server.post("/test_paper/lists",
                            {{"fast", "2"}, {"page", 1}, {"limit", 50}, {"classify", ""}}, token);
  ASSERT_EQ(papers["code"], 1) << papers;
  ASSERT_FALSE(papers["data"]["lists"].empty());
  // The first listed paper is used, and its numeric id is sent as text to the later endpoints.
  const std::string paper_id = std::to_string(papers["data"]["lists"][0]["id"].get<long long>());
  json details =
      server.post("/test_paper/details", {{"id", paper_id}, {"test_type", "0"}, {"fast", "0"}},
                  token)["data"]["details"];

  // The section keys are in item order, so sections[item - 1] is the section for test_type item.
  const char* sections[] = {"monosyllable", "polysyllabic", "reading", "proposition"};
  json submitted;
  for (int item = 1; item <= 4; ++item) {
    const json& section = details[sections[item - 1]];
    // Only item 1 gets wrong characters, the first 3 of its section. Only item 4 adds
    // recognised_length.
    json payload = {{"words", evaluated(section["words"], item == 1 ? 3 : 0)}, {"duration", 170}};
    if (item == 4) payload["recognised_length"] = 300;
    payload = kept_by_service(server, paper_id, item, payload);
    // Each section is submitted on its own. complete is 1 only for item 4, and that reply carries
    // the record_id.
    submitted = server.post("/test_paper/recordSubmit",
                            {{"paper_id", paper_id},
                             {"test_type", item},
                             {"test_id", std::to_string(section["id"].get<long long>())},
                             {"fast", "2"},
                             {"usage_time", 60},
                             {"payload", payload},
                             {"mine_audio", ""},
                             {"paper_result", item == 4 ? "我的家乡在江南。" : ""},
                             {"challenge", ""},
                             {"complete", item == 4 ? 1 : 0}},
                            token);
    ASSERT_EQ(submitted["code"], 1) << item << ": " << submitted;
  }
  // submitted holds the reply of the last loop pass, which is the completing item 4 submission.
  const auto record_id = submitted["data"]["record_id"];

  json sheet = server.post("/challenge/transcript", {{"record_id", record_id}}, token)["data"];
  // The score is dumped to text and read back as a double to compare 9.7 with the score sheet's
  // value.
  EXPECT_DOUBLE_EQ(std::stod(sheet["monosyllable_score"].dump()), 9.7) << sheet;
  EXPECT_FALSE(sheet["testing_level"]["title"].get<std::string>().empty());

  json list = server.post("/test_paper/recordList",
                          {{"page", 1}, {"limit", 15}, {"fast", ""}, {"statistical_chart", 0}},
                          token)["data"];
  // One completed exam shows up once in the record list, once in the ranking, and as test_num 1 on
  // the personal page.
  EXPECT_EQ(list["test_total"], 1);
  json ranking = server.post("/challenge/paperRecords",
                             {{"page", 1}, {"limit", 50}, {"desktop", true}}, token)["data"];
  EXPECT_EQ(ranking["total"], 1);

  json me = server.post("/personal/index", json::object(), token)["data"]["userInfo"];
  EXPECT_EQ(me["test_num"], 1);
  // The personal page's latest level must be the same title as the score sheet shows.
  EXPECT_EQ(me["latest_testing_level"], sheet["testing_level"]["title"]);

  json mistakes =
      server.post("/test_paper/fallibleList", {{"test_type", 1}, {"page", 1}, {"limit", 60}},
                  token)["data"]["lists"];
  // The 3 characters read wrong in item 1 become 3 entries in the error book for test_type 1.
  EXPECT_EQ(mistakes.size(), 3u) << mistakes;

  EXPECT_EQ(server.post("/pc_user/logout", json::object(), token)["code"], 1);
  // After logout, the same token gets 401 on the next call.
  EXPECT_EQ(server.post("/personal/index", json::object(), token)["code"], 401);
}

// A friend who registers with the share code of a learner's link is counted as that learner's
// invitation; a code nobody holds never stops a registration.
TEST(LearnerFlow, ARegistrationWithAShareCodeIsTheInvitersInvitation) {
  TestServer server(every_area());
  // sign_up runs the sms, captcha and register steps for one mobile, and it expects code 1 every
  // time, so a bad share code must not fail registration.
  auto sign_up = [&](const std::string& mobile, const std::string& share_code) {
    server.post("/pc_user/sendSms", {{"mobile", mobile}, {"event", "register"}});
    const std::string code = server.get("/dev/lastSms", {{"mobile", mobile}})["data"]["code"];
    json reply = server.post("/pc_user/register", {{"mobile", mobile},
                                                   {"captcha", code},
                                                   {"password", "flow-pass-1"},
                                                   {"share_code", share_code}});
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"]["userInfo"]["token"].get<std::string>();
  };
  const std::string inviter = sign_up("13900000011", "");
  std::string share_code = server.get("/pc_share/info", {}, inviter)["data"]["share_code"];
  // The code is lowercased and, on the next line, given a leading space, so the inviter is
  // credited only if matching ignores case and the surrounding blank.
  for (char& c : share_code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  sign_up("13900000012", " " + share_code);
  // This code belongs to nobody. The registration still succeeds, and nobody is credited with an
  // invitation.
  sign_up("13900000013", "NOSUCHCD");

  json invited = server.get("/pc_share/inviteList", {{"page", "1"}, {"limit", "20"}}, inviter)["data"];
  ASSERT_EQ(invited["total"], 1) << invited;
  // The invited mobile is shown with its middle four digits masked.
  EXPECT_EQ(invited["lists"][0]["mobile"], "139****0012");
}

}  // namespace
}  // namespace kestrix::server
