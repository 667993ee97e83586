// A data folder written before the schemas were versioned opens under this server with every
// learner's data, and starting again applies nothing twice.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "api/areas.hpp"
#include "storage/core_schema.hpp"
#include "storage/migrations.hpp"
#include "test_server.hpp"

namespace kestrix::server {
namespace {

using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

// Runs a SQL fixture straight through SQLite into kestrix.db, before the server opens the folder;
// a failed ASSERT ends only this function, not the test.
void load_fixture(const std::filesystem::path& data_dir, const std::string& name) {
  std::ifstream file(std::filesystem::path(KESTRIX_SERVER_FIXTURES) / name);
  ASSERT_TRUE(file) << name;
  std::stringstream sql;
  sql << file.rdbuf();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_dir / "kestrix.db").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(result, SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Counts rows across all schemas, so an equal count before and after means no step was recorded
// again.
std::int64_t migrations_recorded(TestServer& server) {
  auto db = server.context().db.lease();
  auto count = db->prepare("SELECT count(*) FROM schema_migrations");
  count.step();
  return count.integer(0);
}

TEST(DataUpgrade, AFolderFromBeforeVersionedSchemasKeepsEveryLearnersData) {
  TestServerOptions options;
  options.endpoints = api::register_areas;
  options.prepare_data = [](const std::filesystem::path& dir) {
    load_fixture(dir, "data_folder_before_migrations.sql");
  };
  ::testing::internal::CaptureStdout();
  TestServer server(options);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("初始密码"), std::string::npos) << "a second demo learner was made";

  // The phone number, password and nickname checked here come from the fixture.
  json login = server.post("/pc_user/login", {{"mobile", "13912345678"}, {"password", "fixture-pass-1"}});
  ASSERT_EQ(login["code"], 1) << login;
  const json& info = login["data"]["userInfo"];
  EXPECT_EQ(info["nickname"], "旧数据学员");
  const std::string token = info["token"];

  json records = server.post("/test_paper/recordList", {{"page", 1}}, token);
  ASSERT_EQ(records["data"]["lists"].size(), 1u) << records;
  EXPECT_EQ(records["data"]["lists"][0]["testing_level"], "不入级");
  json reports = server.get("/feedback/myList", {}, token);
  ASSERT_EQ(reports["data"]["list"].size(), 1u) << reports;
  EXPECT_EQ(reports["data"]["list"][0]["content"], "旧版本的反馈");
  // Seed content left out of the old folder is loaded into its empty tables.
  EXPECT_FALSE(server.post("/test_paper/lists", {{"fast", "2"}}, token)["data"]["lists"].empty());

  // Each schema must have at least one step recorded after the upgrade.
  for (const char* schema : {"core", "accounts", "content", "learning", "records"}) {
    EXPECT_GE(storage::schema_version(*server.context().db.lease(), schema), 1) << schema;
  }
  // Starting again on the same folder applies nothing twice and loses nothing.
  const auto recorded = migrations_recorded(server);
  // Registering the areas again on a fresh router over the same context reruns their migrations
  // against the same database.
  http::Router router;
  api::ApiRoutes again(router, server.context());
  api::register_areas(again);
  EXPECT_EQ(migrations_recorded(server), recorded);
  EXPECT_EQ(server.post("/test_paper/recordList", {{"page", 1}}, token)["data"]["lists"].size(), 1u);
}

TEST(DataUpgrade, AFolderSeededBeforeUnlistedPapersStopsListingTheQuickPaper) {
  TestServerOptions options;
  options.endpoints = api::register_areas;
  TestServer server(options);
  {
    // The folder as the earlier core schema left it: no listed column, the quick paper listed.
    auto db = server.context().db.lease();
    // Dropping the column and deleting its record puts the database back to before core step 2, so
    // migrate_core_schema applies that step again.
    db->exec("ALTER TABLE papers DROP COLUMN listed");
    db->exec("DELETE FROM schema_migrations WHERE schema = 'core' AND version = 2");
    storage::migrate_core_schema(*db);
  }
  auto db = server.context().db.lease();
  auto unlisted = db->prepare("SELECT id FROM papers WHERE listed = 0");
  ASSERT_TRUE(unlisted.step());
  // Exactly one paper, id 4, is expected to be unlisted.
  EXPECT_EQ(unlisted.integer(0), 4);
  EXPECT_FALSE(unlisted.step()) << "only the quick paper leaves the lists";
}

// Step 3's first statement succeeds and its second fails, so the check on column z shows the whole
// step was undone.
TEST(Migrations, StepsApplyOnceInOrderAndAFailedStepLeavesNoTrace) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-migrate-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    storage::Database database(dir / "test.db");
    auto db = database.lease();
    const storage::Migration first[] = {{1, "a table", "CREATE TABLE t (x INTEGER)"}};
    storage::migrate(*db, "demo", first);
    db->exec("INSERT INTO t VALUES (7)");

    const storage::Migration later[] = {{1, "a table", "CREATE TABLE t (x INTEGER)"},
                                        {2, "a column", "ALTER TABLE t ADD COLUMN y TEXT DEFAULT 'y'"},
                                        {3, "broken", "ALTER TABLE t ADD COLUMN z; SELECT nonsense FROM nowhere"}};
    // Step 1 is skipped, step 2 is applied and committed, and step 3 throws, so the recorded
    // version ends at 2.
    EXPECT_THROW(storage::migrate(*db, "demo", later), storage::DatabaseError);
    EXPECT_EQ(storage::schema_version(*db, "demo"), 2);
    auto row = db->prepare("SELECT x, y FROM t");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.integer(0), 7);
    // The row inserted before step 2 gets that column's default 'y'.
    EXPECT_EQ(row.text(1), "y");
    EXPECT_FALSE(row.step());

    auto columns = db->prepare("SELECT count(*) FROM pragma_table_info('t') WHERE name = 'z'");
    columns.step();
    EXPECT_EQ(columns.integer(0), 0) << "the failed step's first statement was kept";

    const storage::Migration gap[] = {{1, "a table", "CREATE TABLE t (x INTEGER)"}, {3, "skips two", "SELECT 1"}};
    // The gap is caught before any step runs.
    EXPECT_THROW(storage::migrate(*db, "demo", gap), storage::DatabaseError);
  }
  // The inner block closes the lease and the Database before the folder is removed.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrix::server
