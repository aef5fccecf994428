// The anomaly detection on lines built in memory: the usual range of an account, unusual account
// and VAT combinations, duplicate invoices and possible double bookings, each at its edges.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bookings/anomaly_detection.h"

namespace mendavor::bookings {
namespace {

using LC = LineClass;

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

Date day(int d) {
  return from_epoch_days(to_epoch_days(Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}}) + d);
}

AnomalyLine line(std::int64_t tx, std::string account, std::string_view amount, LC kind = LC::ProfitLossAccountLine,
                 std::optional<std::string> relation = std::nullopt, std::optional<std::string> ref = std::nullopt,
                 int date = 0) {
  return {std::move(account), std::move(relation), std::move(ref), tx, dec(amount), day(date), kind};
}

// Each anomaly as one line of text, in the order reported.
std::vector<std::string> shown(const std::vector<AnomalyLine>& lines, const CandidateSet& candidates) {
  auto found = detect_anomalies(lines, candidates);
  EXPECT_TRUE(found) << found.error().message();
  std::vector<std::string> out;
  if (!found) return out;
  for (const Anomaly& a : *found) {
    std::visit(
        [&](const auto& d) {
          using D = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<D, Anomaly::AmountOutlier>) {
            out.push_back(fmt::format("{} outlier {} {} [{}, {}]", a.transaction_id, d.account_id, d.amount,
                                      d.typical_low, d.typical_high));
          } else if constexpr (std::is_same_v<D, Anomaly::AccountVatCombo>) {
            out.push_back(fmt::format("{} combo {} [{}] usual [{}]", a.transaction_id, d.account_id,
                                      fmt::join(d.vat_accounts, ","), fmt::join(d.usual_vat_accounts, ",")));
          } else if constexpr (std::is_same_v<D, Anomaly::DuplicateInvoice>) {
            out.push_back(fmt::format("{} invoice {} '{}' other {}", a.transaction_id, d.relation_id, d.invoice_ref,
                                      d.other_transaction_id));
          } else {
            out.push_back(fmt::format("{} duplicate {} {} other {} days {}", a.transaction_id, d.relation_id, d.amount,
                                      d.other_transaction_id, d.days_apart));
          }
        },
        a.detail);
  }
  return out;
}

using Lines = std::vector<AnomalyLine>;
using Shown = std::vector<std::string>;

// History on account 4000 in bookings 1..n (one line each), amounts as given.
Lines history(std::initializer_list<std::string_view> amounts) {
  Lines lines;
  std::int64_t tx = 1;
  for (std::string_view amount : amounts) lines.push_back(line(tx++, "4000", amount));
  return lines;
}

TEST(AnomalyDetection, TheUsualRangeOfAnAccountComesFromTwelveHistoryAmounts) {
  const Lines tens_and_twenties = history({"10", "10", "10", "10", "10", "10", "20", "20", "20", "20", "20", "20"});
  struct Case {
    std::string name;
    Lines lines;
    Shown expected;
  } cases[] = {
      {"median 15, MAD 5: the range is 15 -+ 29.652; 45 lies above it",
       [&] {
         Lines l = tens_and_twenties;
         l.push_back(line(100, "4000", "45"));
         return l;
       }(),
       {"100 outlier 4000 45 [-14.6520, 44.6520]"}},
      {"a bound itself lies inside",
       [&] {
         Lines l = tens_and_twenties;
         l.push_back(line(100, "4000", "44.652"));
         l.push_back(line(101, "4000", "-14.652"));
         return l;
       }(),
       {}},
      {"eleven history amounts give no range",
       [&] {
         Lines l = history({"10", "10", "10", "10", "10", "10", "20", "20", "20", "20", "20"});
         l.push_back(line(100, "4000", "1000"));
         return l;
       }(),
       {}},
      {"more than half equal: the MAD is zero and nothing is an outlier",
       [&] {
         Lines l = history({"10", "10", "10", "10", "10", "10", "10", "20", "20", "20", "20", "20"});
         l.push_back(line(100, "4000", "1000"));
         return l;
       }(),
       {}},
      {"two outlying lines of one booking on one account: once, the first amount; another account apart",
       [&] {
         Lines l = tens_and_twenties;
         for (auto& h : history({"1", "1", "1", "1", "1", "1", "3", "3", "3", "3", "3", "3"})) {
           h.account_id = "4100";
           h.transaction_id += 50;
           l.push_back(h);
         }
         l.push_back(line(100, "4000", "60"));
         l.push_back(line(100, "4000", "70"));
         l.push_back(line(100, "4100", "9"));
         l.push_back(line(100, "4000", "80"));
         return l;
       }(),
       {"100 outlier 4000 60 [-14.6520, 44.6520]", "100 outlier 4100 9 [-3.9304, 7.9304]"}},
      {"only profit-and-loss lines count, as history and as candidates",
       [&] {
         Lines l = tens_and_twenties;
         for (auto& h : l) h.line_class = LC::OtherLine;
         l.push_back(line(100, "4000", "45", LC::OtherLine));
         return l;
       }(),
       {}},
  };
  for (const Case& c : cases) {
    CandidateSet candidates{100, 101};
    EXPECT_EQ(shown(c.lines, candidates), c.expected) << c.name;
  }
  EXPECT_EQ(shown(tens_and_twenties, {}), Shown{}) << "no candidates, nothing reported";
}

