// The booking changes on a migrated database: update with the approval re-run, delete, the VAT
// split, batch rows, quick booking and the entry import.
#include <gtest/gtest.h>

#include "bookings/booking_changes.h"
#include "bookings/entry_import.h"
#include "bookings/simple_bookings.h"
#include "bookings_fixture.h"
#include "ledger/books.h"

namespace mendavor::bookings {
namespace {

TEST(VatSplitTest, RoundsTheVatHalfToEvenAndKeepsTheNetExact) {
  struct Case {
    const char* gross;
    int rate;
    const char* vat;
    const char* net;
  } cases[] = {
      {"121.00", 21, "21.00", "100.00"},
      {"100", 21, "17.36", "82.64"},
      {"10.00", 9, "0.83", "9.17"},
      {"0.125", 25, "0.02", "0.105"},
      {"0.15", 20, "0.02", "0.13"},
      {"10.005", 21, "1.74", "8.265"},
      {"50", 0, "0", "50"},
      {"0.03", 20, "0.00", "0.03"},
  };
  for (const auto& c : cases) {
    auto split = split_vat_inclusive(dec(c.gross), static_cast<std::uint8_t>(c.rate));
    ASSERT_TRUE(split) << c.gross;
    EXPECT_EQ(split->vat.to_string(), c.vat) << c.gross << " at " << c.rate;
    EXPECT_EQ(split->net.to_string(), c.net) << c.gross << " at " << c.rate;
    EXPECT_EQ(split->vat + split->net, dec(c.gross));
  }
}

BatchRow row(std::string amount = "121.00", std::optional<std::uint8_t> rate = 21) {
  return BatchRow{
      "2024-03-15", "INK",        "Inkoop",          "4000", "1600", std::move(amount), rate, std::string("1520"),
      std::nullopt, std::nullopt, std::string("F-1")};
}

TEST(BatchRowTest, RefusalsComeInCheckOrder) {
  struct Case {
    BatchRow row;
    const char* error;
  } cases[] = {
      {[] {
         auto r = row("x");
         r.date = "2024-02-30";
         return r;
       }(),
       "invalid date '2024-02-30': input is out of range"},
      {row("1e3"), "invalid amount '1e3': "},
      {row("0"), "amount must be positive"},
      {row("-5"), "amount must be positive"},
      {[] {
         auto r = row();
         r.journal_id = "  ";
         return r;
       }(),
       "journal_id required"},
      {[] {
         auto r = row();
         r.expense_account_id = "";
         return r;
       }(),
       "expense_account_id required"},
      {[] {
         auto r = row();
         r.counter_account_id = " ";
         return r;
       }(),
       "counter_account_id required"},
      {[] {
         auto r = row();
         r.vat_account_id = "  ";
         return r;
       }(),
       "vat_account_id required when vat_rate is set"},
  };
  for (const auto& c : cases) {
    auto booking = batch_row_to_transaction("acme", c.row);
    ASSERT_FALSE(booking) << c.error;
    EXPECT_TRUE(booking.error().starts_with(c.error)) << booking.error();
  }
}

TEST(BatchRowTest, SalesReverseTheSidesAndNoRateMeansTwoLines) {
  auto sale = row();
  sale.kind = "VERKOOP";
  auto booking = batch_row_to_transaction("acme", sale);
  ASSERT_TRUE(booking);
  ASSERT_EQ(booking->lines.size(), 3u);
  EXPECT_EQ(booking->lines[0].debit_credit, C);
  EXPECT_EQ(booking->lines[1].debit_credit, C);
  EXPECT_EQ(booking->lines[1].description, "BTW 21%");
  EXPECT_EQ(booking->lines[2].debit_credit, D);
  EXPECT_EQ(booking->lines[0].doc_ref, "F-1");
  EXPECT_FALSE(booking->lines[1].doc_ref);

  sale.kind = " sales";  // not trimmed: a purchase
  sale.vat_rate = 0;
  booking = batch_row_to_transaction("acme", sale);
  ASSERT_TRUE(booking);
  ASSERT_EQ(booking->lines.size(), 2u);
  EXPECT_EQ(booking->lines[0].debit_credit, D);
  EXPECT_EQ(booking->lines[0].amount.to_string(), "121.00");
  EXPECT_EQ(booking->lines[1].line_nr, 2);
}

class BookingChangesTest : public BookingsTest {
 protected:
  // The journals and accounts the bookings here name (the import books in MEMO).
  void SetUp() override {
    BookingsTest::SetUp();
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEM', 'Memoriaal', "
        "'Memorial'), ('acme', 'MEMO', 'Memoriaal', 'Memorial');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('acme', '4000', 'x', 'ProfitLoss'), ('acme', '1600', 'y', 'Balance');"));
  }
  void close_period(std::int32_t year, std::uint8_t period) {
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", year));
    ASSERT_TRUE(storage().close_fiscal_period("acme", year, period));
  }
  void pending_request(std::int64_t tx, std::string_view id) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, "
                       "required_group_id, status) VALUES (?1, 'acme', ?2, 'r', 'soft', '', 'pending')",
                       {id, tx}));
  }
  std::string request_status(std::string_view id) {
    auto row = pool().fetch_one("SELECT status FROM approval_requests WHERE id = ?1", {id});
    return row ? row->lenient_text("status").value_or("") : "?";
  }
};

