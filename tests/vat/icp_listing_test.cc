// The ICP listing's rules on tables of lines, without a database: which lines count, which warn,
// how amounts are cut and totalled, the order of the items, the account lists and the CSV file.
#include "vat/icp_listing.h"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "vat/icp_csv.h"

namespace mendavor::vat {
namespace {

// Feeds hand-made ledger lines to the listing and compares the outcome as text. sale builds a line
// with defaults for what a case does not care about, listing_of runs the lines for a fixed
// quarter, and the shown overloads turn items and warnings into single strings, so that one
// comparison covers all their fields. Amounts pass through icp_amount_text on the way, so expected
// values show the cut figures and not the exact ones held inside. The last tests call the amount,
// account-list and CSV functions directly.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

// The first list holds the goods accounts, the second the services accounts.
const IcpAccounts kAccounts{{"80003"}, {"80010"}};

// A credit line of `relation` on the goods account; the other columns as given.
IcpLine sale(std::optional<std::string> relation, std::optional<std::string> country, std::optional<std::string> vat,
             std::string amount = "100.00", std::string side = "Credit", std::string account = "80003",
             std::optional<std::string> name = "Klant") {
  // Filled by position in the member order of IcpLine, which differs from the parameter order
  // above: the account comes first and the name precedes the country.
  return {std::move(account), std::move(relation), std::move(side), std::move(amount),
          std::move(name),    std::move(country),  std::move(vat)};
}

std::string shown(const IcpItem& item) {
  return fmt::format("{} {} {} {} {} {}", item.country_code, item.vat_number, item.relation_name,
                     icp_amount_text(item.goods), icp_amount_text(item.services), icp_amount_text(item.total));
}

std::string shown(const IcpWarning& warning) {
  // Indexed by the numeric value of the issue, so the order must follow the enumerators of
  // IcpIssue; a new issue needs a name here.
  constexpr std::string_view kNames[] = {"no_relation", "missing_country", "missing_vat_number", "vat_prefix_mismatch"};
  std::string text = fmt::format("{} {}", kNames[static_cast<int>(warning.issue)], warning.subject);
  // Only a prefix mismatch shows the expected prefix and the number found, as in
  // "vat_prefix_mismatch R1 EL GR123".
  if (warning.issue == IcpIssue::VatPrefixMismatch) text += fmt::format(" {} {}", warning.expected, warning.got);
  return text;
}

struct Shown {
  std::vector<std::string> items;
  std::vector<std::string> warnings;
  std::string totals;
};

Shown listing_of(const std::vector<IcpLine>& lines, const IcpAccounts& accounts = kAccounts) {
  auto listing = icp_listing_from_lines(2024, 2, accounts, lines);
  EXPECT_TRUE(listing) << listing.error().message();
  Shown out;
  // After a failure an empty result is returned, so the missing listing is not read and the
  // caller's comparisons fail as well.
  if (!listing) return out;
  for (const auto& item : listing->items) out.items.push_back(shown(item));
  for (const auto& warning : listing->warnings) out.warnings.push_back(shown(warning));
  out.totals = fmt::format("{} {} {}", icp_amount_text(listing->total_goods), icp_amount_text(listing->total_services),
                           icp_amount_text(listing->grand_total));
  return out;
}

TEST(IcpListing, EachLineIsCountedSkippedOrWarnedAbout) {
  struct Case {
    std::string_view name;
    IcpLine line;
    std::vector<std::string> items;
    std::vector<std::string> warnings;
  };
  // A line ends in one of four ways: an item, an item with a warning (Greece), a warning alone, or
  // nothing at all. NL, US, "DEU" and " DE" fall in the last group, so the country is upper-cased
  // but not trimmed. In the VAT number only blanks go: "be 0.1-2\t3" keeps its dot, dash and tab.
  const Case cases[] = {
      {"a member state, written in lower case with blanks in the number",
       sale("R1", "de", "de 123 456"),
       {"DE DE123456 Klant 100.00 0.00 100.00"},
       {}},
      {"only blanks leave the number", sale("R1", "BE", "be 0.1-2\t3"), {"BE BE0.1-2\t3 Klant 100.00 0.00 100.00"}, {}},
      {"a debit line lowers the supply",
       sale("R1", "FR", "FR1", "40.00", "Debit"),
       {"FR FR1 Klant -40.00 0.00 -40.00"},
       {}},
      {"a services account", sale("R1", "AT", "ATU1", "7.5", "Credit", "80010"), {"AT ATU1 Klant 0.00 7.50 7.50"}, {}},
      {"no name: the relation id",
       sale("R1", "IT", "IT9", "1", "Credit", "80003", std::nullopt),
       {"IT IT9 R1 1.00 0.00 1.00"},
       {}},
      {"Greece expects EL but is counted",
       sale("R1", "GR", "GR123"),
       {"GR GR123 Klant 100.00 0.00 100.00"},
       {"vat_prefix_mismatch R1 EL GR123"}},
      {"Unicode upper-casing: long s is S", sale("R1", "\u017Fe", "se1"), {"SE SE1 Klant 100.00 0.00 100.00"}, {}},
      {"no relation on the line", sale(std::nullopt, "DE", "DE1"), {}, {"no_relation 80003"}},
      {"no relation row or no country", sale("R1", std::nullopt, std::nullopt), {}, {"missing_country R1"}},
      {"an empty country", sale("R1", "", "DE1"), {}, {"missing_country R1"}},
      {"no VAT number", sale("R1", "DE", std::nullopt), {}, {"missing_vat_number R1"}},
      {"blanks only are no VAT number", sale("R1", "DE", "   "), {}, {"missing_vat_number R1"}},
      {"the Netherlands", sale("R1", "NL", "NL1"), {}, {}},
      {"outside the EU", sale("R1", "US", "US1"), {}, {}},
      {"three letters", sale("R1", "DEU", "DE1"), {}, {}},
      {"a leading blank", sale("R1", " DE", "DE1"), {}, {}},
      {"an amount that does not read counts zero: no item", sale("R1", "DE", "DE1", "abc"), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown listing = listing_of({c.line});
    EXPECT_EQ(listing.items, c.items);
    EXPECT_EQ(listing.warnings, c.warnings);
  }
}

TEST(IcpListing, AmountsAreCutAndTheColumnTotalsAddTheCutAmounts) {
  // Cutting goes towards zero: 12.345 gives 12.34 and -0.999 gives -0.99. R3 has 0.005 in each
  // column, both shown as 0.00, while its own total is cut from 0.010 to 0.01. R4 comes to -0.004,
  // which is not zero, so it is listed although it shows as -0.00.
  Shown listing = listing_of({
      sale("R1", "DE", "DE1", "12.345"),
      sale("R2", "DE", "DE2", "0.999", "Debit"),
      sale("R3", "DE", "DE3", "0.005"),
      sale("R3", "DE", "DE3", "0.005", "Credit", "80010"),
      sale("R4", "DE", "DE4", "0.004", "Debit"),
  });
  EXPECT_EQ(listing.items, (std::vector<std::string>{"DE DE1 Klant 12.34 0.00 12.34", "DE DE2 Klant -0.99 0.00 -0.99",
                                                     "DE DE3 Klant 0.00 0.00 0.01", "DE DE4 Klant -0.00 0.00 -0.00"}));
  // Adding the exact goods amounts would give 11.347, cut to 11.34, and adding the row totals
  // would give 11.36; only the sum of the cut columns gives 11.35 in both places.
  EXPECT_EQ(listing.totals, "11.35 0.00 11.35");  // 12.34 - 0.99; R3's cent exists only in its own total
}

TEST(IcpListing, ARelationNettingToZeroIsNotListedButItsWarningsStay) {
  // R1 comes to exactly 50.00 - 50.00 = 0 and gets no item. The two lines of R2 fall in different
  // columns and merge into one item of 10.00 + 3.00 = 13.00.
  Shown listing = listing_of({
      sale("R1", "GR", "GR1", "50.00"),
      sale("R1", "GR", "GR1", "50.00", "Debit"),
      sale("R2", "DE", "DE2", "10"),
      sale("R2", "DE", "DE2", "3", "Credit", "80010"),
  });
  EXPECT_EQ(listing.items, std::vector<std::string>{"DE DE2 Klant 10.00 3.00 13.00"});
  // Warnings are raised per line and not merged, so the two lines of R1 give the same warning
  // twice.
  EXPECT_EQ(listing.warnings,
            (std::vector<std::string>{"vat_prefix_mismatch R1 EL GR1", "vat_prefix_mismatch R1 EL GR1"}));
  EXPECT_EQ(listing.totals, "10.00 3.00 13.00");
}

TEST(IcpListing, AnAccountInBothListsCountsAsGoods) {
  // The amount is counted once, as goods: the total is 5.00 and not 10.00.
  Shown listing = listing_of({sale("R1", "DE", "DE1", "5", "Credit", "80010")}, {{"80010"}, {"80010"}});
  EXPECT_EQ(listing.items, std::vector<std::string>{"DE DE1 Klant 5.00 0.00 5.00"});
}

TEST(IcpListing, ItemsByCountryThenNameInByteOrder) {
  // The country decides first, so AT leads despite its name "z". Within BE capitals sort before
  // small letters and a prefix before the longer name: "A", "Ab", "b".
  Shown listing = listing_of({
      sale("R1", "BE", "BE1", "1", "Credit", "80003", "b"),
      sale("R2", "BE", "BE2", "1", "Credit", "80003", "A"),
      sale("R3", "AT", "AT3", "1", "Credit", "80003", "z"),
      sale("R4", "BE", "BE4", "1", "Credit", "80003", "Ab"),
  });
  EXPECT_EQ(listing.items, (std::vector<std::string>{"AT AT3 z 1.00 0.00 1.00", "BE BE2 A 1.00 0.00 1.00",
                                                     "BE BE4 Ab 1.00 0.00 1.00", "BE BE1 b 1.00 0.00 1.00"}));
}

TEST(IcpListing, TheQuarterGivesItsFirstAndLastDay) {
  const std::pair<std::string, std::string> days[] = {{"2023-01-01", "2023-03-31"},
                                                      {"2023-04-01", "2023-06-30"},
                                                      {"2023-07-01", "2023-09-30"},
                                                      {"2023-10-01", "2023-12-31"}};
  for (std::uint8_t quarter = 1; quarter <= 4; ++quarter) {
    // No lines at all is a valid, empty listing, and the period is still filled in.
    auto listing = icp_listing_from_lines(2023, quarter, kAccounts, {});
    ASSERT_TRUE(listing);
    EXPECT_EQ(std::pair(listing->period_from, listing->period_to), days[quarter - 1]);
  }
}

TEST(IcpListing, AmountTexts) {
  // The text always has two decimals: missing ones are added, extra ones are cut without rounding,
  // and the minus sign stays even when only zeros are left.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"12.345", "12.34"}, {"-0.999", "-0.99"}, {"5", "5.00"},   {"-0.004", "-0.00"},
      {"0", "0.00"},       {"1.5", "1.50"},     {"-7", "-7.00"}, {"1234567.891", "1234567.89"},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(icp_amount_text(dec(amount)), text) << amount;
}

TEST(IcpListing, AccountListsFromSettings) {
  // Entries are split at commas and trimmed, including the no-break space (U+00A0) and the
  // ideographic space (U+3000), and empty entries are dropped. Order, case and duplicates are
  // kept.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {" 80003 , ,80010 ", {"80003", "80010"}},
      {"", {}},
      {" , ,", {}},
      {"a,A,a", {"a", "A", "a"}},
      {"\u00A080003\u3000,\t80010\n", {"80003", "80010"}},
  };
  for (const auto& [setting, accounts] : cases) EXPECT_EQ(parse_icp_accounts(setting), accounts) << setting;
}

TEST(IcpCsv, TheFileQuotesTheNameAndNeutralisesFormulas) {
  IcpListing listing;
  listing.year = 2024;
  listing.quarter = 2;
  // The first name holds the separator and quotes: its semicolon becomes a comma and its quotes
  // are doubled. In the second row the name and the VAT number start with "=" and "+", so each
  // gets a leading apostrophe; the number keeps its semicolon inside quotes.
  listing.items = {
      {"R1", "Jansen; \"De\" Vries", "BE", "BE1", dec("10.005"), dec("0"), dec("10.005")},
      {"R2", "=HYPERLINK(\"x\")", "DE", "+49;1", dec("-3"), dec("1.5"), dec("-1.5")},
  };
  listing.total_goods = dec("7.00");
  listing.total_services = dec("1.50");
  listing.grand_total = dec("8.50");
  // The amount -3.00 gets no apostrophe although it starts with a minus, so it stays a number. BE1
  // is written without quotes, while both names have them.
  EXPECT_EQ(icp_csv(listing),
            "Land;BTW-nummer;Relatie;Leveringen (EUR);Diensten (EUR);Totaal (EUR)\n"
            "BE;BE1;\"Jansen, \"\"De\"\" Vries\";10.00;0.00;10.00\n"
            "DE;\"'+49;1\";\"'=HYPERLINK(\"\"x\"\")\";-3.00;1.50;-1.50\n"
            "TOTAAL;;;7.00;1.50;8.50\n");
  EXPECT_EQ(icp_csv_file_name(listing), "icp-2024-Q2.csv");
}

}  // namespace
}  // namespace mendavor::vat