TEST(AnomalyDetection, MediansAndVatSets) {
  const std::vector<Decimal> odd = {dec("1"), dec("2"), dec("9")};
  const std::vector<Decimal> even = {dec("1"), dec("2"), dec("3"), dec("10")};
  EXPECT_EQ(median_of_sorted(odd), dec("2"));
  EXPECT_EQ(median_of_sorted(even), dec("2.5"));
  EXPECT_EQ(median_of_sorted({}), dec("0"));
  EXPECT_EQ(sorted_vat_set({"1520", "1510", "1520", "15"}), (std::vector<std::string>{"15", "1510", "1520"}));
  EXPECT_EQ(normalised_invoice_ref("  F-2024/ÉÉN \t"), "f-2024/één");
  EXPECT_EQ(normalised_invoice_ref("\u00a0 \n"), std::nullopt);
}

// Bookings 1..n of history on account 8000 with the VAT account `vat` ("" for none).
Lines combo_history(int bookings, std::string_view vat) {
  Lines lines;
  for (int tx = 1; tx <= bookings; ++tx) {
    lines.push_back(line(tx, "8000", "100"));
    if (!vat.empty()) lines.push_back(line(tx, std::string(vat), "21", LC::VatLine));
    lines.push_back(line(tx, "1300", "121", LC::OtherLine));
  }
  return lines;
}

