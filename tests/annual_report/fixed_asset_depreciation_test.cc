// The depreciation rule (texts and scales of every amount included), its agreement with a plain
// year-by-year walk, the reading of stored assets, the schedule and the year's booking.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "annual_report/fixed_asset_depreciation.h"

namespace mendavor::annual_report {
namespace {

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}
Date day(std::string_view text) {
  return parse_date(text).value();
}

struct Asset {
  std::string_view price;
  std::string_view residual;
  std::string_view purchased;
  std::string_view disposed;  // "" for none
  std::string_view method = "linear";
  std::int64_t years = 5;
};

std::optional<Date> disposal_of(const Asset& a) {
  return a.disposed.empty() ? std::nullopt : std::optional(day(a.disposed));
}

Result<YearDepreciation> depreciate(const Asset& a, std::int32_t year) {
  return compute_linear_depreciation(dec(a.price), dec(a.residual), day(a.purchased), disposal_of(a), a.method, a.years,
                                     year);
}

// "this accumulated book months fully", every amount as its text.
std::string shown(const YearDepreciation& d) {
  return fmt::format("{} {} {} {} {}", d.depreciation_this_year.to_string(), d.accumulated_depreciation.to_string(),
                     d.book_value_end_of_year.to_string(), d.months_in_year, d.fully_depreciated);
}

// The rule as written, one year after the other, with no shortcut.
YearDepreciation walked(const Asset& a, std::int32_t year) {
  const Decimal price = dec(a.price);
  const Date bought = day(a.purchased);
  const std::optional<Date> gone = disposal_of(a);
  const int first = static_cast<int>(bought.year());
  if (a.method != "linear" || a.years < 1 || year < first) return {.book_value_end_of_year = price};
  const Decimal base = price - dec(a.residual);
  if (!base.is_positive()) return {.book_value_end_of_year = price, .fully_depreciated = true};
  const Decimal monthly = ((base / Decimal(a.years)).round_dp(2) / Decimal(12)).round_dp(4);
  const int last = gone && static_cast<int>(gone->year()) < year ? static_cast<int>(gone->year()) : year;
  YearDepreciation d;
  Decimal accumulated;
  for (int y = first; y <= last; ++y) {
    unsigned start = y == first ? static_cast<unsigned>(bought.month()) : 1;
    unsigned end = gone && y == static_cast<int>(gone->year()) ? static_cast<unsigned>(gone->month()) : 12;
    if (end < start) continue;
    Decimal amount = (monthly * Decimal(end - start + 1)).round_dp(2);
    Decimal remaining = base - accumulated;
    Decimal charge = amount > remaining ? remaining : amount;
    accumulated += charge;
    if (y == year) {
      d.depreciation_this_year = charge;
      d.months_in_year = end - start + 1;
    }
  }
  d.accumulated_depreciation = accumulated;
  d.book_value_end_of_year = price - accumulated;
  d.fully_depreciated = accumulated >= base;
  return d;
}

TEST(LinearDepreciationTest, GivesTheAmountsWithTheirScalesYearByYear) {
  const Asset camera{"12000.00", "0.00", "2023-04-15", ""};
  const Asset thirds{"1000.00", "0", "2024-04-01", "", "linear", 3};
  const Asset whole_thirds{"1000", "0", "2024-01-10", "", "linear", 3};
  const Asset half_even{"120.06", "0", "2024-12-05", "", "linear", 1};
  const Asset disposed{"6000", "0", "2022-07-01", "2024-03-31"};
  const struct {
    Asset asset;
    std::int32_t year;
    std::string_view expected;
  } cases[] = {
      {camera, 2022, "0 0 12000.00 0 false"},
      {camera, 2023, "1800.00 1800.00 10200.00 9 false"},
      {camera, 2027, "2400.00 11400.00 600.00 12 false"},
      {camera, 2028, "600.00 12000.00 0.00 12 true"},
      {camera, 2029, "0.00 12000.00 0.00 12 true"},
      {camera, 2147483647, "0.00 12000.00 0.00 12 true"},
      {thirds, 2024, "250.00 250.00 750.00 9 false"},
      {thirds, 2027, "83.34 1000.00 0.00 12 true"},
      {whole_thirds, 2024, "333.33 333.33 666.67 12 false"},
      {whole_thirds, 2026, "333.33 999.99 0.01 12 false"},
      {whole_thirds, 2027, "0.01 1000.00 0.00 12 true"},
      // 10.005 to two decimals is 10.00: half to even.
      {half_even, 2024, "10.00 10.00 110.06 1 false"},
      {half_even, 2025, "110.06 120.06 0.00 12 true"},
      // Whole numbers stay whole; after the disposal year nothing moves.
      {disposed, 2022, "600 600 5400 6 false"},
      {disposed, 2023, "1200 1800 4200 12 false"},
      {disposed, 2024, "300 2100 3900 3 false"},
      {disposed, 2025, "0 2100 3900 0 false"},
      {disposed, 2147483647, "0 2100 3900 0 false"},
      // Disposed in the purchase year before the purchase month, or before the purchase year.
      {{"1000", "0", "2024-06-15", "2024-03-01"}, 2024, "0 0 1000 0 false"},
      {{"1000", "0", "2024-06-15", "2024-03-01"}, 2026, "0 0 1000 0 false"},
      {{"1000", "0", "2024-06-15", "2023-05-01"}, 2024, "0 0 1000 0 false"},
      // Not depreciated at all: another method, a method with a capital, no years.
      {{"12000.00", "0.00", "2023-04-15", "", "none"}, 2025, "0 0 12000.00 0 false"},
      {{"12000.00", "0.00", "2023-04-15", "", "Linear"}, 2025, "0 0 12000.00 0 false"},
      {{"12000.00", "0.00", "2023-04-15", "", "linear", 0}, 2025, "0 0 12000.00 0 false"},
      // A base that rounds to nothing a year charges nothing, ever.
      {{"0.01", "0", "2024-01-01", ""}, 2030, "0.00 0.00 0.01 12 false"},
      {{"0.01", "0", "2024-01-01", ""}, 2147483647, "0.00 0.00 0.01 12 false"},
      // A residual at or above the price: nothing to depreciate, and so fully depreciated.
      {{"500", "600", "2024-01-01", ""}, 2024, "0 0 500 0 true"},
      {{"500", "500.00", "2024-01-01", ""}, 2030, "0 0 500 0 true"},
      // A life of a billion years, asked for its last years and far beyond.
      {{"1000000000.00", "0", "2000-01-01", "", "linear", 1000000000}, 1000001998, "1.00 999999999.00 1.00 12 false"},
      {{"1000000000.00", "0", "2000-01-01", "", "linear", 1000000000}, 1000001999, "1.00 1000000000.00 0.00 12 true"},
      {{"1000000000.00", "0", "2000-01-01", "", "linear", 1000000000}, 2147483647, "0.00 1000000000.00 0.00 12 true"},
      {{"1000000000.00", "0", "2000-01-01", "3000-06-30", "linear", 1000000000},
       2147483647,
       "0 1000.50 999998999.50 0 false"},
  };
  for (const auto& c : cases) {
    auto d = depreciate(c.asset, c.year);
    ASSERT_TRUE(d) << c.asset.price << " " << c.year;
    EXPECT_EQ(shown(*d), c.expected) << c.asset.price << " bought " << c.asset.purchased << ", year " << c.year;
  }
}

// The shortcut over runs of equal years gives what the plain walk gives, scales included.
TEST(LinearDepreciationTest, AgreesWithTheYearByYearWalkInEveryYear) {
  const Asset assets[] = {
      {"12000.00", "0.00", "2023-04-15", ""},
      {"12000", "0", "2023-01-01", ""},
      {"1000", "0", "2024-01-10", "", "linear", 3},
      {"1000.5", "0.25", "2020-02-29", "", "linear", 7},
      {"999.999", "0", "2021-11-30", "", "linear", 4},
      {"0.07", "0", "2021-03-01", "", "linear", 1},
      {"0.01", "0", "2024-01-01", ""},
      {"750", "100.10", "2019-08-08", "2031-05-31", "linear", 40},
      {"750", "100.10", "2019-08-08", "2025-12-31", "linear", 3},
      {"5000.0000", "0", "2018-12-01", "", "linear", 13},
      {"33", "0", "2020-01-01", "", "linear", 29},
      {"-100", "0", "2020-01-01", ""},
  };
  for (const Asset& asset : assets) {
    const int first = static_cast<int>(day(asset.purchased).year());
    for (int year = first - 1; year <= first + 60; ++year) {
      auto d = depreciate(asset, year);
      ASSERT_TRUE(d);
      EXPECT_EQ(shown(*d), shown(walked(asset, year)))
          << asset.price << " bought " << asset.purchased << ", year " << year;
    }
  }
}

TEST(LinearDepreciationTest, AnAmountBeyondTheDecimalRangeIsAnErrorNotAWrongFigure) {
  auto d = compute_linear_depreciation(dec("79228162514264337593543950335"), dec("-79228162514264337593543950335"),
                                       day("2024-01-01"), std::nullopt, "linear", 5, 2024);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind(), DomainError::Kind::Internal);
}

