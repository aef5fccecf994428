// Bulk work on one company beside another company's bookings, on the real binary with small
// batches (MENDAVOR_BULK_BATCH_ROWS): a scenario copy, an audit-file import into a new company,
// a backup restored as scenario and a purge. Interleaving is told by order: a booking of company
// `other` counts when, before it was sent, the bulk work's company was marked unfinished with a
// batch of it committed, and after its answer it was still marked: the booking committed while
// the work ran, between two of its batches. A kill -9 in the middle of each leaves no company to
// see after the restart.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/temp_dir.h"
#include "support/xaf_generator.h"

namespace mendavor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSession = "e2e-bulk-work-session-0123456789";
constexpr int kBookings = 400;

RawResponse send(std::uint16_t port, std::string_view method, std::string_view target, std::string_view body = "",
                 std::string_view content_type = "application/json") {
  RawClient client(port, std::chrono::seconds(60));
  client.send(
      fmt::format("{} {} HTTP/1.1\r\nHost: localhost\r\nx-session-id: {}\r\nContent-Type: {}\r\n"
                  "Content-Length: {}\r\n\r\n{}",
                  method, target, kSession, content_type, body.size(), body));
  return client.read_response().value_or(RawResponse{});
}

RawResponse book_other(std::uint16_t port) {
  return send(port, "POST", "/api/v1/journals/book",
              R"({"company_id":"other","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,)"
              R"("fiscal_year":2024,"date":"2024-03-05","lines":[{"line_nr":1,"account_id":"4000",)"
              R"("effective_date":"2024-03-05","description":"d","amount":"10.00","debit_credit":"Debit"},)"
              R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c",)"
              R"("amount":"10.00","debit_credit":"Credit"}]})");
}

// `bookings` bookings of two lines in `company`, with the accounts and journal they name.
void add_books(storage::Pool& pool, std::string_view company, int bookings) {
  ASSERT_TRUE(pool.execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?1)", {company}));
  ASSERT_TRUE(pool.execute_batch(fmt::format(
      "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('{0}', 'MEMO', "
      "'Memoriaal', 'Memorial');"
      "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES ('{0}', '4000', "
      "'Huur', 'ProfitLoss'), ('{0}', '1600', 'Crediteuren', 'Balance');"
      "INSERT INTO sequences (company_id, name, value) VALUES ('{0}', 'transaction_id', {1}) "
      "ON CONFLICT (company_id, name) DO UPDATE SET value = {1};"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "SELECT '{0}', i, 'MEMO', 'Boeking ' || i, 3, 2024, '2024-03-05' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) SELECT '{0}', i, nr, CASE nr WHEN 1 THEN '4000' ELSE '1600' END, '2024-03-05', 'r', "
      "'10.00', CASE nr WHEN 1 THEN 'Debit' ELSE 'Credit' END FROM n, (SELECT 1 AS nr UNION ALL SELECT 2);",
      company, bookings)));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool, company, 2024));
}

// What the database shows of the bulk work: the company marked unfinished and its lines.
struct Progress {
  std::optional<std::string> unfinished;  // the marked company
  std::int64_t lines = 0;
};

Progress progress(storage::Pool& pool) {
  auto row = pool.fetch_optional(
      "SELECT id, (SELECT COUNT(*) FROM transaction_lines l WHERE l.company_id = c.id) AS lines FROM companies c "
      "WHERE unfinished IS NOT NULL LIMIT 1");
  if (!row || !*row) return {};
  return {(*row)->lenient_text("id"), (*row)->lenient_int64("lines").value_or(0)};
}

// One kind of bulk work: its request, and whether the marked company shows a committed batch.
struct BulkWork {
  std::string_view name;
  std::function<RawResponse(std::uint16_t)> run;
  std::function<bool(const Progress&)> under_way;
};

bool made_in_part(const Progress& p) {
  return p.unfinished && p.lines > 0;
}

const BulkWork kWork[] = {
    {"scenario copy",
     [](std::uint16_t port) {
       return send(port, "POST", "/api/v1/scenarios", R"({"company_id":"default","label":"Plan"})");
     },
     made_in_part},
    {"audit-file import into a new company",
     [](std::uint16_t port) {
       std::string file = generate_xaf(7, {.transactions = kBookings, .max_lines = 2, .journals = 2}).text;
       std::string body =
           "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n" + file + "\r\n--B--\r\n";
       return send(port, "POST", "/api/v1/xaf/import?company_id=newco", body, "multipart/form-data; boundary=B");
     },
     made_in_part},
    {"restore as scenario",
     [](std::uint16_t port) {
       auto backup = send(port, "POST", "/api/v1/settings/backup-now");
       const auto at = backup.body.find("\"file\":\"");
       if (backup.status != 200 || at == std::string::npos) return backup;
       const std::string name = backup.body.substr(at + 8, backup.body.find('"', at + 8) - at - 8);
       return send(port, "POST", "/api/v1/settings/backup/restore-as-scenario",
                   fmt::format(R"({{"filename":"{}","source_company_id":"default"}})", name));
     },
     made_in_part},
    {"purge",
     [](std::uint16_t port) { return send(port, "POST", "/api/v1/companies/purge?company_id=victim&confirm=YES"); },
     [](const Progress& p) { return p.unfinished == "victim" && p.lines < 2 * kBookings; }},
};

