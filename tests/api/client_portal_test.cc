// The client portal under /api/v1/client, in-process: the paged booking list with its debit
// totals, the dashboard, the private mark and the document upload into the intake queue. The rows
// an upload stores and what a toggle of the private mark changes are tested on
// collaboration/client_upload.h and collaboration/portal_store.h in tests/collaboration/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "core/log.h"
#include "support/multipart_form.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::form;
using mendavor::testing::FormPart;
using mendavor::testing::kFormType;

constexpr std::string_view kForm = kFormType;
using Part = FormPart;

Part file(std::string name, std::string content, std::string type = "application/pdf") {
  return {"Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\nContent-Type: " + type,
          std::move(content)};
}

class ClientPortalTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    klant_ = session_header(add_session(add_user("klant", {{"default", "Klant"}})));
    acme_klant_ = session_header(add_session(add_user("acme-klant", {{"acme", "Klant"}}, {"acme"})));
    lezer_ = session_header(add_session(add_user("lezer", {{"default", "Readonly"}})));
  }

  // A booking of `company` with its lines (amount text, "Debit" or "Credit").
  void book(std::int64_t id, std::string_view date, std::vector<std::pair<std::string, std::string>> lines = {},
            std::string_view company = "default") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date) VALUES (?1, ?2, 'MEM', ?3, 1, 2024, ?4)",
                       {company, id, fmt::format("Boeking {}", id), date}));
    int nr = 0;
    for (const auto& [amount, side] : lines) {
      ASSERT_TRUE(
          pool().execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                         "effective_date, description, amount, debit_credit) "
                         "VALUES (?1, ?2, ?3, '4000', ?4, 'r', ?5, ?6)",
                         {company, id, ++nr, date, amount, side}));
    }
  }

  http::Response get(std::string_view target, const std::pair<std::string, std::string>& who) {
    return call("GET", target, {who});
  }
  http::Response upload(const std::string& body, const std::pair<std::string, std::string>& who,
                        std::string_view query = "") {
    return call("POST", fmt::format("/api/v1/client/upload{}", query), {who, {"content-type", std::string(kForm)}},
                body);
  }
  http::Response toggle(std::int64_t id, std::string_view query = "") {
    return call("POST", fmt::format("/api/v1/client/transactions/{}/toggle-private{}", id, query), {klant_});
  }

  static std::string error_of(const http::Response& response) {
    const json::Value answer = body_json(response);
    const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
    return error && error->is_string() ? error->as_string() : response.body;
  }
  static std::int64_t member(const json::Value& object, std::string_view name) {
    const json::Value* value = object.find(name);
    return value ? value->as_i64().value_or(-1) : -1;
  }
  // The ids of the `items` (or `recent_transactions`) of an answer, in order.
  static std::vector<std::int64_t> ids_of(const http::Response& response, std::string_view list = "items") {
    std::vector<std::int64_t> ids;
    const json::Value answer = body_json(response);
    if (const json::Value* items = answer.is_object() ? answer.find(list) : nullptr) {
      for (const json::Value& item : items->as_array()) ids.push_back(member(item, "id"));
    }
    return ids;
  }

  std::pair<std::string, std::string> klant_, acme_klant_, lezer_;
};

// ---- the booking list

TEST_F(ClientPortalTest, BookingListPagesAndRefusesSizesOutsideTheMaximum) {
  for (int id = 1; id <= 5; ++id) book(id, fmt::format("2024-01-0{}", id));
  struct Case {
    std::string_view query;
    std::int64_t page, per_page;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"", 1, 50, {5, 4, 3, 2, 1}},
      {"?per_page=1000", 1, 1000, {5, 4, 3, 2, 1}},
      {"?per_page=1", 1, 1, {5}},
      {"?page=0&per_page=2", 1, 2, {5, 4}},
      {"?page=3&per_page=2", 3, 2, {1}},
      {"?page=9&per_page=2", 9, 2, {}},  // beyond the last page: the full total all the same
      {"?page=4294967295&per_page=200", 4294967295, 200, {}},
      {"?company_id=default&per_page=2&other=x", 1, 2, {5, 4}},
  };
  for (const Case& c : cases) {
    auto answer = get(fmt::format("/api/v1/client/transactions{}", c.query), klant_);
    ASSERT_EQ(answer.status, 200) << c.query << ": " << answer.body;
    const json::Value body = body_json(answer);
    EXPECT_EQ(member(body, "page"), c.page) << c.query;
    EXPECT_EQ(member(body, "per_page"), c.per_page) << c.query;
    EXPECT_EQ(member(body, "total"), 5) << c.query;
    EXPECT_EQ(ids_of(answer), c.ids) << c.query;
  }
  for (std::string_view size : {"5000", "0"}) {
    auto refused = get(fmt::format("/api/v1/client/transactions?per_page={}", size), klant_);
    EXPECT_EQ(refused.status, 400) << size << ": " << refused.body;
    EXPECT_EQ(error_key(refused), "error.page_size") << size;
  }
}