TEST_F(BookingChangesTest, AnUpdateNeedsTheBookingAndBothPeriodsOpen) {
  auto march = booking("2024-03-05", {{"4000", "10", D}, {"1600", "10", C}});
  auto id = store(march);
  march.id = 99;
  auto missing = modify_transaction(storage(), march);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), DomainError::not_found("Transaction", "99"));

  close_period(2024, 3);
  march.id = id;
  auto may = booking("2024-05-05", {{"4000", "20", D}, {"1600", "20", C}});
  may.id = id;
  auto out_of_closed = modify_transaction(storage(), may);
  ASSERT_FALSE(out_of_closed);
  EXPECT_EQ(out_of_closed.error(), DomainError::period_closed(2024, 3));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE amount = '10'"), 2);
}

TEST_F(BookingChangesTest, TheUpdateRerunsTheRulesAndCancelsOnlyPendingRequests) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, "
                     "mode, enabled) VALUES ('hard', 'acme', 'Big', ?1, NULL, 'hard', 1)",
                     {R"({"type":"amount_over","amount":"100","side":"debit"})"}));
  auto small = booking("2024-03-05", {{"4000", "10", D}, {"1600", "10", C}});
  auto id = store(small);
  pending_request(id, "apr_old");
  ASSERT_TRUE(pool().execute("UPDATE transactions SET is_posted = 0"));

  small.id = id;
  auto result = update_booking(storage(), small, {"keeper"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, (approvals::CreateResult{0, false}));
  EXPECT_EQ(request_status("apr_old"), "cancelled");
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), 1);

  auto big = booking("2024-03-05", {{"4000", "500", D}, {"1600", "500", C}});
  big.id = id;
  result = update_booking(storage(), big, {"keeper"});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (approvals::CreateResult{1, true}));
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE status = 'pending' AND mode = 'hard' "
                  "AND required_group_id = '' AND length(id) = 36"),
            1);
}

TEST_F(BookingChangesTest, DeleteCancelsPendingRequestsAndRefusesClosedPeriods) {
  auto id = store(booking("2024-03-05", {{"4000", "10", D}, {"1600", "10", C}}));
  pending_request(id, "apr_p");
  ASSERT_TRUE(
      pool().execute("INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, "
                     "required_group_id, status) VALUES ('apr_done', 'acme', ?1, 'r', 'soft', '', 'approved')",
                     {id}));
  ASSERT_TRUE(delete_booking(storage(), "acme", id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 0);
  EXPECT_EQ(request_status("apr_p"), "cancelled");
  EXPECT_EQ(request_status("apr_done"), "approved");
  EXPECT_EQ(delete_booking(storage(), "acme", 12345).error(), DomainError::not_found("Transaction", "12345"));

  auto kept = store(booking("2024-03-05", {{"4000", "10", D}, {"1600", "10", C}}));
  pending_request(kept, "apr_kept");
  close_period(2024, 3);
  auto refused = delete_booking(storage(), "acme", kept);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DomainError::period_closed(2024, 3));
  EXPECT_EQ(request_status("apr_kept"), "pending");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(BookingChangesTest, ImportCollectsEveryProblemAndStoresNothing) {
  std::vector<ImportEntry> entries = {
      {std::nullopt, "2024-13-01", "bad date", {{"", std::nullopt, std::nullopt}}},
      {std::nullopt, "2024-03-15", "no lines", {}},
      {std::nullopt,
       "2024-03-15",
       "lines",
       {{"  ", std::string("1")}, {"4000", std::string("10"), std::string("5")}, {"4000", std::string("")}}},
      {std::nullopt,
       "2024-03-15",
       "unbalanced",
       {{"4000", std::string("100.00")}, {"4000", std::string("50")}, {"1600", std::nullopt, std::string("140")}}},
      {std::string("  "),
       "2024-03-15",
       "unknown",
       {{" 9999 ", std::string("5")}, {"1600", std::string("-5"), std::string("5")}}},
  };
  auto outcome = import_entries(storage(), "acme", entries, false, {});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->status, ImportOutcome::Status::ValidationError);
  std::vector<ImportError> expected = {
      {0, std::nullopt, "invalid date '2024-13-01': input is out of range"},
      {1, std::nullopt, "entry has no lines"},
      {2, 0, "account_id required"},
      {2, 1, "exactly one of debit/credit must be positive"},
      {2, 2, "invalid debit '': Invalid decimal: empty"},
      {3, std::nullopt, "entry does not balance: debit 150.00 ≠ credit 140"},
      {4, 0, "account '9999' does not exist"},
  };
  EXPECT_EQ(outcome->errors, expected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(BookingChangesTest, ImportStoresCleanEntriesAndReportsRefusedOnes) {
  close_period(2024, 4);
  auto entry = [](std::string date) {
    return ImportEntry{
        std::nullopt, std::move(date), "e", {{" 4000", std::string("10")}, {"1600", std::nullopt, std::string("10")}}};
  };
  std::vector<ImportEntry> entries = {entry("2024-03-15"), entry("2024-04-15"), entry("2024-05-15")};
  auto outcome = import_entries(storage(), "acme", entries, false, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, ImportOutcome::Status::PartialSuccess);
  EXPECT_EQ(outcome->ids.size(), 2u);
  ASSERT_EQ(outcome->errors.size(), 1u);
  EXPECT_EQ(outcome->errors[0].entry_index, 1u);
  EXPECT_EQ(outcome->errors[0].message, DomainError::period_closed(2024, 4).message());
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE journal_id = 'MEMO'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE account_id = '4000' AND description = 'e'"), 2);
}

}  // namespace
}  // namespace mendavor::bookings