// A database with company `default` and `victim` of kBookings bookings each, company `other` to
// book in beside them, and an installation administrator's session.
class BulkWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      const std::uint16_t port = free_port();  // a first start makes the schema and the seeds
      ServerProcess server(dir_.path(), environment(port));
      ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
    }
    auto books = ledger::open_books("sqlite:" + database());
    ASSERT_TRUE(books);
    ASSERT_NO_FATAL_FAILURE(add_books(books->pool(), "default", kBookings));
    ASSERT_NO_FATAL_FAILURE(add_books(books->pool(), "victim", kBookings));
    ASSERT_NO_FATAL_FAILURE(add_books(books->pool(), "other", 1));
    ASSERT_NO_FATAL_FAILURE(add_group_session(database(), kSession, "Admin"));
  }

  std::string database() const { return (dir_ / "books.db").string(); }
  std::map<std::string, std::string> environment(std::uint16_t port) const {
    return {
        {"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + database()}, {"MENDAVOR_BULK_BATCH_ROWS", "6"}};
  }

  TempDir dir_;
};

TEST_F(BulkWorkTest, AnotherCompanysBookingsCommitBetweenTheBatchesOfEachBulkWork) {
  for (const BulkWork& work : kWork) {
    SCOPED_TRACE(std::string(work.name));
    const std::uint16_t port = free_port();
    ServerProcess server(dir_.path(), environment(port));
    ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
    auto books = ledger::open_books("sqlite:" + database());
    ASSERT_TRUE(books);

    std::atomic<bool> done{false};
    RawResponse answer;
    std::thread bulk([&] {
      answer = work.run(port);
      done = true;
    });
    int between_batches = 0;
    int answered = 0;
    while (!done) {
      const bool under_way_before = work.under_way(progress(books->pool()));
      auto booked = book_other(port);
      EXPECT_EQ(booked.status, 200) << booked.body;
      ++answered;
      if (under_way_before && booked.status == 200 && progress(books->pool()).unfinished) ++between_batches;
    }
    bulk.join();
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_GT(between_batches, 0) << answered << " bookings answered, none between two batches";
    EXPECT_FALSE(progress(books->pool()).unfinished) << "the work ended marked";
  }
}

// The server killed while each bulk work is part done, at its first batches and half-way: after
// the restart the half-made company is gone (for the purge: the company is gone whole), and no
// row names it.
TEST_F(BulkWorkTest, AKillInTheMiddleLeavesNoHalfCompanyAfterTheRestart) {
  for (const BulkWork& work : kWork) {
    for (std::int64_t share : {1, 2}) {  // the first batch, half of the lines
      SCOPED_TRACE(fmt::format("{}, killed at 1/{}", work.name, share));
      const std::uint16_t port = free_port();
      auto server = std::make_unique<ServerProcess>(dir_.path(), environment(port));
      ASSERT_TRUE(server->wait_until_listening(port)) << server->stderr_text();
      auto books = ledger::open_books("sqlite:" + database());
      ASSERT_TRUE(books);

      std::atomic<bool> done{false};
      std::thread bulk([&] {
        (void)work.run(port);
        done = true;
      });
      std::string marked;
      while (!done) {
        Progress now = progress(books->pool());
        const bool far_enough = share == 1 || (work.name == "purge" ? now.lines <= kBookings : now.lines >= kBookings);
        if (work.under_way(now) && far_enough) {
          marked = *now.unfinished;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(server->pid(), SIGKILL);
      bulk.join();
      server.reset();
      ASSERT_FALSE(marked.empty()) << "the work ended before it was seen under way";

      const std::uint16_t again = free_port();
      ServerProcess restarted(dir_.path(), environment(again));
      ASSERT_TRUE(restarted.wait_until_listening(again)) << restarted.stderr_text();
      EXPECT_EQ(*books->pool().fetch_int("SELECT COUNT(*) FROM companies WHERE id = ?1", {marked}), 0) << marked;
      for (std::string_view table : {"transactions", "transaction_lines", "ledger_accounts", "period_account_totals"}) {
        EXPECT_EQ(
            *books->pool().fetch_int(fmt::format("SELECT COUNT(*) FROM {} WHERE company_id = ?1", table), {marked}), 0)
            << table;
      }
      auto listed = send(again, "GET", "/api/v1/companies");
      EXPECT_EQ(listed.status, 200);
      EXPECT_EQ(listed.body.find("\"" + marked + "\""), std::string::npos) << listed.body;
      if (work.name == "purge") {
        // Purged anew: the next round purges it again.
        ASSERT_NO_FATAL_FAILURE(add_books(books->pool(), "victim", kBookings));
      }
    }
  }
}

}  // namespace
}  // namespace mendavor::testing