TEST_F(ClientPortalTest, UnreadableQueriesAreRefusedInPlainTextBeforeAccess) {
  for (std::string_view query : {"?page=-1", "?page=", "?per_page=abc", "?page=1&page=2", "?page=4294967296",
                                 "?per_page=1.5", "?company_id=default&company_id=default"}) {
    for (const auto& who : {klant_, lezer_}) {
      auto answer = get(fmt::format("/api/v1/client/transactions{}", query), who);
      EXPECT_EQ(answer.status, 400) << query;
      EXPECT_EQ(answer.body.rfind("Failed to deserialize query string: ", 0), 0u) << query << ": " << answer.body;
    }
  }
  auto dashboard = get("/api/v1/client/dashboard?company_id=default&company_id=default", klant_);
  EXPECT_EQ(dashboard.status, 400);
  EXPECT_EQ(dashboard.body.rfind("Failed to deserialize query string: ", 0), 0u) << dashboard.body;
}

TEST_F(ClientPortalTest, ReadsNeedClientViewInTheNamedCompany) {
  book(1, "2024-01-01");
  const auto admin = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  const auto listed = session_header(add_session(add_user("klant2", {{"default", "Klant"}}, {"default", "acme"})));
  struct Case {
    std::string_view target;
    std::pair<std::string, std::string> who;
    int status;
    std::string_view error;
  };
  const Case cases[] = {
      {"/api/v1/client/transactions", lezer_, 400, "error.permission_denied"},
      {"/api/v1/client/dashboard", lezer_, 400, "error.permission_denied"},
      // An empty company is not taken for "default": it does not exist, which the administrator
      // is told.
      {"/api/v1/client/transactions?company_id=", admin, 404, "Company '' not found"},
      {"/api/v1/client/dashboard?company_id=", admin, 404, "Company '' not found"},
      {"/api/v1/client/dashboard?company_id=", klant_, 403, ""},
      // A client of one company holds nothing in another that they reach.
      {"/api/v1/client/transactions?company_id=acme", listed, 400, "error.permission_denied"},
      // ... and does not reach it: the gate stops the request.
      {"/api/v1/client/transactions?company_id=default", acme_klant_, 403, ""},
      {"/api/v1/client/dashboard", acme_klant_, 403, ""},
  };
  for (const Case& c : cases) {
    auto answer = get(c.target, c.who);
    EXPECT_EQ(answer.status, c.status) << c.target << ": " << answer.body;
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(answer), c.error) << c.target;
    }
  }
  EXPECT_EQ(get("/api/v1/client/transactions?company_id=acme", acme_klant_).status, 200);
}

TEST_F(ClientPortalTest, DebitTotalsSumTheDebitLinesExactlyAndWriteADouble) {
  book(1, "2024-02-01", {{"100.00", "Debit"}, {"21.00", "Debit"}, {"121.00", "Credit"}});
  book(2, "2024-02-01", {{"50.00", "Credit"}});
  book(3, "2024-01-31", {{" 12.50 ", "Debit"}, {"twaalf", "Debit"}, {"", "Debit"}, {"7", "Credit"}});
  book(4, "2024-01-30", {{"0.10", "Debit"}, {"0.20", "Debit"}});  // 0.3 exactly, not 0.30000000000000004
  book(5, "2024-02-01", {{"999.99", "Debit"}}, "acme");           // another company's booking 5
  auto answer = get("/api/v1/client/transactions", klant_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      answer.body,
      R"({"items":[)"
      R"({"id":2,"date":"2024-02-01","journal_id":"MEM","description":"Boeking 2","is_private":false,"debit_total":0.0},)"
      R"({"id":1,"date":"2024-02-01","journal_id":"MEM","description":"Boeking 1","is_private":false,"debit_total":121.0},)"
      R"({"id":3,"date":"2024-01-31","journal_id":"MEM","description":"Boeking 3","is_private":false,"debit_total":12.5},)"
      R"({"id":4,"date":"2024-01-30","journal_id":"MEM","description":"Boeking 4","is_private":false,"debit_total":0.3}],)"
      R"("total":4,"page":1,"per_page":50})");
}