FixedAsset stored(std::string id, std::string purchased, std::string price, std::optional<std::string> disposed = {}) {
  std::string description = "Asset " + id;
  return {.id = std::move(id),
          .company_id = "default",
          .description = std::move(description),
          .purchase_date = std::move(purchased),
          .purchase_price = std::move(price),
          .disposed_date = std::move(disposed)};
}

TEST(DepreciationInputsTest, ReadsStoredTextsAndRefusesOnlyUnreadableDates) {
  FixedAsset asset = stored("a", "2024-03-07", "12,50", "");
  asset.residual_value = "-1.50";
  auto inputs = depreciation_inputs(asset);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->purchase_price.to_string(), "0");  // unreadable amounts count as zero
  EXPECT_EQ(inputs->residual_value.to_string(), "-1.50");
  EXPECT_EQ(inputs->purchase_date, day("2024-03-07"));
  EXPECT_FALSE(inputs->disposal_date);  // an empty disposal date is none

  for (auto [purchased, disposed, message] : {std::tuple{"2024-13-01", "", "Invalid date: 2024-13-01"},
                                              std::tuple{"2024-01-01", "31-12-2024", "Invalid date: 31-12-2024"},
                                              std::tuple{"2023-02-29", "", "Invalid date: 2023-02-29"}}) {
    auto refused = depreciation_inputs(stored("b", purchased, "1", std::string(disposed)));
    ASSERT_FALSE(refused) << purchased;
    EXPECT_EQ(refused.error().kind(), DomainError::Kind::Validation);
    EXPECT_EQ(refused.error().text(), message);
  }
}

