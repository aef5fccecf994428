// What a deleted or changed booking leaves behind, through the API: what recorded it as booked
// returns to "not booked" (the staged bank line back in the inbox, the integration draft back in
// review, its documents kept unattached, margin goods without its number), its dimension tags
// go with it or with the lines an update drops, and a reversed booking is neither changed nor
// deleted while its reversal stands.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bank_fixture.h"
#include "ledger/books.h"

namespace mendavor::api::testing {
namespace {

// The default CSV profile: a header, then date, signed amount and description.
constexpr std::string_view kStatement = "h\n2024-03-01,121.00,Klant BV\n2024-03-02,-49.00,Software\n";

class BookingDependantsTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
        "('acme', 'BNK', 'Bank', 'Bank'), ('acme', 'MEM', 'Memoriaal', 'Memorial');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('acme', '1100', 'Bank', 'Balance'), ('acme', '8000', 'Omzet', 'ProfitLoss'), "
        "('acme', '4000', 'Kosten', 'ProfitLoss');"
        "INSERT INTO analysis_dimensions (id, company_id, code, name) VALUES ('dim', 'acme', 'KP', 'Kostenplaats');"
        "INSERT INTO analysis_values (id, company_id, dimension_id, code, name) VALUES ('val', 'acme', 'dim', 'A', "
        "'A');"
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, created_at, "
        "updated_at) VALUES ('int1', 'acme', 'mollie', 'Mollie', x'00', 'BNK', 'x', 'x');"));
  }

  http::Response as_root(std::string_view method, std::string_view target, std::string body = {}) {
    return body.empty() ? call(method, target, {root_}) : call_json(method, target, {root_}, std::move(body));
  }
  json::Value staging_list() { return body_json(as_root("GET", "/api/v1/bank/staging?company_id=acme")); }
  std::string staging_count() { return as_root("GET", "/api/v1/bank/staging/count?company_id=acme").body; }

  // Books the staged "Klant BV" line through the bank route with the texts the inbox lists; the
  // booking number the line then records.
  std::int64_t book_staged_receipt() {
    const json::Value listed = staging_list();
    const json::Value* line = nullptr;
    for (const json::Value& item : at(listed, {"items"})->as_array()) {
      if (item.find("description")->as_string() == "Klant BV") line = &item;
    }
    EXPECT_TRUE(line) << dump(&listed);
    if (!line) return -1;
    auto booked = as_root("POST", "/api/v1/bank/book?company_id=acme",
                          fmt::format(R"({{"company_id":"acme","journal_id":"BNK","bank_account_id":"1100",)"
                                      R"("fiscal_year":2024,"entries":[{{"date":{},"amount":{},"credit_debit":{},)"
                                      R"("description":{},"counter_account_id":"8000"}}]}})",
                                      dump(line->find("date")), dump(line->find("amount")),
                                      dump(line->find("credit_debit")), dump(line->find("description"))));
    EXPECT_EQ(booked.body, R"({"status":"booked","count":1})");
    return count(
        "SELECT booked_transaction_id FROM bank_staging_lines WHERE company_id = 'acme' "
        "AND description = 'Klant BV' AND status = 'booked'");
  }

  // A booking of MEM with one debit line of 100.00 on 4000 and credits on 1100 of `credits`.
  std::int64_t book_memo(std::initializer_list<std::string_view> credits) {
    auto created = as_root("POST", "/api/v1/journals/book?force=true", memo_json(0, credits));
    EXPECT_EQ(created.status, 200) << created.body;
    return body_json(created).find("id")->as_i64().value_or(-1);
  }
  static std::string memo_json(std::int64_t id, std::initializer_list<std::string_view> credits,
                               int first_line_nr = 1) {
    std::string lines = fmt::format(
        R"({{"line_nr":{},"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"100.00",)"
        R"("debit_credit":"Debit"}})",
        first_line_nr);
    int line_nr = first_line_nr;
    for (std::string_view amount : credits) {
      lines += fmt::format(
          R"(,{{"line_nr":{},"account_id":"1100","effective_date":"2024-03-05","description":"c","amount":"{}",)"
          R"("debit_credit":"Credit"}})",
          ++line_nr, amount);
    }
    return fmt::format(R"({{"company_id":"acme","id":{},"journal_id":"MEM","description":"Memo","period_number":3,)"
                       R"("fiscal_year":2024,"date":"2024-03-05","lines":[{}]}})",
                       id, lines);
  }
  std::int64_t reverse(std::int64_t id) {
    auto reversed =
        as_root("POST", "/api/v1/transactions/reverse", fmt::format(R"({{"company_id":"acme","id":{}}})", id));
    EXPECT_EQ(reversed.status, 200) << reversed.body;
    return body_json(reversed).find("reversal_id")->as_i64().value_or(-1);
  }
  http::Response delete_one(std::int64_t id) {
    return as_root("DELETE", fmt::format("/api/v1/transactions/delete?company_id=acme&id={}", id));
  }
  http::Response delete_in_bulk(std::string_view ids) {
    return as_root("POST", "/api/v1/transactions/bulk",
                   fmt::format(R"({{"company_id":"acme","ids":[{}],"action":"delete"}})", ids));
  }
  void tag(std::int64_t id, std::int64_t line_nr) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_line_analysis (company_id, transaction_id, line_nr, dimension_id, value_id) "
        "VALUES ('acme', ?1, ?2, 'dim', 'val')",
        {id, line_nr}));
  }
  std::int64_t bookings(std::int64_t id) {
    return count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme' AND id = ?1", {id});
  }
  // The document the upload stored for booking `id`.
  std::string attach_document(std::int64_t id) {
    auto uploaded = call("POST", fmt::format("/api/v1/documents?company_id=acme&transaction_id={}", id),
                         {root_, {"content-type", "multipart/form-data; boundary=B"}},
                         "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bon.pdf\"\r\n\r\n"
                         "%PDF-1\r\n--B--\r\n");
    EXPECT_EQ(uploaded.status, 200) << uploaded.body;
    return body_json(uploaded).find("id")->as_string();
  }
};