TEST(AnomalyDetection, AnAccountBookedWithVatAccountsNeverSeenWithItIsReportedOnceItHasEightBookings) {
  auto with = [](Lines l, Lines extra) {
    l.insert(l.end(), extra.begin(), extra.end());
    return l;
  };
  struct Case {
    std::string name;
    Lines lines;
    Shown expected;
  } cases[] = {
      {"seven history bookings are not enough", with(combo_history(7, "1510"), {line(100, "8000", "100")}), {}},
      {"from eight on, a booking without VAT on an account always booked with 1510",
       with(combo_history(8, "1510"), {line(100, "8000", "100")}),
       {"100 combo 8000 [] usual [1510]"}},
      {"the reverse: VAT on an account always booked without",
       with(combo_history(8, ""),
            {line(100, "8000", "100"), line(100, "1520", "21", LC::VatLine), line(100, "1510", "21", LC::VatLine)}),
       {"100 combo 8000 [1510,1520] usual []"}},
      {"a combination seen in history is usual",
       with(combo_history(8, "1510"), {line(100, "8000", "5"), line(100, "1510", "1", LC::VatLine)}),
       {}},
      {"the usual set is the most frequent one",
       with(with(combo_history(8, "1510"),
                 {line(20, "8000", "1"), line(20, "1520", "1", LC::VatLine), line(21, "8000", "1")}),
            {line(100, "8000", "5"), line(100, "1530", "1", LC::VatLine)}),
       {"100 combo 8000 [1530] usual [1510]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.lines, {100}), c.expected) << c.name;
}

TEST(AnomalyDetection, BookingsOfOneRelationWithTheSameInvoiceReferenceAreDuplicateInvoices) {
  auto ref_line = [](std::int64_t tx, std::string relation, std::string ref) {
    return line(tx, "4000", "10", LC::OtherLine, std::move(relation), std::move(ref));
  };
  struct Case {
    std::string name;
    Lines lines;
    CandidateSet candidates;
    Shown expected;
  } cases[] = {
      {"case and surrounding white space do not count",
       {ref_line(1, "R1", "F-12"), ref_line(2, "R1", "  f-12\t")},
       {2},
       {"2 invoice R1 'f-12' other 1"}},
      {"a reference of white space only is ignored", {ref_line(1, "R1", " "), ref_line(2, "R1", " ")}, {1, 2}, {}},
      {"the same reference of two relations is no duplicate",
       {ref_line(1, "R1", "F1"), ref_line(2, "R2", "F1")},
       {1, 2},
       {}},
      {"5 pairs with 7, 7 and 9 with 5",
       {ref_line(9, "R1", "F1"), ref_line(5, "R1", "F1"), ref_line(7, "R1", "F1"), ref_line(7, "R1", "F1")},
       {5, 7, 9},
       {"5 invoice R1 'f1' other 7", "7 invoice R1 'f1' other 5", "9 invoice R1 'f1' other 5"}},
      {"two history bookings report nothing", {ref_line(1, "R1", "F1"), ref_line(2, "R1", "F1")}, {3}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.lines, c.candidates), c.expected) << c.name;
}

TEST(AnomalyDetection, BookingsOfOneRelationWithTheSameTotalWithinTenDaysArePossibleDuplicates) {
  auto booked = [](std::int64_t tx, std::string_view amount, int date, std::optional<std::string> ref = std::nullopt) {
    return line(tx, "4000", amount, LC::ProfitLossAccountLine, std::string("R1"), std::move(ref), date);
  };
  struct Case {
    std::string name;
    Lines lines;
    Shown expected;
  } cases[] = {
      {"ten days apart: both, each pointing at the other",
       {booked(1, "100.0", 0), booked(2, "100.00", 10)},
       {"1 duplicate R1 100.0 other 2 days 10", "2 duplicate R1 100.00 other 1 days 10"}},
      {"eleven days apart: neither", {booked(1, "100", 0), booked(2, "100", 11)}, {}},
      {"both with a reference: neither", {booked(1, "100", 0, "A"), booked(2, "100", 1, "B")}, {}},
      {"one with a reference: both",
       {booked(1, "100", 0, "A"), booked(2, "100", 1)},
       {"1 duplicate R1 100 other 2 days 1", "2 duplicate R1 100 other 1 days 1"}},
      {"a total of lines that add up to zero never",
       {booked(1, "50", 0), booked(1, "-50", 0), booked(2, "50", 0), booked(2, "-50", 0)},
       {}},
      {"the lines of one booking and relation add up",
       {booked(1, "60", 3), booked(1, "40", 3), booked(2, "100", 0)},
       {"2 duplicate R1 100 other 1 days 3", "1 duplicate R1 100 other 2 days 3"}},
      {"a duplicate invoice is not also a possible duplicate",
       {booked(1, "100", 0, "F1"), booked(2, "100", 1, "f1"), booked(3, "100", 2)},
       {"1 invoice R1 'f1' other 2", "2 invoice R1 'f1' other 1", "3 duplicate R1 100 other 1 days 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.lines, {1, 2, 3}), c.expected) << c.name;
}

TEST(AnomalyDetection, AmountsBeyondTheDecimalRangeFailInsteadOfCrashing) {
  const std::string_view huge = "79228162514264337593543950335";
  Lines lines;
  for (int tx = 1; tx <= 12; ++tx) lines.push_back(line(tx, "4000", tx % 2 ? huge : "-1"));
  lines.push_back(line(100, "4000", "1", LC::ProfitLossAccountLine, "R1"));
  lines.push_back(line(101, "4000", huge, LC::ProfitLossAccountLine, "R1"));
  lines.push_back(line(101, "4000", huge, LC::ProfitLossAccountLine, "R1"));
  auto found = detect_anomalies(lines, {100, 101});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind(), DomainError::Kind::Internal);
}

}  // namespace
}  // namespace mendavor::bookings
