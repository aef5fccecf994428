// VAT codes, ledger accounts with their balance, and fiscal periods.
#include <gtest/gtest.h>

#include "ledger/booking_service.h"
#include "relations/relation_store.h"
#include "storage/settings.h"
#include "storage/store_fixture.h"

namespace mendavor::ledger {
using storage::StoreTest;
namespace {

using MasterData = StoreTest;

TEST_F(MasterData, VatCodesKeepTheirRateScale) {
  VatCode high{"acme", "H", "Hoog", dec("21.00"), "1500", std::nullopt};
  ASSERT_TRUE(storage().insert_vat_code(high));
  EXPECT_EQ(storage().insert_vat_code(high).error().kind(), DomainError::Kind::Conflict);  // the key refuses it
  auto stored = **storage().get_vat_code("acme", "H");
  EXPECT_EQ(stored, high);
  EXPECT_EQ(stored.rate.to_string(), "21.00");
  high.rate = dec("9");
  EXPECT_EQ(storage().update_vat_code(high), true);
  EXPECT_EQ((*storage().list_vat_codes("acme"))[0].rate.to_string(), "9");
  EXPECT_EQ(storage().update_vat_code(VatCode{"acme", "nope", "Geen", dec("0")}), false);  // nothing matched
  EXPECT_TRUE(storage().delete_vat_code("acme", "nope"));
  EXPECT_TRUE(storage().list_vat_codes("other")->empty());
}

TEST_F(MasterData, BalanceCountsPostedLinesOfTheYearUpToThePeriod) {
  add_accounts("acme");
  auto post = [&](std::string_view amount, std::string_view date, std::uint8_t period, std::int32_t year = 2024) {
    auto b = booking("acme", amount, date, period);
    b.fiscal_year = year;
    return *create_transaction(storage(), b);
  };
  post("100.00", "2024-01-05", 1);
  post("50.5", "2024-03-05", 3);
  auto unposted = post("1000", "2024-02-05", 2);
  ASSERT_TRUE(
      pool().execute("UPDATE transactions SET is_posted = 0 WHERE company_id = 'acme' AND id = ?1", {unposted}));
  post("7", "2023-02-05", 2, 2023);
  auto based = post("10", "2024-02-05", 2);
  ASSERT_TRUE(pool().execute(
      "UPDATE transaction_lines SET base_amount = '12.34' WHERE company_id = 'acme' AND transaction_id = ?1", {based}));
  auto junk = post("3", "2024-02-06", 2);
  ASSERT_TRUE(pool().execute(
      "UPDATE transaction_lines SET base_amount = '' WHERE company_id = 'acme' AND transaction_id = ?1", {junk}));

  auto year = *storage().get_balance("acme", "1000", 2024, std::nullopt);
  EXPECT_EQ(year.debit.to_string(), "162.84");
  EXPECT_EQ(year.credit.to_string(), "0");
  EXPECT_EQ(year.balance.to_string(), "162.84");
  EXPECT_EQ(year.description, "Account 1000");
  auto to_february = *storage().get_balance("acme", "8000", 2024, 2);
  EXPECT_EQ(to_february.credit.to_string(), "112.34");
  EXPECT_EQ(to_february.balance.to_string(), "-112.34");
  EXPECT_EQ(storage().get_balance("acme", "9999", 2024, std::nullopt).error(),
            DomainError::not_found("LedgerAccount", "9999"));
  auto empty_year = *storage().get_balance("acme", "1000", 2030, std::nullopt);
  EXPECT_TRUE(empty_year.balance.is_zero());
}

TEST_F(MasterData, LedgerSearchWhitelistsSortsAndBindsTheSearch) {
  for (auto [id, description] : {std::pair{"1000", "Kas"}, std::pair{"1100", "Bank"}, std::pair{"4000", "Huur 100%"}}) {
    ASSERT_TRUE(storage().insert_ledger_account({"acme", id, description, AccountType::Balance, "cat", {}}));
  }
  auto ids = [](const PaginatedResult<LedgerAccount>& page) {
    std::vector<std::string> out;
    for (const auto& a : page.items) out.push_back(a.id);
    return out;
  };
  LedgerAccountFilter none;
  EXPECT_EQ(ids(*storage().search_ledger_accounts("acme", {1, 10, "description", {}}, none)),
            (std::vector<std::string>{"1100", "4000", "1000"}));
  EXPECT_EQ(ids(*storage().search_ledger_accounts("acme", {1, 10, "Description", "DESC"}, none)),
            (std::vector<std::string>{"1000", "1100", "4000"}));
  EXPECT_EQ(ids(*storage().search_ledger_accounts("acme", {1, 10, "id; DROP TABLE ledger_accounts", "desc"}, none)),
            (std::vector<std::string>{"4000", "1100", "1000"}));

  LedgerAccountFilter wildcard;
  wildcard.search = "1%0";
  EXPECT_EQ(storage().search_ledger_accounts("acme", {1, 10, {}, {}}, wildcard)->total, 3u);
  LedgerAccountFilter kas;
  kas.search = "KAS";
  EXPECT_EQ(ids(*storage().search_ledger_accounts("acme", {1, 10, {}, {}}, kas)), (std::vector<std::string>{"1000"}));
  auto paged = *storage().search_ledger_accounts("acme", {2, 2, {}, {}}, none);
  EXPECT_EQ(ids(paged), (std::vector<std::string>{"4000"}));
  EXPECT_EQ(paged.total, 3u);
}

TEST_F(MasterData, AccountsAndRelationsInUseCannotBeDeleted) {
  add_accounts("acme");
  Relation relation;
  relation.company_id = "acme";
  relation.id = "R1";
  relation.name = "Leverancier";
  relation.bank_accounts = {{"NL91ABNA0417164300", "ABNA"}};
  ASSERT_TRUE(relations::insert_relation(pool(), relation));
  auto b = booking("acme");
  b.lines[0].relation_id = "R1";
  b.lines[1].relation_id = "R1";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(create_transaction(storage(), b));

  EXPECT_EQ(storage().delete_ledger_account("acme", "1000").error().message(),
            "Validation error: Cannot delete account '1000': 3 transaction lines reference it");
  EXPECT_TRUE(*storage().ledger_account_exists("acme", "1000"));
  EXPECT_EQ(relations::delete_relation(pool(), "acme", "R1").error().message(),
            "Validation error: Cannot delete relation 'R1': 6 transaction lines reference it");
  EXPECT_EQ((*relations::get_relation(pool(), "acme", "R1"))->bank_accounts.size(), 1u);

  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'acme'"));
  ASSERT_TRUE(relations::delete_relation(pool(), "acme", "R1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_bank_accounts"), 0);  // cascaded
}

// The check before a delete counts what the delete counts, for the company asked about only.
TEST_F(MasterData, TheInUseCheckOfAnAccountIsTheDeletesOwn) {
  add_accounts("acme");
  add_accounts("other");
  ASSERT_TRUE(create_transaction(storage(), booking("acme")));
  EXPECT_EQ(storage().check_ledger_account_unused("acme", "1000").error().message(),
            "Validation error: Cannot delete account '1000': 1 transaction lines reference it");
  EXPECT_TRUE(storage().check_ledger_account_unused("other", "1000"));
  EXPECT_TRUE(storage().check_ledger_account_unused("acme", "9999"));
}

TEST_F(MasterData, FiscalPeriodsFollowTheStartMonth) {
  ASSERT_TRUE(ensure_fiscal_periods(pool(), "acme", 2024));
  auto periods = *storage().list_fiscal_periods("acme", 2024);
  ASSERT_EQ(periods.size(), 12u);
  EXPECT_EQ(periods[1].description, "Periode 2");
  EXPECT_EQ(format_date(periods[1].end_date), "2024-02-29");
  EXPECT_EQ(format_date(periods[11].end_date), "2024-12-31");

  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('other', "
                     "'fiscal_year_start_month', '+7')"));
  ASSERT_TRUE(ensure_fiscal_periods(pool(), "other", 2024));
  auto other = *storage().list_fiscal_periods("other", 2024);
  ASSERT_EQ(other.size(), 12u);
  auto first = other.front();
  auto last = other.back();
  EXPECT_EQ(format_date(first.start_date), "2024-07-01");
  EXPECT_EQ(format_date(last.start_date), "2025-06-01");
  EXPECT_EQ(format_date(last.end_date), "2025-06-30");

