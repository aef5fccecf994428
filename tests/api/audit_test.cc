// The audit trail: the rows the request audit layer records (which requests, which company, user,
// entity and details), its background writer (bounded, drained at the end, failures reported),
// and the list and CSV export routes.
#include <gtest/gtest.h>

#include "api/principal.h"
#include "api/request_audit.h"
#include "api_fixture.h"
#include "storage/audit_log.h"
#include "support/log_capture.h"

namespace mendavor::storage {
void PrintTo(const RequestAuditRow& row, std::ostream* out) {
  *out << "{" << row.company_id << " | " << row.user_id << " | " << row.action << " | " << row.entity_type << " | "
       << row.entity_id << " | " << row.details << "}";
}
}  // namespace mendavor::storage

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "timestamp;user_id;username;display_name;action;entity_type;entity_id;details\n";

class AuditTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Keys count per company: the administrator holds Admin in each company the tests use.
    root_ = add_user("root", {{"default", "Admin"}, {"acme", "Admin"}, {"beta", "Admin"}});
    admin_ = add_session(root_);
  }

  // The rows the layer queued, written.
  void settle() { state_.audit_writer->flush(); }

  std::vector<storage::RequestAuditRow> request_rows() {
    settle();
    std::vector<storage::RequestAuditRow> rows;
    auto stored = pool().fetch_all(
        "SELECT company_id, user_id, action, entity_type, entity_id, details FROM audit_log ORDER BY id");
    for (const auto& row : *stored) {
      rows.push_back({*row.lenient_text("company_id"), row.lenient_text("user_id").value_or("(null)"),
                      *row.lenient_text("action"), *row.lenient_text("entity_type"), *row.lenient_text("entity_id"),
                      row.lenient_text("details").value_or("(null)")});
    }
    return rows;
  }
  std::int64_t audit_count() {
    settle();
    return *pool().fetch_int("SELECT COUNT(*) FROM audit_log");
  }
  // An entry with a fixed time, as any writer could have left it.
  void add_entry(std::string_view company, std::string_view timestamp, std::optional<std::string_view> user,
                 std::string_view action, std::string_view type, std::string_view id,
                 std::optional<std::string_view> details) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO audit_log (company_id, timestamp, user_id, action, entity_type, entity_id, details) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {company, timestamp, user, action, type, id, details}));
  }
  static std::string error_key(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* key = body.find("error_key");
    return key && key->is_string() ? key->as_string() : "(none: " + response.body + ")";
  }

  std::string root_;
  std::string admin_;
};

// ---------------------------------------------------------------- which requests, which row

TEST(RequestAuditRule, OnlySuccessfulChangesOutsideAuthAndAuditAreRecorded) {
  struct Case {
    std::string_view method;
    std::string_view path;
    int status;
    bool audited;
  };
  const Case cases[] = {
      {"POST", "/api/v1/journals/book", 200, true},
      {"DELETE", "/api/v1/relations", 204, true},
      {"PUT", "/api/v1/settings/x", 299, true},
      {"POST", "/api/v1/journals/book", 302, false},
      {"POST", "/api/v1/journals/book", 400, false},
      {"POST", "/api/v1/journals/book", 403, false},
      {"POST", "/api/v1/journals/book", 404, false},
      {"POST", "/api/v1/journals/book", 500, false},
      {"PATCH", "/api/v1/journals/book", 200, false},
      {"GET", "/api/v1/journals/list", 200, false},
      {"post", "/api/v1/journals/book", 200, false},  // methods are case-sensitive
      {"POST", "/api/v1/auth/login", 200, false},
      {"POST", "/api/v1/authx/y", 200, false},  // byte prefixes, no trailing slash
      {"POST", "/api/v1/audit", 200, false},
      {"POST", "/api/v1/auditing/y", 200, false},
      {"POST", "/api/v1", 200, false},
      {"POST", "/api/v2/x", 200, false},
      {"POST", "/upload", 200, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_audited_request(c.method, c.path, c.status), c.audited)
        << c.method << " " << c.path << " " << c.status;
  }
}