TEST_F(ClientPortalTest, FilterSelectsByThePrivateMarkOnlyForItsTwoExactWords) {
  book(1, "2024-01-01");
  book(2, "2024-01-02");
  book(3, "2024-01-03");
  ASSERT_TRUE(pool().execute("UPDATE transactions SET is_private = 1 WHERE company_id = 'default' AND id = 2"));
  struct Case {
    std::string_view filter;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"?filter=business", {3, 1}},   {"?filter=private", {2}}, {"?filter=all", {3, 2, 1}}, {"", {3, 2, 1}},
      {"?filter=busi%6Eess", {3, 1}},
  };
  for (const Case& c : cases) {
    auto answer = get(fmt::format("/api/v1/client/transactions{}", c.filter), klant_);
    ASSERT_EQ(answer.status, 200) << c.filter << ": " << answer.body;
    EXPECT_EQ(ids_of(answer), c.ids) << c.filter;
    EXPECT_EQ(member(body_json(answer), "total"), static_cast<std::int64_t>(c.ids.size())) << c.filter;
  }
  // A filter the portal does not know is refused rather than read as every booking.
  for (std::string_view bad : {"?filter=", "?filter=Private", "?filter=private%20"}) {
    auto refused = get(fmt::format("/api/v1/client/transactions{}", bad), klant_);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(error_key(refused), "error.query_value") << bad;
  }
}

// ---- the dashboard

TEST_F(ClientPortalTest, DashboardCountsBookingsAndClientUploadsAndListsTheTenLatest) {
  auto empty = get("/api/v1/client/dashboard", klant_);
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.body, R"({"total_transactions":0,"private_transactions":0,"pending_uploads":0,"processed_uploads":0,)"
                        R"("recent_transactions":[]})");

  for (int id = 1; id <= 25; ++id) book(id, fmt::format("2024-01-{:02}", id <= 20 ? id : 20), {{"5.00", "Debit"}});
  ASSERT_TRUE(pool().execute("UPDATE transactions SET is_private = 1 WHERE company_id = 'default' AND id IN (3, 4)"));
  // Uploads in each state, and messages of the mailbox poller that never count.
  int uid = 0;
  for (auto [status, source] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{{"pending", "client_upload"},
                                                                            {"pending", "client_upload"},
                                                                            {"processed", "client_upload"},
                                                                            {"dismissed", "client_upload"},
                                                                            {"error", "client_upload"},
                                                                            {"pending", "imap"},
                                                                            {"processed", "imap"}}) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO mailbox_messages (company_id, imap_uid, received_at, status, source) "
                       "VALUES ('default', ?1, '2024-01-01 00:00:00', ?2, ?3)",
                       {++uid, status, source}));
  }
  book(1, "2024-12-31", {}, "acme");

  auto answer = get("/api/v1/client/dashboard", klant_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value body = body_json(answer);
  EXPECT_EQ(member(body, "total_transactions"), 25);
  EXPECT_EQ(member(body, "private_transactions"), 2);
  EXPECT_EQ(member(body, "pending_uploads"), 2);
  EXPECT_EQ(member(body, "processed_uploads"), 1);
  // The latest dates, the highest id first within the shared last date; rows without debit totals.
  EXPECT_EQ(ids_of(answer, "recent_transactions"), (std::vector<std::int64_t>{25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
  EXPECT_EQ(answer.body.find("debit_total"), std::string::npos);
  EXPECT_NE(answer.body.find(R"({"id":25,"date":"2024-01-20","journal_id":"MEM","description":"Boeking 25",)"
                             R"("is_private":false})"),
            std::string::npos)
      << answer.body;
}

TEST_F(ClientPortalTest, DashboardAnswersZerosWhenItsStatementsFail) {
  book(1, "2024-01-01");
  ASSERT_TRUE(
      pool().execute_batch("ALTER TABLE transactions RENAME TO transactions_gone;"
                           "ALTER TABLE booking_review_counts RENAME TO booking_counts_gone;"
                           "ALTER TABLE mailbox_messages RENAME TO mailbox_gone;"));
  std::vector<std::string> warnings;
  log::set_observer([&](log::Level level, std::string_view target, std::string_view message) {
    if (level == log::Level::warn && target == "mendavor::api::client_portal") warnings.emplace_back(message);
  });
  auto answer = get("/api/v1/client/dashboard", klant_);
  log::set_observer({});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"total_transactions":0,"private_transactions":0,"pending_uploads":0,"processed_uploads":0,)"
            R"("recent_transactions":[]})");
  EXPECT_EQ(warnings.size(), 5u);
  // The list, unlike the dashboard, fails when its page cannot be read.
  auto list = get("/api/v1/client/transactions", klant_);
  EXPECT_EQ(list.status, 500);
  EXPECT_EQ(error_key(list), "error.storage");
}

// ---- the private mark

TEST_F(ClientPortalTest, ToggleAnswersTheNewMark) {
  book(7, "2024-01-01");
  book(7, "2024-01-01", {}, "acme");
  auto flipped = toggle(7);
  ASSERT_EQ(flipped.status, 200) << flipped.body;
  EXPECT_EQ(flipped.body, R"({"status":"ok","id":7,"is_private":true})");

  auto back = toggle(7);
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.body, R"({"status":"ok","id":7,"is_private":false})");
}

