/*
 * Drives the record endpoints through a test server to check how answers become exam records. An
 * exam record gathers one answer per item for a learner and paper, and it closes with a total and
 * a level when item 4 is sent as complete. Scores come only from evaluations the speech service
 * itself stored, checked against the item's reference text, the learner and earlier use. The tests
 * also cover the evaluation log and its daily quota, attaching audio addresses after submission,
 * keeping the learner's clock near the recording, and concurrent submissions that must neither
 * lose answers nor split one attempt into two records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "api/records/record_submission.hpp"
#include "records_fixture.hpp"

namespace kestrix::server {
namespace {

using namespace records_testing;

// Paper 7 is the exam most tests use. Paper 8 gets the small details and an extra argument, and
// the bad-submission test shows it is refused as not an exam.
class RecordSubmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_paper(server_, 7, "模拟试卷一");
    add_paper(server_, 8, "练习试卷", small_paper_details(), 5);
    learner_ = add_learner(server_, "13800000001", "小明");
  }

  // Binds one id as the first parameter and returns the first column of the first row, or -1 when
  // the query returns no row.
  std::int64_t scalar(const std::string& sql, std::int64_t id) {
    auto db = server_.context().db.lease();
    auto row = db->prepare(sql);
    row.bind_all(id);
    return row.step() ? row.integer(0) : -1;
  }

  testing::TestServer server_{records_options()};
  Learner learner_;
};

// Items 1 to 3 join the record opened by item 1, and item 4 sent as complete closes it, so four
// distinct answer ids share one record id.
TEST_F(RecordSubmitTest, AWholeExamMakesOneRecordClosedWithItsScores) {
  const std::string& token = learner_.token;
  json first =
      submit(server_, token, {7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 2, 3, 0})});
  ASSERT_EQ(first["code"], 1) << first;
  const auto record_id = first["data"]["record_id"].get<std::int64_t>();
  std::set<std::int64_t> answers{first["data"]["record_details_id"].get<std::int64_t>()};

  for (const Submission& s :
       {Submission{7, 2, reading_payload({"学习", "工作"}, {1, 1, 2, 1})},
        Submission{7, 3, reading_payload({"春天来花开了"}, {1, 1, 1, 1, 3, 1})}}) {
    json reply = submit(server_, token, s);
    ASSERT_EQ(reply["code"], 1) << reply;
    EXPECT_EQ(reply["data"]["record_id"], record_id);
    answers.insert(reply["data"]["record_details_id"].get<std::int64_t>());
  }
  // The trailing 1 marks the exam complete, and that is what makes this reply carry the total and
  // level.
  json last = submit(server_, token, {7, 4, marked_talk(), 180, 1, long_talk()});
  ASSERT_EQ(last["code"], 1) << last;
  EXPECT_EQ(last["data"]["record_id"], record_id);
  answers.insert(last["data"]["record_details_id"].get<std::int64_t>());
  EXPECT_EQ(answers.size(), 4u);

  // Item 1: one defective, one wrong, one not read: 10 - 0.05 - 0.1 - 0.1.
  // Item 2: one defective: 20 - 0.1. Item 3: one wrong: 30 - 0.1. Item 4: full talk: 40.
  EXPECT_EQ(last["data"]["total_score"], 99.6);  // 9.75 + 19.9 + 29.9 + 40 = 99.55
  EXPECT_EQ(last["data"]["testing_level"]["title"], "一级甲等");
  // Besides the reply, the stored record must be flagged complete, carry the rounded total and
  // title, and have a completion time.
  auto db = server_.context().db.lease();
  auto record = db->prepare(
      "SELECT complete, total_score, level_title, completed_at IS NOT NULL FROM exam_records WHERE "
      "id = ?1");
  record.bind_all(record_id);
  ASSERT_TRUE(record.step());
  EXPECT_EQ(record.integer(0), 1);
  EXPECT_DOUBLE_EQ(record.real(1), 99.6);
  EXPECT_EQ(record.text(2), "一级甲等");
  EXPECT_EQ(record.integer(3), 1);
}

// A second answer to the same item of an open record overwrites the first in place: same answer
// id, one row, and the error count of the good one.
TEST_F(RecordSubmitTest, ResubmittingAnItemReplacesItsAnswerAndANewExamStartsAfterCompletion) {
  const std::string& token = learner_.token;
  json bad =
      submit(server_, token, {7, 1, reading_payload({"八", "波", "坡", "摸"}, {3, 3, 3, 3})});
  json good =
      submit(server_, token, {7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1})});
  EXPECT_EQ(good["data"]["record_id"], bad["data"]["record_id"]);
  EXPECT_EQ(good["data"]["record_details_id"], bad["data"]["record_details_id"]);
  const auto record_id = good["data"]["record_id"].get<std::int64_t>();
  EXPECT_EQ(scalar("SELECT count(*) FROM exam_answers WHERE record_id = ?1", record_id), 1);
  EXPECT_EQ(scalar("SELECT error_count FROM exam_answers WHERE record_id = ?1", record_id), 0);

  json closing = submit(server_, token, {7, 4, marked_talk(), 180, 1});
  EXPECT_EQ(closing["data"]["record_id"], record_id);
  // Items 2 and 3 were never answered: they score 0.
  EXPECT_EQ(closing["data"]["total_score"], 50);
  EXPECT_EQ(closing["data"]["testing_level"]["title"], "不入级");

  // A take number different from the closed exam's starts a fresh, still-incomplete record instead
  // of reopening the one already complete.
  Submission retake{7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1})};
  retake.take = 1;
  json next = submit(server_, token, retake);
  EXPECT_NE(next["data"]["record_id"], record_id);
  EXPECT_EQ(next["data"]["complete"], 0);
}

// A talk evaluated as free speech has no transcript and no marked characters: what counts is the
// service's count of syllables said, so a long talk is scored and a hum of a few is not.
TEST_F(RecordSubmitTest, AFreeSpeechTalkIsScoredFromTheSyllablesCounted) {
  const std::string& token = learner_.token;
  const json talk = {
      {"duration", 170}, {"recognised_length", 420}, {"fluency", 90}, {"speech_seconds", 150}};
  // The 170 s recording is credited, and fluency 90 costs nothing, so 40 - 0.4 - 3 = 36.6, stored
  // as 366 after scaling by ten.
  json long_talk = submit(server_, token, {7, 4, talk, 175});
  ASSERT_EQ(long_talk["code"], 1) << long_talk;
  // 170 s credited (420 syllables allow 210): short time 6 × 10 / 150 = 0.4; pronunciation not
  // checked without marked characters: 3.
  EXPECT_EQ(scalar("SELECT CAST(ROUND(score * 10) AS INTEGER) FROM exam_answers WHERE id = ?1",
                   long_talk["data"]["record_details_id"].get<std::int64_t>()),
            366);

  json hum = submit(server_, token, {7, 4, {{"duration", 170}, {"recognised_length", 40}}, 175});
  ASSERT_EQ(hum["code"], 1) << hum;
  EXPECT_EQ(scalar("SELECT CAST(ROUND(score * 10) AS INTEGER) FROM exam_answers WHERE id = ?1",
                   hum["data"]["record_details_id"].get<std::int64_t>()),
            0)
      << "40 syllables are 20 s of talk at most: under 30 s scores 0";
}

// Submit_whole_exam sends all four items and returns the closing reply, whose answer this retry
// repeats exactly.
TEST_F(RecordSubmitTest, ARepeatedFinalSubmissionIsTheSameExamNotANewOne) {
  json closing = submit_whole_exam(server_, learner_.token, 7);
  // The exam retries when it did not see the reply; the answer is the same.
  json again = submit(server_, learner_.token, {7, 4, right_answer(4), 180, 1, long_talk()});
  ASSERT_EQ(again["code"], 1) << again;
  EXPECT_EQ(again["data"]["record_id"], closing["data"]["record_id"]);
  EXPECT_EQ(again["data"]["record_details_id"], closing["data"]["record_details_id"]);
  EXPECT_EQ(again["data"]["total_score"], 100);
  EXPECT_EQ(scalar("SELECT count(*) FROM exam_records WHERE user_id = ?1", learner_.id), 1);

  // A different final answer is a new exam.
  json other = submit(server_, learner_.token, {7, 4, right_answer(4), 170, 1, long_talk()});
  EXPECT_NE(other["data"]["record_id"], closing["data"]["record_id"]);
}

// Records are kept apart per learner and per paper, yet a second item of the same paper from the
// same learner still joins the first record.
TEST_F(RecordSubmitTest, EachLearnerAndPaperHasItsOwnAttempt) {
  add_paper(server_, 9, "模拟试卷二");
  const Learner other = add_learner(server_, "13800000002");
  const json payload = reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1});
  const auto mine = submit(server_, learner_.token, {7, 1, payload})["data"]["record_id"];
  const auto theirs = submit(server_, other.token, {7, 1, payload})["data"]["record_id"];
  const auto other_paper = submit(server_, learner_.token, {9, 1, payload})["data"]["record_id"];
  EXPECT_NE(mine, theirs);
  EXPECT_NE(mine, other_paper);
  EXPECT_EQ(submit(server_, learner_.token, {7, 2, payload})["data"]["record_id"], mine);
}

// Each case changes one field of an otherwise valid body, so each message is caused by that field
// alone. A payload must be an object or null: an array, a JSON string or a number is refused.
TEST_F(RecordSubmitTest, BadSubmissionsAreRefusedAndStoreNothing) {
  const json good = {{"paper_id", "7"},
                     {"test_type", 1},
                     {"payload", nullptr},
                     {"usage_time", 10},
                     {"complete", 0}};
  struct Case {
    const char* field;
    json value;
    std::string msg;
  };
  const Case cases[] = {
      {"paper_id", "999", "试卷不存在"},
      {"paper_id", "8", "试卷不存在"},  // a practice paper is not an exam
      {"paper_id", nullptr, "请提供试卷"},
      {"test_type", 0, "题型只能是 1 到 4"},
      {"test_type", 5, "题型只能是 1 到 4"},
      {"test_type", "two", "参数错误: test_type"},
      {"payload", json::array({1, 2}), "评测结果格式错误：应为对象或空"},
      {"payload", "{\"words\":[]}", "评测结果格式错误：应为对象或空"},
      {"payload", 3, "评测结果格式错误：应为对象或空"},
      {"usage_time", -5, "参数错误: usage_time"},
      {"usage_time", "abc", "参数错误: usage_time"},
      {"complete", 2, "参数错误: complete"},
      {"mine_audio", std::string(3000, 'a'), "参数错误: mine_audio 过长"},
  };
  for (const auto& c : cases) {
    json body = good;
    body[c.field] = c.value;
    json reply = server_.post("/test_paper/recordSubmit", body, learner_.token);
    EXPECT_EQ(reply["code"], 0) << c.field << " " << c.value;
    EXPECT_EQ(reply["msg"], c.msg) << c.field << " " << c.value;
  }
  // Without a token the reply is 401, and the count afterwards shows that no refused case stored a
  // record.
  EXPECT_EQ(server_.post("/test_paper/recordSubmit", good)["code"], 401);
  EXPECT_EQ(scalar("SELECT count(*) FROM exam_records WHERE user_id = ?1", learner_.id), 0);

  // A missing payload and a fractional usage time are fine.
  json accepted = good;
  accepted.erase("payload");
  // The fractional usage time is sent as a string and stored as the whole number 13.
  accepted["usage_time"] = "12.6";
  json reply = server_.post("/test_paper/recordSubmit", accepted, learner_.token);
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(scalar("SELECT usage_time FROM exam_answers WHERE id = ?1",
                   reply["data"]["record_details_id"].get<std::int64_t>()),
            13);
}

// The log row keeps the learner, the paper id parsed from its string, the text type and the
// content as JSON text that parses back equal.
TEST_F(RecordSubmitTest, EvaluationLogIsStored) {
  const json content = {{"hypothesis", "八波"}, {"words", json::array()}};
  json reply =
      server_.post("/test_paper/recordTestPaperLog",
                   {{"text_type", 1}, {"fast", "2"}, {"test_paper_id", "7"}, {"content", content}},
                   learner_.token);
  ASSERT_EQ(reply["code"], 1) << reply;
  auto db = server_.context().db.lease();
  auto row = db->prepare("SELECT user_id, paper_id, text_type, content FROM exam_paper_logs");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.integer(0), learner_.id);
  EXPECT_EQ(row.integer(1), 7);
  EXPECT_EQ(row.integer(2), 1);
  EXPECT_EQ(json::parse(row.text(3)), content);

  struct Case {
    json body;
    std::string msg;
  };
  // These checks reuse the submission messages: type outside 1..4, unknown paper and missing
  // paper.
  const Case cases[] = {
      {{{"text_type", 9}, {"test_paper_id", 7}}, "题型只能是 1 到 4"},
      {{{"text_type", 1}, {"test_paper_id", 999}}, "试卷不存在"},
      {{{"text_type", 1}}, "请提供试卷"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_.post("/test_paper/recordTestPaperLog", c.body, learner_.token)["msg"], c.msg);
  }
  EXPECT_EQ(server_.post("/test_paper/recordTestPaperLog",
                         {{"text_type", 1}, {"test_paper_id", 7}})["code"],
            401);
}

TEST_F(RecordSubmitTest, EvaluationLogsAreHeldToADailyQuotaPerLearner) {
  // Each log carries about a million bytes, so eight fill the quota the refusal message states and
  // the ninth is refused without storing anything.
  auto log = [&](const std::string& token) {
    const json content = {{"hypothesis", std::string(1'000'000, 'x')}};
    return server_.post("/test_paper/recordTestPaperLog",
                        {{"text_type", 3}, {"test_paper_id", 7}, {"content", content}}, token);
  };
  for (int i = 0; i < 8; ++i) ASSERT_EQ(log(learner_.token)["code"], 1) << i;
  json refused = log(learner_.token);
  EXPECT_EQ(refused["code"], 0);
  EXPECT_EQ(refused["msg"], "评测记录过多（24 小时内最多 8MB），请稍后再试");
  EXPECT_EQ(scalar("SELECT count(*) FROM exam_paper_logs WHERE user_id = ?1", learner_.id), 8);

  // Another learner has a quota of their own, and a day later the learner has theirs back.
  const Learner other = add_learner(server_, "13800000002", "小红");
  EXPECT_EQ(log(other.token)["code"], 1);
  // Moving every log back by 86401 s, just over a day, lets them age out of the window.
  server_.context().db.lease()->exec("UPDATE exam_paper_logs SET created_at = created_at - 86401");
  EXPECT_EQ(log(learner_.token)["code"], 1);
}

TEST_F(RecordSubmitTest, AudioAddressesAreAttachedOnlyToTheLearnersOwnAnswer) {
  // Evaluated runs the payload through the speech service, so its audioUrl names a recording the
  // service graded.
  const json payload = evaluated(server_, learner_.token,
                                 {7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1})});
  const std::string graded = payload["audioUrl"];
  json submitted =
      post_submission(server_, learner_.token, {7, 1, payload, 30, 0, "", "rec/first.wav"});
  const auto answer_id = submitted["data"]["record_details_id"].get<std::int64_t>();
  auto audio = [&] {
    auto db = server_.context().db.lease();
    auto row = db->prepare("SELECT mine_audio, zy_audio_url FROM exam_answers WHERE id = ?1");
    row.bind_all(answer_id);
    row.step();
    return std::pair{row.text(0), row.text(1)};
  };
  // The service's address of the graded recording is kept at submission.
  EXPECT_EQ(audio(), (std::pair<std::string, std::string>{"rec/first.wav", graded}));

  // The learner's own copy arrives later; the graded address may be named again, in any spelling.
  for (const std::string& same : {std::string(""), graded, graded.substr(graded.find("/media/"))}) {
    json renewed = server_.post("/test_paper/renewRecordDetail",
                                {{"record_details_id", answer_id},
                                 {"mine_audio", "rec/uploaded.wav"},
                                 {"zy_audio_url", same}},
                                learner_.token);
    ASSERT_EQ(renewed["code"], 1) << renewed;
    EXPECT_EQ(audio(), (std::pair<std::string, std::string>{"rec/uploaded.wav", graded}));
  }
  // What the answer was graded from does not change afterwards.
  json regraded = server_.post("/test_paper/renewRecordDetail",
                               {{"record_details_id", answer_id},
                                {"mine_audio", "rec/other.wav"},
                                {"zy_audio_url", "/media/model/perfect.wav"}},
                               learner_.token);
  EXPECT_EQ(regraded, (json{{"code", 0}, {"msg", "作答的评测录音不能更改"}}));
  EXPECT_EQ(audio(), (std::pair<std::string, std::string>{"rec/uploaded.wav", graded}));

  const Learner other = add_learner(server_, "13800000009");
  // Another learner's request finds no answer of theirs with that id and gets the same reply as a
  // wholly unknown id, and nothing changes.
  json refused =
      server_.post("/test_paper/renewRecordDetail",
                   {{"record_details_id", answer_id}, {"mine_audio", "rec/evil.wav"}}, other.token);
  EXPECT_EQ(refused, (json{{"code", 0}, {"msg", "答题记录不存在"}}));
  EXPECT_EQ(audio().first, "rec/uploaded.wav");
  EXPECT_EQ(server_.post("/test_paper/renewRecordDetail", {{"record_details_id", 424242}},
                         learner_.token)["msg"],
            "答题记录不存在");
  EXPECT_EQ(
      server_.post("/test_paper/renewRecordDetail", {{"record_details_id", answer_id}})["code"],
      401);
}

// Every submission below names an evaluation it has no right to, or claims what the service never
// measured: each is refused with nothing stored, or scored from the service's own evaluation.
TEST_F(RecordSubmitTest, AnswersAreGradedOnlyFromTheServicesOwnEvaluations) {
  // Each case is set up to be refused or to be scored from the stored evaluation. Forged keeps the
  // service's audio address but claims all-right levels. Theirs has already been submitted by
  // another learner. Misread has its stored reference rewritten to other pinyin, and
  // talk_as_reading was evaluated as item 4.
  const Learner other = add_learner(server_, "13800000002", "小红");
  const json all_wrong = reading_payload({"八", "波", "坡", "摸"}, {3, 3, 3, 3});
  const json all_right = reading_payload({"八", "波", "坡", "摸"}, {1, 1, 1, 1});
  const std::string origin = server_.context().config.public_origin;
  auto with_address = [](json payload, const std::string& address) {
    payload["audioUrl"] = address;
    return payload;
  };
  // The learner's own evaluation of item 1, every character wrong, with the levels rewritten.
  json forged = evaluated(server_, learner_.token, {7, 1, all_wrong});
  forged["words"] = all_right["words"];
  // The other learner's evaluation, already submitted by them.
  const json theirs = evaluated(server_, other.token, {7, 1, all_right});
  ASSERT_EQ(post_submission(server_, other.token, {7, 1, theirs})["code"], 1);
  // An evaluation of the item's characters read against other pinyin.
  json misread = evaluated(server_, learner_.token, {7, 1, all_right, 30, 0, "", "", 7});
  {
    auto db = server_.context().db.lease();
    db->prepare(
          "UPDATE speech_evaluations SET ref_text = '八(ma1) 波(ma1) 坡(ma1) 摸(ma1)' "
          "WHERE recording = ?1")
        .bind_all(
            *api::speech::media_path_of(server_.context(), misread["audioUrl"].get<std::string>()))
        .run();
  }
  const json talk_as_reading = evaluated(server_, learner_.token, {7, 4, all_right});
  const std::string kUnknown = "评测结果无效：该录音不是评测服务的评测结果，请重新作答";
  const std::string kOtherMaterial = "评测结果与本题内容不符，请重新作答";

  struct Case {
    std::string name;
    Submission submission;
    std::string msg;  // empty: accepted
    double score = 0;
  };
  // The forged answer is scored from the service's record of four wrong syllables, 10 - 4 × 0.1 =
  // 9.6, not from the levels it claims. Addresses the service never graded, model readings, other
  // uploads and other hosts all get the unknown-evaluation message.
  const Case cases[] = {
      {"levels rewritten", {7, 1, forged}, "", 9.6},
      {"unknown answer",
       {7, 1, with_address(all_right, origin + "/media/soe/20261214/0000.wav")},
       kUnknown},
      {"model reading", {7, 1, with_address(all_right, origin + "/media/model/abc.wav")}, kUnknown},
      {"upload of anyone's",
       {7, 1, with_address(all_right, "/media/cloud/kestrix-dev/a.wav")},
       kUnknown},
      {"another server",
       {7, 1, with_address(all_right, "https://elsewhere.example/a.wav")},
       kUnknown},
      {"another learner's", {7, 1, theirs}, "该录音的评测已被其他考生提交，不能重复使用"},
      {"other pinyin", {7, 1, misread}, kOtherMaterial},
      {"another item's", {7, 2, forged}, kOtherMaterial},
      {"free speech as a reading", {7, 1, talk_as_reading}, kOtherMaterial},
  };
  // A refusal must also leave the learner's answer count unchanged, which is why it is read before
  // each case.
  for (const auto& c : cases) {
    const auto answers_before =
        scalar("SELECT count(*) FROM exam_answers WHERE user_id = ?1", learner_.id);
    json reply = post_submission(server_, learner_.token, c.submission);
    if (c.msg.empty()) {
      ASSERT_EQ(reply["code"], 1) << c.name << reply;
      EXPECT_EQ(scalar("SELECT CAST(ROUND(score * 100) AS INTEGER) FROM exam_answers WHERE id = ?1",
                       reply["data"]["record_details_id"].get<std::int64_t>()),
                std::lround(c.score * 100))
          << c.name;
    } else {
      EXPECT_EQ(reply, (json{{"code", 0}, {"msg", c.msg}})) << c.name;
      EXPECT_EQ(scalar("SELECT count(*) FROM exam_answers WHERE user_id = ?1", learner_.id),
                answers_before)
          << c.name << ": stored";
    }
  }

  // Levels sent with no evaluation named are not a reading: the item counts as not read.
  json unnamed = post_submission(server_, learner_.token,
                                 {7, 2, reading_payload({"学习", "工作"}, {1, 1, 1, 1})});
  ASSERT_EQ(unnamed["code"], 1) << unnamed;
  EXPECT_EQ(scalar("SELECT CAST(score * 100 AS INTEGER) FROM exam_answers WHERE id = ?1",
                   unnamed["data"]["record_details_id"].get<std::int64_t>()),
            0);
  // A talk with no recording earns nothing, whatever its transcript and claimed duration.
  json talk =
      post_submission(server_, learner_.token,
                      {7, 4, {{"duration", 180}, {"recognised_length", 600}}, 180, 1, long_talk()});
  ASSERT_EQ(talk["code"], 1) << talk;
  // Item 2 scored 0 and this talk scored 0, so only item 1's 9.6 remains in the total.
  EXPECT_EQ(talk["data"]["total_score"], 9.6) << "only item 1, from its real evaluation";

  // The evaluation that graded item 1 of that exam cannot grade another exam.
  json replayed = post_submission(server_, learner_.token, {7, 1, forged});
  EXPECT_EQ(replayed, (json{{"code", 0}, {"msg", "该录音的评测已提交过，不能用于其他作答"}}));
}

// The learner's clock is believed only within what the recording shows.
TEST_F(RecordSubmitTest, UsageTimeIsKeptWithinTheGradedRecording) {
  const json talk = {{"duration", 100}, {"recognised_length", 300}};
  // The graded talk lasts 100 s. A claim at or below that is raised to 100, a claim just over it
  // is kept (103), and a larger claim is held to 105, the recording plus the allowed margin.
  const json payload = evaluated(server_, learner_.token, {7, 4, talk, 100});
  struct Case {
    int claimed;
    std::int64_t stored;
  };
  for (const Case c : {Case{0, 100}, Case{60, 100}, Case{103, 103}, Case{5000, 105}}) {
    json reply = post_submission(server_, learner_.token, {7, 4, payload, c.claimed});
    ASSERT_EQ(reply["code"], 1) << reply;
    EXPECT_EQ(scalar("SELECT usage_time FROM exam_answers WHERE id = ?1",
                     reply["data"]["record_details_id"].get<std::int64_t>()),
              c.stored)
        << c.claimed;
  }
}

// Eight threads with three learners each, and two exams per learner, must end with 48 complete
// records, each holding four answers of its own learner and scoring 100.
TEST_F(RecordSubmitTest, ConcurrentExamsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kLearnersPerThread = 3;
  constexpr int kExamsPerLearner = 2;
  std::vector<std::vector<Learner>> learners(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int l = 0; l < kLearnersPerThread; ++l) {
      learners[t].push_back(add_learner(server_, "139" + std::to_string(10000000 + t * 100 + l)));
    }
  }

  struct Seen {
    std::int64_t user_id;
    std::int64_t record_id;
    std::set<std::int64_t> answers;
    bool completed = false;
  };
  std::vector<std::vector<Seen>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Learners of one thread take turns, so that their attempts interleave.
      for (int exam = 0; exam < kExamsPerLearner; ++exam) {
        std::vector<Seen> current;
        for (const auto& learner : learners[t]) current.push_back({learner.id, 0, {}});
        for (int type = 1; type <= 4; ++type) {
          for (std::size_t l = 0; l < learners[t].size(); ++l) {
            // Item 4 alone is sent with usage time 180 and the complete flag, so each exam closes
            // only after its other three items.
            Submission answer{7, type, right_answer(type), type == 4 ? 180 : 30, type == 4 ? 1 : 0};
            answer.take = exam;
            json reply = submit(server_, learners[t][l].token, answer);
            // A failed submission is skipped here, and the later check for four answers per exam
            // reports it.
            if (reply["code"] != 1) continue;  // noticed below: the answer would be missing
            current[l].record_id = reply["data"]["record_id"].get<std::int64_t>();
            current[l].answers.insert(reply["data"]["record_details_id"].get<std::int64_t>());
            current[l].completed = reply["data"]["complete"] == 1;
          }
        }
        seen[t].insert(seen[t].end(), current.begin(), current.end());
      }
    });
  }
  for (auto& thread : threads) thread.join();

  auto db = server_.context().db.lease();
  std::set<std::int64_t> records;
  for (const auto& per_thread : seen) {
    ASSERT_EQ(per_thread.size(), static_cast<std::size_t>(kLearnersPerThread * kExamsPerLearner));
    for (const auto& exam : per_thread) {
      EXPECT_TRUE(exam.completed);
      EXPECT_EQ(exam.answers.size(), 4u);
      // Record ids must be unique across all threads. A record shared by two exams or two learners
      // would fail here or in the join below.
      EXPECT_TRUE(records.insert(exam.record_id).second) << "record shared by two exams";
      // Compares the record's owner, completion and total with what the thread saw, and checks
      // that all four joined answers belong to that same user.
      auto row = db->prepare(
          "SELECT r.user_id, r.complete, r.total_score, count(a.id), sum(a.user_id = r.user_id) "
          "FROM exam_records r JOIN exam_answers a ON a.record_id = r.id WHERE r.id = ?1");
      row.bind_all(exam.record_id);
      ASSERT_TRUE(row.step());
      EXPECT_EQ(row.integer(0), exam.user_id);
      EXPECT_EQ(row.integer(1), 1);
      EXPECT_DOUBLE_EQ(row.real(2), 100);
      EXPECT_EQ(row.integer(3), 4);
      EXPECT_EQ(row.integer(4), 4);
    }
  }
  auto totals = db->prepare("SELECT count(*), sum(complete) FROM exam_records");
  ASSERT_TRUE(totals.step());
  EXPECT_EQ(totals.integer(0), kThreads * kLearnersPerThread * kExamsPerLearner);
  EXPECT_EQ(totals.integer(1), kThreads * kLearnersPerThread * kExamsPerLearner);
}

// Eight submissions of one learner at once, as eight connections would send them.
TEST_F(RecordSubmitTest, LearnerStartingTheSameExamOnManyConnectionsGetsOneAttempt) {
  constexpr int kRounds = 100;
  constexpr int kThreads = 8;
  auto& context = server_.context();
  // The paper is loaded once and shared read-only by every thread, so only submit_answer runs
  // concurrently.
  const auto paper = [&] {
    auto db = context.db.lease();
    return *api::records::load_paper(*db, 7);
  }();
  for (int round = 0; round < kRounds; ++round) {
    const Learner learner = add_learner(server_, "136" + std::to_string(10000000 + round));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        api::records::AnswerSubmission submission;
        submission.user_id = learner.id;
        // Eight threads send items 1 to 3 for the same new learner directly through submit_answer,
        // and every round must still leave exactly one record.
        submission.test_type = 1 + t % 3;
        api::records::submit_answer(context.writes, paper, submission);
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(scalar("SELECT count(*) FROM exam_records WHERE user_id = ?1", learner.id), 1)
        << "round " << round;
  }
}

}  // namespace
}  // namespace kestrix::server
