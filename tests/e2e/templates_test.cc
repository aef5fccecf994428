// Booking templates over a real socket: a bookkeeper saves a weekly template three weeks
// behind, the recurring run catches it up on the server's own clock, and one template is booked now.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/clock.h"
#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "ledger/books.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

constexpr std::string_view kSession = "e2e-templates-session-0123456789";

TEST(TemplatesEndToEnd, SaveRunRecurringAndRunOne) {
  TempDir dir;
  const std::uint16_t port = free_port();
  const std::string db = (dir / "books.db").string();
  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + db}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
  // A failed assertion inside a helper returns from that helper alone; this wrapper ends the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(add_bookkeeper_session(db, kSession));
  {
    // The block closes this second connection before the requests below begin. OR IGNORE keeps any
    // journal or account that already exists under the same key.
    auto storage = ledger::open_books("sqlite:" + db);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->pool().execute_batch(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
        "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial');"
        "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4100', 'Huur', 'ProfitLoss'), ('default', '1100', 'Bank', 'Balance');"));
  }
  auto send = [&](std::string_view method, std::string_view target, std::string_view body = "") {
    RawClient client(port, std::chrono::seconds(60));
    std::string head =
        fmt::format("{} {} HTTP/1.1\r\nHost: localhost\r\nx-session-id: {}\r\n", method, target, kSession);
    // The content headers are sent just when there is a body, and the length counts bytes, not
    // characters.
    if (!body.empty()) head += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    client.send(head + "\r\n" + std::string(body));
    return client.read_response().value_or(RawResponse{});
  };

  // Taken once, so the start date and the expected next date are reckoned from the same day.
  const Date today = clock::today_utc();
  auto saved =
      send("POST", "/api/v1/templates",
           fmt::format(R"({{"company_id":"default","name":"Huur","journal_id":"MEMO","is_recurring":true,)"
                       R"("recurrence_interval":"weekly","next_run_date":"{}","lines":[)"
                       R"({{"account_id":"4100","description":"","amount":"1500.00","debit_credit":"Debit"}},)"
                       R"({{"account_id":"1100","description":"","amount":"1500.00","debit_credit":"Credit"}}]}})",
                       format_date(add_days(today, -21))));
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The searched text is six characters long, so adding 6 lands on the first character of the id,
  // which is 36 characters long.
  const std::size_t at = saved.body.find(R"("id":")") + 6;
  const std::string id = saved.body.substr(at, 36);
  // Compares the whole answer, so an id cut out at the wrong place or length fails here and is not
  // used further on.
  ASSERT_EQ(saved.body, R"({"status":"created","id":")" + id + R"("})");

  auto run = send("POST", "/api/v1/templates/run-recurring", "{}");
  ASSERT_EQ(run.status, 200) << run.body;
  // Weekly steps from 21 days ago fall on days -21, -14, -7 and 0. That makes four bookings,
  // numbered 1 to 4 in the new database, and the next date is 7 days ahead.
  EXPECT_EQ(run.body, fmt::format(R"({{"status":"ok","count":1,"items":[{{"template_id":"{}",)"
                                  R"("created_transaction_ids":[1,2,3,4],"next_run_date":"{}","status":"booked"}}]}})",
                                  id, format_date(add_days(today, 7))));
  // The first run moved the next date past today, so a second run finds nothing due.
  EXPECT_EQ(send("POST", "/api/v1/templates/run-recurring", "{}").body, R"({"status":"ok","count":0,"items":[]})");

  // Today's occurrence is booked already: booking it by hand again asks first.
  auto one = send("POST", "/api/v1/templates/run-one", fmt::format(R"({{"id":"{}"}})", id));
  EXPECT_EQ(one.status, 200);
  // Candidate 4 is the last of the four bookings, the one dated today.
  EXPECT_NE(one.body.find(R"("status":"duplicate_warning","candidates":[{"id":4,)"), std::string::npos) << one.body;
  auto forced = send("POST", "/api/v1/templates/run-one?force=true", fmt::format(R"({{"id":"{}"}})", id));
  // The forced booking gets number 5, directly after the four of the run, so the call that only
  // warned left no transaction behind.
  EXPECT_EQ(forced.body, R"({"status":"created","transaction_id":5})");
  auto missing = send("GET", "/api/v1/templates/get?id=nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("Template 'nope' not found"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::testing