TEST(DepreciationScheduleTest, TotalsEveryAssetFromAZeroWithoutDecimals) {
  auto empty = build_depreciation_schedule({}, 2024);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->lines.empty());
  EXPECT_EQ(empty->total_depreciation.to_string() + " " + empty->total_accumulated.to_string() + " " +
                empty->total_book_value.to_string(),
            "0 0 0");

  std::vector<FixedAsset> assets = {stored("a", "2023-04-15", "12000.00"), stored("b", "2024-01-01", "600"),
                                    stored("c", "2024-01-01", "100")};
  assets[2].depreciation_method = "none";
  auto schedule = build_depreciation_schedule(assets, 2024);
  ASSERT_TRUE(schedule);
  ASSERT_EQ(schedule->lines.size(), 3u);
  EXPECT_EQ(schedule->lines[1].asset, &assets[1]);
  EXPECT_EQ(shown(schedule->lines[1].depreciation), "120 120 480 12 false");
  EXPECT_EQ(schedule->total_depreciation.to_string(), "2520.00");  // 2400.00 + 120 + 0
  EXPECT_EQ(schedule->total_accumulated.to_string(), "4320.00");
  EXPECT_EQ(schedule->total_book_value.to_string(), "8380.00");

  assets.push_back(stored("d", "2024-1-32", "1"));
  auto refused = build_depreciation_schedule(assets, 2024);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Invalid date: 2024-1-32");
}

TEST(YearDepreciationBookingTest, TwoLinesPerChargedAssetWithItsOwnAccountsOrTheDefaults) {
  std::vector<FixedAsset> assets = {stored("a1", "2023-04-15", "12000.00"), stored("a2", "2024-01-01", "600"),
                                    stored("a3", "2024-01-01", "100"), stored("a4", "2025-01-01", "100")};
  assets[0].expense_account_id = "4810";
  assets[1].accumulated_depreciation_account_id = "";  // a value, used as it is
  assets[2].depreciation_method = "none";
  const DepreciationAccounts accounts{"MEMO", "44400", "00400"};
  auto made = build_year_depreciation_booking("default", assets, 2024, accounts, day("2024-12-31"), 12);
  ASSERT_TRUE(made);
  const Transaction& booking = made->booking;
  EXPECT_EQ(booking.description, "Afschrijving 2024");
  EXPECT_EQ(booking.journal_id, "MEMO");
  EXPECT_EQ(booking.date, day("2024-12-31"));
  EXPECT_EQ(booking.period_number, 12);
  EXPECT_EQ(booking.fiscal_year, 2024);
  std::vector<std::string> lines;
  for (const auto& line : booking.lines) {
    lines.push_back(fmt::format("{} {} {} {} {} {}", line.line_nr, to_string(line.debit_credit), line.account_id,
                                line.amount.to_string(), line.description, format_date(line.effective_date)));
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "1 Debit 4810 2400.00 Asset a1 (a1) 2024-12-31", "2 Credit 00400 2400.00 Asset a1 (a1) 2024-12-31",
                "3 Debit 44400 120 Asset a2 (a2) 2024-12-31", "4 Credit  120 Asset a2 (a2) 2024-12-31"}));
  EXPECT_EQ(made->total.to_string(), "2520.00");
  EXPECT_EQ(made->asset_count, 2);

  auto nothing = build_year_depreciation_booking("default", assets, 2022, accounts, day("2022-12-31"), 12);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->booking.lines.empty());
  EXPECT_EQ(nothing->total.to_string(), "0");

  // A year without 31 December is refused before any asset is read.
  assets.push_back(stored("bad", "2024-02-30", "1"));
  auto far = build_year_depreciation_booking("default", assets, 300000, accounts, day("2024-12-31"), 12);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().text(), "error.invalid_date|year=300000&month=12&day=31");
  auto unreadable = build_year_depreciation_booking("default", assets, 2024, accounts, day("2024-12-31"), 12);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text(), "Invalid date: 2024-02-30");
}

}  // namespace
}  // namespace mendavor::annual_report