TEST_F(ClientPortalTest, ToggleRefusesUnknownBookingsAndCallersWithoutAKey) {
  book(7, "2024-01-01", {}, "acme");
  auto missing = toggle(7);  // booking 7 is acme's, not default's
  EXPECT_EQ(missing.status, 404) << missing.body;
  const json::Value body = body_json(missing);
  EXPECT_EQ(error_key(missing), "error.not_found");
  ASSERT_NE(body.find("error_params"), nullptr);
  EXPECT_EQ(body.find("error_params")->find("entity")->as_string(), "transaction");
  EXPECT_EQ(body.find("error_params")->find("id")->as_string(), "7");

  EXPECT_EQ(call("POST", "/api/v1/client/transactions/x/toggle-private", {klant_}).status, 400);
  book(1, "2024-01-01");
  auto readonly = call("POST", "/api/v1/client/transactions/1/toggle-private", {lezer_});
  EXPECT_EQ(readonly.status, 403);  // read-only users write nothing
  auto bookkeeper = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme", "default"})));
  auto elsewhere = call("POST", "/api/v1/client/transactions/1/toggle-private", {bookkeeper});
  EXPECT_EQ(error_of(elsewhere), "error.permission_denied");
  // "booking.update" allows the mark as well: the Api group holds it, not the client keys.
  auto api = session_header(add_session(add_user("koppeling", {{"default", "Api"}})));
  auto by_update_key = call("POST", "/api/v1/client/transactions/1/toggle-private", {api});
  EXPECT_EQ(by_update_key.status, 200) << by_update_key.body;
}

// ---- the upload

TEST_F(ClientPortalTest, UploadStoresEachNonEmptyPartAsAPendingMessage) {
  clock::set_for_testing(clock::TimePoint(std::chrono::milliseconds(1'700'000'000'123)));
  auto answer = upload(form({file("f1.pdf", "%PDF-1.4 bon"),
                             file("leeg.pdf", ""),
                             {"Content-Disposition: form-data; name=\"x\"", "tekst"}}),
                       klant_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto messages = pool().fetch_all("SELECT id, sender FROM mailbox_messages WHERE company_id = 'default' ORDER BY id");
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  const std::string user = *pool().fetch_one("SELECT id FROM users WHERE username = 'klant'")->lenient_text("id");
  std::vector<std::int64_t> ids;
  for (const storage::Row& row : *messages) ids.push_back(*row.lenient_int64("id"));
  EXPECT_EQ(answer.body,
            fmt::format(R"({{"status":"uploaded","files":[{{"message_id":{},"filename":"f1.pdf","bytes":12}},)"
                        R"({{"message_id":{},"filename":"upload.bin","bytes":5}}]}})",
                        ids[0], ids[1]));
  // The session's user is the sender.
  for (const storage::Row& row : *messages) EXPECT_EQ(row.lenient_text("sender"), user);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'default' AND action = 'client_upload' "
                  "AND entity_type = 'mailbox' AND entity_id = ?1 AND details = 'count=2'",
                  {user}),
            1);
  EXPECT_EQ(member(body_json(get("/api/v1/client/dashboard", klant_)), "pending_uploads"), 2);
}

TEST_F(ClientPortalTest, UploadHoldsEachFileToTwentyFiveMebibytes) {
  const std::string limit(26'214'400, 'x');
  auto exact = upload(form({file("groot.pdf", limit)}), klant_);
  ASSERT_EQ(exact.status, 200) << exact.body.substr(0, 200);
  EXPECT_NE(exact.body.find(R"("bytes":26214400)"), std::string::npos);

  // A file too large: no audit entry.
  auto over = upload(form({file("een.pdf", "1"), file("te-groot.pdf", limit + "x"), file("drie.pdf", "3")}), klant_);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(error_key(over), "error.client.upload_too_large");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'client_upload'"), 1);

  // The route admits a full file with its framing and more beside it; the transport refuses more.
  http::Request head = make_request("POST", "/api/v1/client/upload");
  const http::BodyLimit route_limit = router_->body_limit(head);
  EXPECT_EQ(route_limit.max_bytes, 64u * 1024 * 1024);
  EXPECT_EQ(route_limit.exceeded, http::BodyLimit::Exceeded::reject);
}