  // A second run changes nothing and leaves a closed period closed.
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 5));
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 5));
  ASSERT_TRUE(ensure_fiscal_periods(pool(), "acme", 2024));
  EXPECT_EQ(storage().list_fiscal_periods("acme", 2024)->at(4).status, PeriodStatus::Closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'acme'"), 12);
}

TEST_F(MasterData, StartMonthSettingIsClampedOrIgnored) {
  struct Case {
    std::string_view value;
    std::string_view first_start;
  };
  const Case cases[] = {{"0", "2024-01-01"},         {"13", "2024-12-01"}, {"-3", "2024-01-01"},
                        {"word", "2024-01-01"},      {"", "2024-01-01"},   {"4294967295", "2024-12-01"},
                        {"4294967296", "2024-01-01"}};
  int year = 2024;
  for (const auto& c : cases) {
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('acme', "
                       "'fiscal_year_start_month', ?1)",
                       {c.value}));
    ASSERT_TRUE(pool().execute("DELETE FROM fiscal_periods"));
    ASSERT_TRUE(ensure_fiscal_periods(pool(), "acme", year));
    EXPECT_EQ(format_date(storage().list_fiscal_periods("acme", year)->at(0).start_date), c.first_start) << c.value;
  }
}

}  // namespace
}  // namespace mendavor::ledger