TEST(RequestAuditRow, EntityCompanyUserAndDetailsComeFromTheRequest) {
  struct Case {
    std::string_view method;
    std::string target;
    storage::RequestAuditRow expected;  // user "api-or-anon": no principal
  };
  const std::string long_query = "company_id=acme&q=" + std::string(300, 'x');
  std::string accented;  // 130 two-byte characters
  for (int i = 0; i < 130; ++i) accented += "\xC3\xA9";
  const Case cases[] = {
      {"POST",
       "/api/v1/journals/book?company_id=A",
       {"A", "api-or-anon", "POST", "journals", "book", "POST /api/v1/journals/book?company_id=A"}},
      {"POST",
       "/api/v1/journals/book",
       {"default", "api-or-anon", "POST", "journals", "book", "POST /api/v1/journals/book?"}},
      {"DELETE",
       "/api/v1/relations",
       {"default", "api-or-anon", "DELETE", "relations", "-", "DELETE /api/v1/relations?"}},
      {"PUT", "/api/v1/relations/", {"default", "api-or-anon", "PUT", "relations", "", "PUT /api/v1/relations/?"}},
      {"POST",
       "/api/v1/a/b/c?x=1&company_id=acme%20x&company_id=z",
       {"acme%20x", "api-or-anon", "POST", "a", "b", "POST /api/v1/a/b/c?x=1&company_id=acme%20x&company_id=z"}},
      {"POST",
       "/api/v1/x/y?" + long_query,
       {"acme", "api-or-anon", "POST", "x", "y", "POST /api/v1/x/y?" + long_query.substr(0, 120)}},
      {"POST",
       "/api/v1/x/y?" + accented,
       {"default", "api-or-anon", "POST", "x", "y", "POST /api/v1/x/y?" + accented.substr(0, 240)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_audit_row(make_request(c.method, c.target)), c.expected) << c.target;
  }
}

TEST(RequestAuditRow, TheUserIsThePrincipalsAndTheCompanyTheOneActedOn) {
  http::Request request = make_request("POST", "/api/v1/groups/create?company_id=acme");
  Principal principal;
  principal.kind = Principal::Kind::Session;
  principal.user_id = "user-ann";
  request.extensions.insert(principal);
  EXPECT_EQ(request_audit_row(request).user_id, "user-ann");
  EXPECT_EQ(request_audit_row(request).company_id, "acme");

  principal.kind = Principal::Kind::ApiKey;  // a key acts for its user
  principal.user_id = "user-bot";
  request.extensions.insert(principal);
  EXPECT_EQ(request_audit_row(request).user_id, "user-bot");

  note_acted_company(request, "beta");  // the handler's company check, body company included
  EXPECT_EQ(request_audit_row(request).company_id, "beta");
}

// ---------------------------------------------------------------- the layer in the router

TEST_F(AuditTest, ASuccessfulPostLeavesOneRowWithTheCompanyActedOn) {
  auto created =
      call_json("POST", "/api/v1/groups/create?company_id=acme", {session_header(admin_)}, R"({"name":"Auditors"})");
  ASSERT_EQ(created.status, 200) << created.body;
  // The company came from the body only: the row names it, not "default".
  auto by_body = call_json("POST", "/api/v1/groups/create", {session_header(admin_)},
                           R"({"company_id":"beta","name":"Auditors"})");
  ASSERT_EQ(by_body.status, 200) << by_body.body;

  EXPECT_EQ(request_rows(),
            (std::vector<storage::RequestAuditRow>{
                {"acme", root_, "POST", "groups", "create", "POST /api/v1/groups/create?company_id=acme"},
                {"beta", root_, "POST", "groups", "create", "POST /api/v1/groups/create?"},
            }));
}

TEST_F(AuditTest, RefusedReadingAndUnchangedRequestsLeaveNoRow) {
  std::string bookkeeper = add_session(add_user("bo", {{"acme", "Boekhouder"}}, {"acme"}));
  EXPECT_EQ(call_json("POST", "/api/v1/groups/create?company_id=acme", {session_header(bookkeeper)}, R"({"name":"X"})")
                .status,
            400);  // permission refused
  EXPECT_EQ(call_json("POST", "/api/v1/groups/create", {session_header(admin_)}, R"({"name":" "})").status, 400);
  EXPECT_EQ(call("POST", "/api/v1/groups/create", {session_header(admin_)}).status, 415);  // the body reader's
  EXPECT_EQ(call("POST", "/api/v1/probe/company?company_id=beta", {session_header(bookkeeper)}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/groups/list", {session_header(admin_)}).status, 200);
  EXPECT_EQ(call("PATCH", "/api/v1/probe/company", {session_header(admin_)}).status, 200);
  EXPECT_EQ(call("POST", "/api/v1/auth/probe/company", {session_header(admin_)}).status, 200);
  EXPECT_EQ(audit_count(), 0);

  EXPECT_EQ(call("DELETE", "/api/v1/probe/company", {session_header(admin_)}).status, 200);
  EXPECT_EQ(request_rows(), (std::vector<storage::RequestAuditRow>{
                                {"default", root_, "DELETE", "probe", "company", "DELETE /api/v1/probe/company?"}}));
}

// ---------------------------------------------------------------- the writer

TEST_F(AuditTest, AFailedInsertIsReportedAtWarnLevel) {
  mendavor::testing::LogCapture log;
  AuditWriter writer;
  EXPECT_TRUE(writer.enqueue(pool_, {"ghost", "u", "POST", "x", "y", "POST /api/v1/x/y?"}));  // no such company
  writer.flush();
  EXPECT_TRUE(log.contains(log::Level::warn, "audit entry not written")) << log.lines().size();
  EXPECT_EQ(audit_count(), 0);
}

TEST_F(AuditTest, AFullQueueDropsRowsWithAWarningAndNeverWaits) {
  mendavor::testing::LogCapture log;
  AuditWriter writer(1);
  int accepted = 0;
  {
    // Hold the write lock so the writer's first insert waits and the queue fills up.
    auto lock = pool().begin_immediate();
    ASSERT_TRUE(lock);
    for (int i = 0; i < 3; ++i) {
      if (writer.enqueue(pool_, {"default", "u", "POST", "x", std::to_string(i), "d"})) ++accepted;
    }
  }
  writer.flush();
  EXPECT_GE(accepted, 1);
  EXPECT_LE(accepted, 2);
  EXPECT_TRUE(log.contains(log::Level::warn, "audit queue full"));
  EXPECT_EQ(audit_count(), accepted);
}

TEST_F(AuditTest, RowsQueuedTogetherAreWrittenTogetherAndARefusedOneCostsOnlyItself) {
  mendavor::testing::LogCapture log;
  AuditWriter writer;
  {
    // Hold the write lock so the rows pile up behind the writer's first insert.
    auto lock = pool().begin_immediate();
    ASSERT_TRUE(lock);
    for (std::string company : {"default", "ghost", "acme", "default"}) {
      ASSERT_TRUE(writer.enqueue(pool_, {company, "u", "POST", "x", company, "d"}));
    }
  }
  writer.flush();
  EXPECT_EQ(audit_count(), 3);
  EXPECT_TRUE(log.contains(log::Level::warn, "audit entry not written")) << log.lines().size();
  EXPECT_TRUE(log.contains(log::Level::warn, "company=ghost"));
}

TEST_F(AuditTest, TheWriterWritesWhatIsQueuedBeforeItGoes) {
  {
    AuditWriter writer;
    for (int i = 0; i < 50; ++i) writer.enqueue(pool_, {"default", "u", "POST", "x", std::to_string(i), "d"});
  }
  EXPECT_EQ(audit_count(), 50);
}

// ---------------------------------------------------------------- the list

TEST_F(AuditTest, TheListPagesTheCompanysEntriesNewestFirst) {
  auto empty = call("GET", "/api/v1/audit?company_id=acme", {session_header(admin_)});
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.body, R"({"items":[],"total":0,"page":1,"per_page":50})");

  add_entry("acme", "2024-01-01 10:00:00", root_, "POST", "groups", "create", "POST /api/v1/groups/create?");
  add_entry("acme", "2024-01-02 10:00:00", "ghost-user", "DELETE", "relations", "-", std::nullopt);
  add_entry("acme", "2024-01-03 10:00:00", std::nullopt, "kor_enable", "settings", "kor", "from a handler");
  add_entry("beta", "2024-01-04 10:00:00", root_, "POST", "groups", "create", "other company");

  auto all = body_json(call("GET", "/api/v1/audit?company_id=acme", {session_header(admin_)}));
  EXPECT_EQ(all.find("total")->as_i64(), 3);
  const auto& items = all.find("items")->as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(json::to_string(items[0]),
            R"({"id":3,"timestamp":"2024-01-03 10:00:00","user_id":null,"username":null,"display_name":null,)"
            R"("action":"kor_enable","entity_type":"settings","entity_id":"kor","details":"from a handler"})");
  EXPECT_EQ(json::to_string(items[1]),
            R"({"id":2,"timestamp":"2024-01-02 10:00:00","user_id":"ghost-user","username":null,)"
            R"("display_name":null,"action":"DELETE","entity_type":"relations","entity_id":"-","details":null})");
  EXPECT_EQ(items[2].find("username")->as_string(), "root");

  struct Case {
    std::string query;
    std::int64_t total;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"per_page=2&page=2", 3, {1}},
      {"page=9", 3, {}},
      {"page=1&per_page=1", 3, {3}},
      {"entity_type=groups", 1, {1}},
      {"entity_type=settings&entity_id=kor", 1, {3}},
      {"entity_id=", 0, {}},  // present but empty: only empty ids
  };
  for (const Case& c : cases) {
    auto page = body_json(call("GET", "/api/v1/audit?company_id=acme&" + c.query, {session_header(admin_)}));
    EXPECT_EQ(page.find("total")->as_i64(), c.total) << c.query;
    std::vector<std::int64_t> ids;
    for (const auto& item : page.find("items")->as_array()) ids.push_back(*item.find("id")->as_i64());
    EXPECT_EQ(ids, c.ids) << c.query;
  }

  auto bad = call("GET", "/api/v1/audit?page=x", {session_header(admin_)});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "Failed to deserialize query string: invalid digit found in string");
}