// Each way of deleting a booking made from a bank line, with every kind of row that recorded it.
TEST_F(BookingDependantsTest, ADeletedBankBookingReturnsWhatRecordedItToNotBooked) {
  ASSERT_EQ(upload(form({kStatement}, "s.csv")).status, 200);
  ASSERT_EQ(staging_count(), R"({"count":2})");
  struct Path {
    std::string_view name;
    bool bulk;
  };
  const Path paths[] = {{"DELETE /transactions/delete", false}, {"POST /transactions/bulk", true}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    const std::int64_t id = book_staged_receipt();
    ASSERT_EQ(staging_count(), R"({"count":1})");
    const std::string document = attach_document(id);
    tag(id, 2);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_status, transaction_id) VALUES (?1, 'int1', 'acme', 'mollie', ?1, "
        "'payment.paid', '{}', '2024-03-01T10:00:00+00:00', 'confirmed', ?2)",
        {fmt::format("draft{}", id), std::to_string(id)}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, "
                       "purchase_transaction_id, sale_date, sale_price, sale_transaction_id, status) "
                       "VALUES (?1, 'acme', 'Kast', '2024-02-01', '50', ?2, '2024-03-01', '121', ?2, 'sold')",
                       {fmt::format("good{}", id), id}));

    auto removed = path.bulk ? delete_in_bulk(std::to_string(id)) : delete_one(id);
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(bookings(id), 0);

    // The payment waits in the bank inbox again, as an unbooked line has it.
    EXPECT_EQ(staging_count(), R"({"count":2})");
    EXPECT_NE(dump(at(staging_list(), {"items"})).find("Klant BV"), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND status = 'unbooked' "
                    "AND booked_transaction_id IS NULL AND booked_at IS NULL"),
              2);
    // Reading the statement again does not double it; booking it again books it once more.
    ASSERT_EQ(upload(form({kStatement}, "s.csv")).status, 200);
    EXPECT_EQ(staged(), 2);
    EXPECT_EQ(staging_count(), R"({"count":2})");

    // The receipt stays as the company's document; the tags of the booking's lines are gone.
    auto documents = as_root("GET", "/api/v1/documents?company_id=acme");
    EXPECT_NE(documents.body.find(fmt::format(R"("id":"{}","transaction_id":null)", document)), std::string::npos)
        << documents.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_line_analysis WHERE company_id = 'acme'"), 0);
    // The draft waits for review again; the margin good keeps its register entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE company_id = 'acme' AND id = ?1 "
                    "AND match_status = 'pending_review' AND transaction_id IS NULL",
                    {fmt::format("draft{}", id)}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM margin_goods WHERE company_id = 'acme' AND id = ?1 AND status = 'sold' "
                    "AND purchase_transaction_id IS NULL AND sale_transaction_id IS NULL",
                    {fmt::format("good{}", id)}),
              1);
  }
  const std::int64_t again = book_staged_receipt();
  EXPECT_EQ(bookings(again), 1);
  EXPECT_EQ(staging_count(), R"({"count":1})");
}

// A booking that a reversal names, or one in a closed period, stays with its staged line booked.
TEST_F(BookingDependantsTest, ARefusedDeleteLeavesTheBankLineBooked) {
  ASSERT_EQ(upload(form({kStatement}, "s.csv")).status, 200);
  auto booked_line = [&] {
    return count(
        "SELECT booked_transaction_id FROM bank_staging_lines WHERE company_id = 'acme' "
        "AND description = 'Klant BV' AND status = 'booked'");
  };
  const std::int64_t id = book_staged_receipt();
  const std::int64_t reversal = reverse(id);
  EXPECT_EQ(delete_one(id).status, 409);
  EXPECT_EQ(bookings(id), 1);
  EXPECT_EQ(booked_line(), id);
  EXPECT_EQ(staging_count(), R"({"count":1})");
  EXPECT_EQ(delete_in_bulk(fmt::format("{},{}", id, reversal)).status, 200);
  EXPECT_EQ(staging_count(), R"({"count":2})");

  const std::int64_t in_closed_period = book_staged_receipt();
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
  ASSERT_TRUE(state_.pool.close_fiscal_period("acme", 2024, 3));
  EXPECT_EQ(delete_one(in_closed_period).status, 403);
  EXPECT_EQ(booked_line(), in_closed_period);
  EXPECT_EQ(staging_count(), R"({"count":1})");
}