TEST_F(ClientPortalTest, UploadRefusesBadBodiesWithTheirOwnAnswers) {
  struct Case {
    std::string_view name;
    std::string content_type;
    std::string body;
    int status;
    std::string key;    // error_key, or the plain body
    std::string error;  // the `error` text; "" not checked
  };
  const Case cases[] = {
      {"no multipart form", "application/json", "{}", 400, "Error parsing `multipart/form-data` request", ""},
      {"no boundary", "multipart/form-data", form({file("a.pdf", "a")}), 400,
       "Error parsing `multipart/form-data` request", ""},
      {"only an empty part", std::string(kForm), form({file("a.pdf", "")}), 400, "error.client.no_files", ""},
      {"no part", std::string(kForm), "--B--\r\n", 400, "error.client.no_files", ""},
      {"no opening boundary", std::string(kForm), "garbage", 400, "error.import",
       "Upload error: no opening boundary found"},
      {"a broken part head", std::string(kForm), "--B\r\nno colon here\r\n\r\nx\r\n--B--\r\n", 400, "error.import",
       "Upload error: malformed part header"},
      {"content without its end", std::string(kForm),
       "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.pdf\"\r\n\r\nhalf a file", 400, "error.import",
       "read: incomplete body: no closing boundary"},
  };
  for (const Case& c : cases) {
    auto answer = call("POST", "/api/v1/client/upload", {klant_, {"content-type", c.content_type}}, c.body);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_EQ(error_key(answer), c.key) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(answer), c.error) << c.name;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages"), 0);
  // A file name never becomes a path.
  auto odd = upload(form({file("../../etc/passwd", "x", "text/html; <script>")}), klant_);
  ASSERT_EQ(odd.status, 200) << odd.body;
}

TEST_F(ClientPortalTest, UploadNeedsTheUploadKeyInTheNamedCompany) {
  const std::string body = form({file("a.pdf", "a")});
  EXPECT_EQ(upload(body, acme_klant_, "?company_id=acme").status, 200);
  auto bookkeeper = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme", "default"})));
  auto elsewhere = upload(body, bookkeeper, "?company_id=default");
  EXPECT_EQ(elsewhere.status, 400);
  EXPECT_EQ(error_of(elsewhere), "error.permission_denied");
  EXPECT_EQ(upload(body, acme_klant_, "?company_id=default").status, 403);  // not reached: the gate
  auto stored = count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'acme'");
  EXPECT_EQ(upload(body, bookkeeper, "?company_id=acme").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'acme'"), stored + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'default'"), 0);
}

TEST_F(ClientPortalTest, TheTwentyFirstUploadWithinFiveMinutesIsRefused) {
  clock::set_for_testing(clock::TimePoint(std::chrono::seconds(1'700'000'000)));
  // A refusal before the limiter counts nothing; every upload that passes it counts, also one that
  // stores nothing.
  const auto klant = session_header(add_session(add_user("klant2", {{"default", "Klant"}}, {"default", "acme"})));
  for (int i = 0; i < 3; ++i) {
    auto refused = upload(form({file("a.pdf", "a")}), klant, "?company_id=acme");
    ASSERT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(error_of(refused), "error.permission_denied");
  }
  for (int i = 0; i < 20; ++i) {
    auto answer = upload(form({file("a.pdf", i % 2 == 0 ? "a" : "")}), klant);
    ASSERT_EQ(answer.status, i % 2 == 0 ? 200 : 400) << i << ": " << answer.body;
  }
  auto limited = upload(form({file("a.pdf", "a")}), klant);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(error_key(limited), "error.rate_limited");
  EXPECT_EQ(error_of(limited), "error.client.upload_rate_limited");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages"), 10);
  // Another client has its own count, and the window moves on.
  EXPECT_EQ(upload(form({file("a.pdf", "a")}), acme_klant_, "?company_id=acme").status, 200);
  clock::set_for_testing(clock::TimePoint(std::chrono::seconds(1'700'000'000 + 301)));
  EXPECT_EQ(upload(form({file("a.pdf", "a")}), klant).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