TEST_F(AuditTest, BothRoutesNeedAdminAuditInAReachedCompany) {
  std::string viewer = add_session(add_user("vi", {{"acme", "Readonly"}}, {"acme"}));
  for (std::string_view route : {"/api/v1/audit?company_id=acme", "/api/v1/audit/export?company_id=acme"}) {
    auto denied = call("GET", route, {session_header(viewer)});
    EXPECT_EQ(denied.status, 400) << route;
    EXPECT_EQ(error_key(denied), "error.permission_denied") << route;
  }
  // The bookkeeper holds admin.audit in acme but does not reach beta.
  std::string bookkeeper = add_session(add_user("bo", {{"acme", "Boekhouder"}}, {"acme"}));
  EXPECT_EQ(call("GET", "/api/v1/audit?company_id=acme", {session_header(bookkeeper)}).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/audit?company_id=beta", {session_header(bookkeeper)}).status, 403);
}

// ---------------------------------------------------------------- the export

TEST_F(AuditTest, TheExportQuotesEveryFieldAndDisarmsFormulas) {
  auto empty = call("GET", "/api/v1/audit/export?company_id=acme", {session_header(admin_)});
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.body, std::string(kBom) + std::string(kHeader));
  EXPECT_EQ(empty.headers.get("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(empty.headers.get("content-disposition"), "attachment; filename=\"audit_log.csv\"");

  std::string odd = add_user("odd");
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = 'Odd; \"Name\"' WHERE id = ?1", {odd}));
  add_entry("acme", "2024-01-01 10:00:00", odd, "POST", "groups", "create", "a;b \"c\"\nd");
  add_entry("acme", "2024-01-02 10:00:00", std::nullopt, "=HYPERLINK(\"x\")", "+x", "-1", std::nullopt);
  add_entry("acme", "2024-01-03 10:00:00", "@user", "kor_enable", "settings", "kor", "-5 plain");

  EXPECT_EQ(call("GET", "/api/v1/audit/export?company_id=acme&format=xlsx", {session_header(admin_)}).status, 400);
  auto exported = call("GET", "/api/v1/audit/export?company_id=acme&format=csv", {session_header(admin_)});
  ASSERT_EQ(exported.status, 200) << exported.body;
  EXPECT_EQ(exported.body,
            std::string(kBom) + std::string(kHeader) +
                "\"2024-01-03 10:00:00\";\"'@user\";\"\";\"\";\"kor_enable\";\"settings\";\"kor\";"
                "\"'-5 plain\"\n"
                "\"2024-01-02 10:00:00\";\"\";\"\";\"\";\"'=HYPERLINK(\"\"x\"\")\";\"'+x\";\"'-1\";\"\"\n"
                "\"2024-01-01 10:00:00\";\"user-odd\";\"odd\";\"Odd; \"\"Name\"\"\";\"POST\";\"groups\";"
                "\"create\";\"a;b \"\"c\"\"\nd\"\n");
}

TEST_F(AuditTest, TheTwentyFirstExportInFiveMinutesIsRefused) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(call("GET", "/api/v1/audit/export", {session_header(admin_)}).status, 200) << i;
  }
  auto refused = call("GET", "/api/v1/audit/export", {session_header(admin_)});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(error_key(refused), "error.rate_limited");
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.export.rate_limited");
  // The list is not limited.
  EXPECT_EQ(call("GET", "/api/v1/audit", {session_header(admin_)}).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
