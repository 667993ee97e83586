/*
 * Drives /test_paper/aiAnalyze end to end through a test server. Answers are submitted with the
 * records fixture's helpers. Because the analysis finishes in the background, the tests poll until
 * its status becomes 1 (done) or -1 (failed). runs() reads the job row directly, so the tests can
 * show how many times an analysis actually executed, including under refusals, concurrent polling
 * and a replaced answer. The last test builds its own server on a fresh directory, seeds one
 * running and one queued job, and starts the server again to check that both are finished.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/records/records_routes.hpp"
#include "records_fixture.hpp"
#include "server_app.hpp"

namespace kestrix::server {
namespace {

using namespace records_testing;

// Asks until the analysis has ended (or a generous bound passes: the test then fails on status).
json poll_analysis(const testing::TestServer& server, const std::string& token, const json& body) {
  json reply;
  // 1000 tries 10 ms apart bound the wait at roughly ten seconds plus request time. A reply whose
  // code is not 1 returns at once, so refusals are never retried.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    reply = server.post("/test_paper/aiAnalyze", body, token);
    if (reply["code"] != 1) return reply;
    const int status = reply["data"]["ai_status"];
    if (status == 1 || status == -1) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return reply;
}

std::vector<std::string> names(const json& dimensions) {
  std::vector<std::string> out;
  for (const auto& dimension : dimensions) out.push_back(dimension["name"]);
  return out;
}

class AiAnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_paper(server_, 7, "模拟试卷一");
    me_ = add_learner(server_, "13800000001", "小明");
  }

  std::int64_t runs(std::int64_t answer_id) {
    auto db = server_.context().db.lease();
    auto row = db->prepare("SELECT runs FROM exam_ai_analyses WHERE answer_id = ?1");
    row.bind_all(answer_id);
    // With no job row the result is 0, which is how a refused request that created nothing is
    // detected.
    return row.step() ? row.integer(0) : 0;
  }

  // Each test gets its own server, and SetUp adds paper 7 and the learner me_ to it.
  testing::TestServer server_{records_options()};
  Learner me_;
};

TEST_F(AiAnalyzeTest, FirstCallStartsTheAnalysisAndLaterCallsReportIt) {
  json closing = submit_whole_exam(server_, me_.token, 7);
  const auto answer_id = closing["data"]["record_details_id"].get<std::int64_t>();
  const auto record_id = closing["data"]["record_id"].get<std::int64_t>();

  json first = server_.post("/test_paper/aiAnalyze", {{"details_id", answer_id}}, me_.token);
  ASSERT_EQ(first["code"], 1) << first;
  // The first reply may arrive before, during or after the background run, so any state other than
  // failed passes.
  EXPECT_TRUE(first["data"]["ai_status"] == 0 || first["data"]["ai_status"] == 2 ||
              first["data"]["ai_status"] == 1)
      << first;

  json done = poll_analysis(server_, me_.token, {{"details_id", answer_id}});
  ASSERT_EQ(done["data"]["ai_status"], 1) << done;
  const json& data = done["data"];
  EXPECT_EQ(data["score"], 40);
  EXPECT_EQ(data["score_full"], 40);
  EXPECT_EQ(data["content"], long_talk());
  EXPECT_EQ(data["error"], "");
  const json& analysis = data["analysis"];
  EXPECT_TRUE(analysis["summary"].get<std::string>().starts_with("（自动生成的反馈）")) << analysis;
  EXPECT_EQ(analysis["text_punctuated"], long_talk() + "。");
  EXPECT_EQ(names(analysis["dimensions"]),
            (std::vector<std::string>{"语音标准程度", "说话时长", "语速"}));
  EXPECT_EQ(analysis["suggestions"], (json{"整体表现良好，继续保持。"}));

  // Asking by the exam record finds the same answer; the detail screen sees the state.
  json by_record = server_.post("/test_paper/aiAnalyze", {{"record_id", record_id}}, me_.token);
  EXPECT_EQ(by_record["data"]["details_id"], answer_id);
  EXPECT_EQ(by_record["data"]["ai_status"], 1);
  json detail = server_.post("/test_paper/recordDetail", {{"id", record_id}}, me_.token);
  EXPECT_EQ(detail["data"]["details"]["proposition"]["ai_status"], 1);
  // A single run shows that the later calls, by details_id and by record_id, only reported the
  // stored state.
  EXPECT_EQ(runs(answer_id), 1);
}

TEST_F(AiAnalyzeTest, FeedbackFollowsWhatWasMeasured) {
  // 150 characters over 100 s, two read wrongly, one inaccurately, halting.
  std::string talk;
  for (int i = 0; i < 15; ++i) talk += "今天天气很好我们出去";
  std::vector<int> levels(150, 1);
  levels[0] = 3;  // 今
  levels[3] = 3;  // 气
  levels[5] = 2;  // 好
  json payload = topic_payload(talk, 100, levels);
  payload["fluency"] = 60;
  payload["sentenceInfo"] = {{{"hypothesis", talk.substr(0, 3 * 75)}},
                             {{"hypothesis", talk.substr(3 * 75)}}};
  json closing = submit(server_, me_.token, {7, 4, payload, 100, 1});
  const auto answer_id = closing["data"]["record_details_id"].get<std::int64_t>();

  json done = poll_analysis(server_, me_.token, {{"details_id", answer_id}});
  ASSERT_EQ(done["data"]["ai_status"], 1) << done;
  json sheet = server_.post("/challenge/transcript", {{"record_id", closing["data"]["record_id"]}},
                            me_.token);
  // The analysis scores the answer as the score sheet does: 75 s credited, 4.2 short;
  // 2.5 errors cost 1; fluency 60 costs 2.
  EXPECT_EQ(sheet["data"]["proposition_score"], 32.8);
  EXPECT_EQ(done["data"]["score"], 32.8);

  const json& analysis = done["data"]["analysis"];
  EXPECT_EQ(names(analysis["dimensions"]),
            (std::vector<std::string>{"语音标准程度", "自然流畅程度", "说话时长", "语速"}));
  EXPECT_EQ(analysis["dimensions"][1]["score"], 60);
  EXPECT_EQ(analysis["dimensions"][2]["score"], 42);  // 75 of 180 seconds
  const std::string suggestions = analysis["suggestions"].dump();
  // The three characters marked 3 or 2 appear in reading order, indices 0, 3 and 5, so inaccurate
  // characters are listed alongside wrong ones.
  EXPECT_NE(suggestions.find("注意这些字的读音：今、气、好"), std::string::npos) << suggestions;
  EXPECT_NE(suggestions.find("不足 3 分钟"), std::string::npos) << suggestions;
  EXPECT_NE(suggestions.find("减少停顿"), std::string::npos) << suggestions;
  EXPECT_EQ(analysis["text_punctuated"],
            talk.substr(0, 3 * 75) + "。" + talk.substr(3 * 75) + "。");
}

// Free speech has no transcript: the feedback speaks of the syllables counted, as the score does.
TEST_F(AiAnalyzeTest, AFreeSpeechTalkIsDescribedByTheSyllablesCounted) {
  // There is no hypothesis or sentenceInfo here. The summary has to cite the recognised_length of
  // 420 rather than a transcript.
  const json talk = {{"duration", 170}, {"recognised_length", 420}, {"fluency", 90}};
  json closing = submit(server_, me_.token, {7, 4, talk, 175, 1});
  json done =
      poll_analysis(server_, me_.token, {{"details_id", closing["data"]["record_details_id"]}});
  ASSERT_EQ(done["data"]["ai_status"], 1) << done;
  EXPECT_EQ(done["data"]["score"], 36.6);
  const std::string summary = done["data"]["analysis"]["summary"];
  EXPECT_NE(summary.find("识别到 420 个字"), std::string::npos) << summary;
}

TEST_F(AiAnalyzeTest, AnAnswerWithNothingToAnalyseFails) {
  // A null payload gives no transcript and no recording, so the job ends as failed with this
  // reason.
  json closing = submit(server_, me_.token, {7, 4, nullptr, 90, 1});
  json done =
      poll_analysis(server_, me_.token, {{"details_id", closing["data"]["record_details_id"]}});
  ASSERT_EQ(done["code"], 1) << done;
  EXPECT_EQ(done["data"]["ai_status"], -1);
  EXPECT_EQ(done["data"]["error"], "没有可分析的说话内容（既无转写文本也无录音）");
  // Asking again reports the same failure without running again.
  json again = server_.post("/test_paper/aiAnalyze",
                            {{"details_id", closing["data"]["record_details_id"]}}, me_.token);
  EXPECT_EQ(again["data"]["ai_status"], -1);
  // The repeated call returned the stored failure, and the run count stays at 1.
  EXPECT_EQ(runs(closing["data"]["record_details_id"]), 1);
}

TEST_F(AiAnalyzeTest, RefusalsAndBadInput) {
  const Learner other = add_learner(server_, "13800000002");
  const auto item_one = submit(server_, me_.token, {7, 1, right_answer(1)})["data"];
  json closing = submit(server_, me_.token, {7, 4, right_answer(4), 180, 1});
  const auto topic_answer = closing["data"]["record_details_id"];

  struct Case {
    std::string token;
    json body;
    json expected;
  };
  // The cases are, in order: a type-1 answer is refused, another learner can see neither the
  // answer nor the record, a body with neither id, and a non-integer id.
  const Case cases[] = {
      {me_.token,
       {{"details_id", item_one["record_details_id"]}},
       {{"code", 0}, {"msg", "只有命题说话的作答可以进行 AI 分析"}}},
      {other.token, {{"details_id", topic_answer}}, {{"code", 0}, {"msg", "答题记录不存在"}}},
      {other.token,
       {{"record_id", closing["data"]["record_id"]}},
       {{"code", 0}, {"msg", "该考试没有命题说话的作答"}}},
      {me_.token, json::object(), {{"code", 0}, {"msg", "请提供答题记录"}}},
      {me_.token, {{"details_id", "x"}}, {{"code", 0}, {"msg", "参数错误: details_id"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_.post("/test_paper/aiAnalyze", c.body, c.token), c.expected) << c.body;
  }
  // A request without a token is turned away with 401 before any lookup.
  EXPECT_EQ(server_.post("/test_paper/aiAnalyze", {{"details_id", topic_answer}})["code"], 401);
  // Every call on the topic answer came from another learner or carried no token, so no job row
  // was created.
  EXPECT_EQ(runs(topic_answer), 0);  // no refused call started anything
}

TEST_F(AiAnalyzeTest, ConcurrentPollingRunsTheAnalysisOnce) {
  json closing = submit_whole_exam(server_, me_.token, 7);
  const json body = {{"details_id", closing["data"]["record_details_id"]}};
  // Eight threads poll the same answer at once. The claim on the job must let only one of them run
  // the analysis.
  std::vector<json> finals(8);
  std::vector<std::thread> pollers;
  for (std::size_t i = 0; i < finals.size(); ++i) {
    pollers.emplace_back([&, i] { finals[i] = poll_analysis(server_, me_.token, body); });
  }
  for (auto& poller : pollers) poller.join();
  for (const auto& reply : finals) {
    EXPECT_EQ(reply["data"]["ai_status"], 1) << reply;
    // Identical replies show that every poller read the one stored result.
    EXPECT_EQ(reply, finals[0]);
  }
  EXPECT_EQ(runs(closing["data"]["record_details_id"]), 1);
}

TEST_F(AiAnalyzeTest, AReplacedAnswerIsAnalysedAfresh) {
  json first = submit(server_, me_.token, {7, 4, topic_payload("第一次", 10), 10, 0});
  const auto answer_id = first["data"]["record_details_id"];
  ASSERT_EQ(poll_analysis(server_, me_.token, {{"details_id", answer_id}})["data"]["content"],
            "第一次");

  json second = submit(server_, me_.token, {7, 4, right_answer(4), 180, 1});
  // The second submission kept the answer id, so it replaced the first answer in place. Polling
  // the same id must then report a new analysis of the new content.
  ASSERT_EQ(second["data"]["record_details_id"], answer_id);
  json done = poll_analysis(server_, me_.token, {{"details_id", answer_id}});
  EXPECT_EQ(done["data"]["content"], long_talk());
  EXPECT_EQ(done["data"]["score"], 40);
}

// A server stopped in the middle of an analysis wrote nothing for it; the next start runs it.
TEST(AiAnalyzeRestart, JobsLeftByAStoppedServerAreFinishedByTheNextStart) {
  // mkdtemp fills in the XXXXXX, giving a fresh directory. Both ServerApp scopes share it through
  // config.data_dir, so the rows written in the first scope are there in the second.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrix-records-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  ServerConfig config;
  config.data_dir = dir;
  auto endpoints = [](api::ApiRoutes& routes) { api::register_records_routes(routes); };
  std::int64_t cut_off = 0, queued = 0;
  {
    // Rows are written straight into the tables. Leaving this scope destroys the app with one job
    // at status 2 and one at status 0.
    ServerApp stopped(config, endpoints);
    auto db = stopped.context().db.lease();
    db->prepare("INSERT INTO users (id, mobile, password_hash) VALUES (1, '13800000001', 'x')")
        .run();
    db->prepare("INSERT INTO exam_records (id, user_id, paper_id) VALUES (1, 1, 7), (2, 1, 7)")
        .run();
    for (int record : {1, 2}) {
      db->prepare(
            "INSERT INTO exam_answers (record_id, user_id, test_type, paper_result, usage_time, "
            "created_at, updated_at) VALUES (?1, 1, 4, ?2, 180, 0, 0)")
          .bind_all(record, long_talk())
          .run();
      (record == 1 ? cut_off : queued) = db->last_insert_id();
    }
    // One run was under way when the server stopped; one job had not started.
    db->prepare(
          "INSERT INTO exam_ai_analyses (answer_id, status, run_token, runs, created_at) "
          "VALUES (?1, 2, 'gone', 1, 0), (?2, 0, '', 0, 0)")
        .bind_all(cut_off, queued)
        .run();
  }
  {
    ServerApp restarted(config, endpoints);
    auto db = restarted.context().db.lease();
    auto finished = [&] {
      auto row = db->prepare("SELECT count(*) FROM exam_ai_analyses WHERE status = 1");
      row.step();
      return row.integer(0);
    };
    // This waits up to about ten seconds for both jobs to reach status 1.
    for (int attempt = 0; attempt < 1000 && finished() < 2; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto rows = db->prepare(
        "SELECT answer_id, status, runs, content FROM exam_ai_analyses ORDER BY answer_id");
    // cut_off was inserted first, so it has the lower answer_id and comes first. It ends with 2
    // runs, its interrupted one plus the rerun, while the queued job ends with 1.
    for (std::int64_t expected_runs : {2, 1}) {
      ASSERT_TRUE(rows.step());
      EXPECT_EQ(rows.integer(1), 1) << rows.integer(0);
      EXPECT_EQ(rows.integer(2), expected_runs) << rows.integer(0);
      EXPECT_EQ(rows.text(3), long_talk());
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrix::server
