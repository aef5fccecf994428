// The administrator's monitor: the route's answer (shape, database files, table counts, uptime,
// backup figures, who may read it); the system readings are tested in tests/monitor/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// ---------------------------------------------------------------- the route

class MonitorTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = add_session(add_user("root", {{"default", "Admin"}}));
    if (const char* url = std::getenv("DATABASE_URL")) saved_url_ = url;
  }
  void TearDown() override {
    if (saved_url_) {
      ::setenv("DATABASE_URL", saved_url_->c_str(), 1);
    } else {
      ::unsetenv("DATABASE_URL");
    }
    ApiTest::TearDown();
  }

  json::Value status() {
    auto response = call("GET", "/api/v1/monitor/status", {session_header(admin_)});
    EXPECT_EQ(response.status, 200) << response.body;
    return body_json(response);
  }

  static std::vector<std::string> keys(const json::Value& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.as_object()) names.push_back(name);
    return names;
  }

  std::string admin_;
  std::optional<std::string> saved_url_;
};

TEST_F(MonitorTest, AnswersEveryFigureInItsOrder) {
  ::setenv("DATABASE_URL", ("sqlite:" + database_path().string()).c_str(), 1);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('acme', 1, 'MEMO', 'x', 1, 2026, '2026-01-01'), ('beta', 1, 'MEMO', 'y', 1, 2026, '2026-01-01')"));
  json::Value answer = status();

  EXPECT_EQ(keys(answer), (std::vector<std::string>{"process", "system", "database", "uptime_seconds", "version",
                                                    "backup", "timestamp"}));
  EXPECT_EQ(keys(*answer.find("process")), (std::vector<std::string>{"pid", "rss_bytes", "vsz_bytes", "cpu_pct"}));
  EXPECT_EQ(keys(*answer.find("system")),
            (std::vector<std::string>{"total_ram_bytes", "available_ram_bytes", "cpu_cores", "os"}));
  EXPECT_EQ(answer.find("process")->find("pid")->as_u64(), static_cast<std::uint64_t>(::getpid()));
  EXPECT_EQ(answer.find("version")->as_string(), "0.94.0");
  EXPECT_TRUE(clock::parse_rfc3339(answer.find("timestamp")->as_string()));

  const json::Value& database = *answer.find("database");
  EXPECT_EQ(keys(database), (std::vector<std::string>{"path", "db_bytes", "wal_bytes", "shm_bytes", "total_bytes",
                                                      "modified", "tables"}));
  EXPECT_EQ(database.find("path")->as_string(), database_path().string());
  auto db_bytes = *database.find("db_bytes")->as_u64();
  EXPECT_EQ(db_bytes, std::filesystem::file_size(database_path()));
  EXPECT_GT(*database.find("wal_bytes")->as_u64(), 0u);  // the pool writes ahead
  EXPECT_EQ(*database.find("total_bytes")->as_u64(),
            db_bytes + *database.find("wal_bytes")->as_u64() + *database.find("shm_bytes")->as_u64());
  EXPECT_TRUE(clock::parse_rfc3339(database.find("modified")->as_string()));

  std::vector<std::string> tables;
  for (const json::Value& entry : database.find("tables")->as_array()) {
    EXPECT_EQ(keys(entry), (std::vector<std::string>{"table", "rows"}));
    tables.push_back(entry.find("table")->as_string());
  }
  EXPECT_EQ(tables,
            (std::vector<std::string>{"transactions", "transaction_lines", "ledger_accounts", "relations", "journals",
                                      "vat_codes", "documents", "mailbox_messages", "audit_log", "users",
                                      "user_invites", "approval_rules", "approval_requests", "transaction_questions"}));
  // Counts run over all companies.
  EXPECT_EQ(database.find("tables")->as_array()[0].find("rows")->as_i64(), 2);
  EXPECT_EQ(database.find("tables")->as_array()[9].find("rows")->as_i64(), 1);  // the admin
}

