// The open-items list, its pages with their count, its summary per relation and the open items
// of the match suggestions, from the open items the schema keeps, answer what the same answer
// from the lines, for every filter, on books with each kind of line they must tell apart; and a
// line whose amount the kept items do not add sends them to the lines. The line side is their own
// line pass, taken by removing the row that says the kept items are complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bank/open_items.h"
#include "bank/suggestions.h"
#include "storage/pool.h"
#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::bank {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

class OpenItemsKeptTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  static std::string shown(const std::vector<OpenItemRow>& rows) {
    std::string out;
    for (const OpenItemRow& row : rows) {
      out += fmt::format("{} {} {} {} {}..{} {}/{}/{}; ", row.account_id, row.relation_id.value_or("-"),
                         row.relation_name.value_or("-"), row.invoice_ref, row.first_date.value_or("-"),
                         row.last_date.value_or("-"), two_decimals_toward_zero(row.total_debit),
                         two_decimals_toward_zero(row.total_credit), two_decimals_toward_zero(row.open_amount));
    }
    return out;
  }
  std::string listed(const OpenItemsFilter& filter) {
    auto rows = list_open_items(pool(), "acme", filter);
    EXPECT_TRUE(rows) << rows.error().message();
    return shown(rows.value_or(std::vector<OpenItemRow>{}));
  }
  // Every page of one to three items with its count, and a page past the end.
  std::string paged(const OpenItemsFilter& filter) {
    std::string out;
    for (std::size_t size : {1, 2, 3}) {
      for (std::size_t offset = 0;; offset += size) {
        auto page = list_open_items_page(pool(), "acme", filter, offset, size);
        if (!page) {
          ADD_FAILURE() << page.error().message();
          return out;
        }
        out += fmt::format("{} from {} by {}: {}\n", page->count, offset, size, shown(page->rows));
        if (offset >= page->count) break;
      }
    }
    return out;
  }
  std::string summed(const OpenItemsFilter& filter) {
    auto rows = summarize_open_items(pool(), "acme", filter);
    EXPECT_TRUE(rows) << rows.error().message();
    std::string out;
    for (const OpenItemsSummaryRow& row : rows.value_or(std::vector<OpenItemsSummaryRow>{})) {
      out +=
          fmt::format("{} {} {} {:.2f}; ", row.relation_id, row.relation_name.value_or("-"), row.count, row.total_open);
    }
    return out;
  }
  // The suggestions' open items, sorted (they come in no fixed order).
  std::string matched() {
    auto items = load_match_open_items(pool(), "acme");
    EXPECT_TRUE(items) << items.error().message();
    std::vector<std::string> shown;
    for (const OpenItem& item : items.value_or(std::vector<OpenItem>{})) {
      shown.push_back(
          fmt::format("{} {} {}", item.relation_id, item.invoice_ref, two_decimals_toward_zero(item.amount)));
    }
    std::sort(shown.begin(), shown.end());
    return fmt::format("{}", fmt::join(shown, "; "));
  }
  // The list, its pages and its summary for each filter, and the suggestions' open items, from the
  // kept items and then from the lines. The amounts of more than two places and near a cent's
  // edge catch a bound taken a cent off.
  void expect_kept_as_lines() {
    const std::vector<OpenItemsFilter> filters = {
        {},
        {.creditor = true},
        {.relation_id = "R1"},
        {.amount = *Decimal::parse("-100")},
        {.amount = *Decimal::parse("99.98")},
        {.amount = *Decimal::parse("90.011")},
        {.amount = *Decimal::parse("25.01")},
        {.min_open = Decimal{}},
        {.min_open = *Decimal::parse("60")},
        {.min_open = *Decimal::parse("-12.341")},
        {.creditor = true, .relation_id = "R2", .min_open = *Decimal::parse("300")},
        {.relation_id = "R1", .amount = *Decimal::parse("60")},
        {.relation_id = "R1", .min_open = *Decimal::parse("12.35")},
        {.relation_id = "R2", .min_open = Decimal{}},
        {.amount = *Decimal::parse("0.01"), .min_open = Decimal{}},
    };
    auto answers = [&](const OpenItemsFilter& filter) {
      return listed(filter) + "\n" + paged(filter) + "\n" + summed(filter);
    };
    std::vector<std::string> kept;
    for (const OpenItemsFilter& filter : filters) kept.push_back(answers(filter));
    const std::string kept_matched = matched();
    ASSERT_TRUE(pool().execute("DELETE FROM open_item_totals_complete"));
    for (std::size_t i = 0; i < filters.size(); ++i) EXPECT_EQ(kept[i], answers(filters[i])) << i;
    EXPECT_EQ(kept_matched, matched());
    ASSERT_TRUE(pool().execute("INSERT INTO open_item_totals_complete (id, added_up_at) VALUES (1, 'now')"));
  }
};