// An update keeps the tags of the line numbers that are still there and drops the others.
TEST_F(BookingDependantsTest, AnUpdateDropsTheTagsOfTheLinesItNoLongerHas) {
  const std::int64_t id = book_memo({"60.00", "40.00"});
  for (std::int64_t line_nr : {1, 2, 3}) tag(id, line_nr);
  const std::int64_t other = book_memo({"100.00"});
  tag(other, 2);
  auto tagged_lines = [&](std::int64_t booking) {
    auto rows = pool().fetch_all(
        "SELECT line_nr FROM transaction_line_analysis WHERE company_id = 'acme' AND transaction_id = ?1 "
        "ORDER BY line_nr",
        {booking});
    std::string lines;
    for (const auto& row : rows.value()) lines += std::to_string(row.int64("line_nr").value()) + " ";
    return lines;
  };

  struct Case {
    std::string body;
    std::string_view tags_after;
  };
  const Case cases[] = {
      {memo_json(id, {"100.00"}), "1 2 "},  // line 3 dropped
      {memo_json(id, {"100.00"}, 5), ""},   // renumbered to 5 and 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto updated = as_root("PUT", "/api/v1/transactions/update", c.body);
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(tagged_lines(id), c.tags_after);
  }
  EXPECT_EQ(tagged_lines(other), "2 ");
  // A failed update changes no tag.
  tag(id, 5);
  auto unbalanced = as_root("PUT", "/api/v1/transactions/update", memo_json(id, {"99.00"}, 7));
  EXPECT_EQ(unbalanced.status, 400);
  EXPECT_EQ(tagged_lines(id), "5 ");
}

// A reversed booking stands as long as its reversal does: its update and its delete are refused,
// alone or in bulk, unless the reversal goes first or in the same bulk delete.
TEST_F(BookingDependantsTest, AReversedBookingIsNeitherChangedNorDeletedWhileItsReversalStands) {
  const std::int64_t id = book_memo({"100.00"});
  const std::int64_t reversal = reverse(id);
  const std::string params = fmt::format(R"({{"id":"{}","reversal_id":"{}"}})", id, reversal);

  auto updated = as_root("PUT", "/api/v1/transactions/update", memo_json(id, {"50.00", "50.00"}));
  EXPECT_EQ(updated.status, 409);
  EXPECT_EQ(error_key(updated), "error.booking.reversed");
  EXPECT_EQ(json::to_string(*body_json(updated).find("error_params")), params);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme' AND transaction_id = ?1", {id}), 2);

  auto deleted = delete_one(id);
  EXPECT_EQ(deleted.status, 409);
  EXPECT_EQ(error_key(deleted), "error.booking.reversed");
  EXPECT_EQ(json::to_string(*body_json(deleted).find("error_params")), params);

  auto alone = delete_in_bulk(std::to_string(id));
  EXPECT_EQ(alone.body, fmt::format(R"({{"status":"ok","action":"delete","succeeded":[],"failed":[{{"id":{0},)"
                                    R"("error":"Conflict: Booking {0} is reversed by booking {1}: delete the )"
                                    R"(reversal first, or both at once"}}],"succeeded_count":0,"failed_count":1}})",
                                    id, reversal));
  EXPECT_EQ(bookings(id) + bookings(reversal), 2);

  // Ways that take both away; each pair is booked and reversed afresh.
  struct Way {
    std::string_view name;
    bool reversal_first;
    bool in_bulk;
  };
  const Way ways[] = {{"bulk, booking first", false, true},
                      {"bulk, reversal first", true, true},
                      {"reversal deleted, then the booking", true, false}};
  std::int64_t booking = id;
  std::int64_t storno = reversal;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const auto [first, second] = way.reversal_first ? std::pair{storno, booking} : std::pair{booking, storno};
    if (way.in_bulk) {
      EXPECT_EQ(delete_in_bulk(fmt::format("{},{},{}", first, second, first)).body,
                fmt::format(R"({{"status":"ok","action":"delete","succeeded":[{0},{1},{0}],"failed":[],)"
                            R"("succeeded_count":3,"failed_count":0}})",
                            first, second));
    } else {
      EXPECT_EQ(delete_one(first).status, 200);
      EXPECT_EQ(delete_one(second).status, 200);
    }
    EXPECT_EQ(bookings(booking) + bookings(storno), 0);
    booking = book_memo({"100.00"});
    storno = reverse(booking);
  }
  // A reversal may be deleted alone; its booking may then be changed again.
  EXPECT_EQ(delete_one(storno).status, 200);
  EXPECT_EQ(as_root("PUT", "/api/v1/transactions/update", memo_json(booking, {"50.00", "50.00"})).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