TEST_F(MonitorTest, TheDatabasePathFollowsDatabaseUrl) {
  struct Case {
    std::optional<std::string> url;
    std::string path;
  };
  const Case cases[] = {
      {std::nullopt, "./data/mendavor.db"},
      {"sqlite:C:/books/data.db", "C:/books/data.db"},
      {"sqlite://no-such-folder/x.db?mode=rwc", "//no-such-folder/x.db?mode=rwc"},  // kept as written
      {"/no-such-folder/books.db", "/no-such-folder/books.db"},                     // a bare path is the file itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.url) {
      ::setenv("DATABASE_URL", c.url->c_str(), 1);
    } else {
      ::unsetenv("DATABASE_URL");
    }
    json::Value database = *status().find("database");
    EXPECT_EQ(database.find("path")->as_string(), c.path);
    if (c.path.find("no-such-folder") != std::string::npos) {
      EXPECT_EQ(database.find("total_bytes")->as_u64(), 0u);
      EXPECT_TRUE(database.find("modified")->is_null());
    }
  }
}

TEST_F(MonitorTest, ATableThatCannotBeCountedIsStillListed) {
  ASSERT_TRUE(pool().execute("DROP TABLE transaction_questions"));
  auto tables = status().find("database")->find("tables")->as_array();
  ASSERT_EQ(tables.size(), 14u);
  EXPECT_EQ(tables[13].find("table")->as_string(), "transaction_questions");
  EXPECT_EQ(tables[13].find("rows")->as_i64(), 0);
}

TEST_F(MonitorTest, UptimeCountsWholeSecondsSinceTheStart) {
  auto now = *clock::parse_rfc3339("2026-03-10T12:00:00+00:00");
  clock::set_for_testing(now);
  struct Case {
    std::chrono::milliseconds before_now;
    std::uint64_t uptime;
  };
  const Case cases[] = {{std::chrono::milliseconds(90'900), 90}, {std::chrono::milliseconds(-5'000), 0}};
  for (const Case& c : cases) {
    state_.started_at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(now - c.before_now);
    build_router();
    EXPECT_EQ(status().find("uptime_seconds")->as_u64(), c.uptime);
  }
}

TEST_F(MonitorTest, BackupFiguresComeFromTheSettingsOfDefault) {
  EXPECT_EQ(json::to_string(*status().find("backup")),
            R"({"last_at":null,"last_bytes":0,"last_duration_ms":0,"last_status":null,"last_encrypted":false})");

  struct Case {
    std::string_view bytes;
    std::string_view duration;
    std::string_view encrypted;
    std::string_view expected;
  };
  const Case cases[] = {
      {"1048576", "+250", "true",
       R"({"last_at":"2026-03-01T02:00:00+00:00","last_bytes":1048576,"last_duration_ms":250,)"
       R"("last_status":"failed","last_encrypted":true})"},
      {" 12", "9223372036854775808", "TRUE",
       R"({"last_at":"2026-03-01T02:00:00+00:00","last_bytes":0,"last_duration_ms":0,)"
       R"("last_status":"failed","last_encrypted":false})"},
      {"-7", "1.5", "false",
       R"({"last_at":"2026-03-01T02:00:00+00:00","last_bytes":-7,"last_duration_ms":0,)"
       R"("last_status":"failed","last_encrypted":false})"},
  };
  set("monitor.last_backup_at", "2026-03-01T02:00:00+00:00");
  set("monitor.last_backup_status", "failed");
  for (const Case& c : cases) {
    set("monitor.last_backup_bytes", c.bytes);
    set("monitor.last_backup_duration_ms", c.duration);
    set("monitor.last_backup_encrypted", c.encrypted);
    EXPECT_EQ(json::to_string(*status().find("backup")), c.expected);
  }
}

TEST_F(MonitorTest, OnlyAdministratorsOfDefaultMayRead) {
  std::string keeper = add_session(add_user("keeper", {{"default", "Boekhouder"}}, {"default"}));
  // Listed for default as well, so that the gate lets the request through to the route's own check.
  std::string acme_admin = add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme", "default"}));
  std::string key = add_api_key(add_user("robot", {{"default", "Admin"}}), "");
  struct Case {
    std::string_view name;
    std::pair<std::string, std::string> credentials;
    int status;
    std::string_view error;
  };
  const Case cases[] = {
      {"a bookkeeper lacks admin.settings", session_header(keeper), 403, "error.access_denied.admin_only"},
      {"admin of another company", session_header(acme_admin), 403, "error.access_denied.admin_only"},
      {"an API key never administers", bearer(key), 401, "error.auth.invalid_session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = call("GET", "/api/v1/monitor/status", {c.credentials});
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_json(response).find("error")->as_string(), c.error);
  }
}

}  // namespace
}  // namespace mendavor::api::testing