TEST_F(OpenItemsKeptTest, TheKeptItemsListWhatTheLinesList) {
  Books books(pool(), "acme");
  books.account("1300").account("1310").account("1600").account("8000", "ProfitLoss");
  books.relation("R1", "Jansen").relation("R2", "Pietersen");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'OPN', 'Opening', "
      "'Opening')"));
  auto on = [](std::string day, int period = 1) { return BookingOptions{.period = period, .date = std::move(day)}; };
  books.book(2024, {{"1300", "100.00", "Debit", "R1", std::nullopt, "A"}, {"8000", "100.00", "Credit"}},
             on("2024-01-10"));
  books.book(2024, {{"1300", "40", "Credit", "R1", std::nullopt, "A"}}, on("2024-02-10"));
  books.book(2024, {{"1300", "99.99", "Debit", "R2", std::nullopt, "A"}}, on("2024-02-10"));
  books.book(2024, {{"1310", "12.34", "Debit", "R1", std::nullopt, "A"}}, on("2024-02-10"));
  books.book(2024, {{"1300", "50.00", "Debit", "R1", std::nullopt, "B"}}, on("2024-01-05"));
  books.book(2024, {{"1300", "75", "Credit", "R1", std::nullopt, "B"}}, on("2024-01-20"));
  books.book(2024, {{"1300", "100.01", "Debit", std::nullopt, "90", "Z"}}, on("2024-02-11"));
  books.book(2024,
             {{"1300", "20", "Debit", "R2", std::nullopt, "C"}, {"1300", "20", "Credit", "R2", std::nullopt, "C"}},
             on("2024-03-01"));
  books.book(2024, {{"1300", "5.00", "Debit", "R2", std::nullopt, ""}}, on("2024-03-01"));
  books.book(2024, {{"1300", "5.00", "Debit", "R2", std::nullopt, "P0"}}, on("2024-01-01", 0));
  books.book(2024, {{"1300", "5.00", "Debit", "R2", std::nullopt, "OP"}}, {.journal = "OPN", .date = "2024-01-01"});
  books.book(2024, {{"1399", "5.00", "Debit", "R2", std::nullopt, "NA"}}, on("2024-03-01"));
  books.book(2025, {{"1600", "300.00", "Credit", "R2", std::nullopt, "K1"}}, on("2025-02-01"));
  Books(pool(), "beta").account("1300").book(2024, {{"1300", "1.00", "Debit", "R1", std::nullopt, "X"}});
  expect_kept_as_lines();
  EXPECT_EQ(listed({}),
            "1300 - - Z 2024-02-11..2024-02-11 90.00/0.00/90.00; 1300 R1 Jansen A 2024-01-10..2024-02-10 "
            "100.00/40.00/60.00; 1300 R2 Pietersen A 2024-02-10..2024-02-10 99.99/0.00/99.99; 1310 R1 Jansen A "
            "2024-02-10..2024-02-10 12.34/0.00/12.34; 1300 R1 Jansen B 2024-01-05..2024-01-20 50.00/75.00/-25.00; ");

  EXPECT_EQ(summed({}), "R2 Pietersen 1 99.99; R1 Jansen 3 47.34; ");

  // Invoices in a foreign currency (base amounts), one partly paid, and a credit note of each side.
  books.book(2024, {{"1300", "200.00", "Debit", "R2", "180.00", "FX"}}, on("2024-03-10"));
  books.book(2024, {{"1300", "100", "Credit", "R2", "95.5", "FX"}}, on("2024-03-12"));
  books.book(2024, {{"1300", "30.00", "Credit", "R1", "27.01", "CN1"}}, on("2024-03-14"));
  books.book(2024, {{"1600", "45.00", "Debit", "R2", std::nullopt, "CN2"}}, on("2024-03-14"));
  expect_kept_as_lines();
  EXPECT_EQ(matched(),
            "R1 A 12.34; R1 A 60.00; R1 B 25.00; R1 CN1 27.01; R2 A 99.99; R2 CN2 45.00; R2 FX 84.50; R2 K1 300.00");

  // A line leaves, an opening journal becomes a day-to-day one: the kept items follow.
  ASSERT_TRUE(
      pool().execute_batch("DELETE FROM transaction_lines WHERE company_id = 'acme' AND transaction_id = 6;"
                           "UPDATE journals SET journal_type = 'Memorial' WHERE company_id = 'acme' AND id = 'OPN';"));
  expect_kept_as_lines();
  // An amount of three places is read from the lines as it always was.
  books.book(2024, {{"1300", "1.005", "Debit", "R1", std::nullopt, "D"}}, on("2024-04-01"));
  expect_kept_as_lines();
  EXPECT_TRUE(listed({}).starts_with("1300 R1 Jansen D 2024-04-01..2024-04-01 1.00/0.00/1.00; "));
}

}  // namespace
}  // namespace mendavor::bank
