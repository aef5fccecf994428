// Choosing between the readings of a page line by line: hand-made readings of a bill whose lines
// were misread in one reading and read right in another.
#include "reconcile.h"

#include <gtest/gtest.h>

namespace pirvo {
namespace {

// A line on row `row` (30 px high, rows 40 px apart) with its confidence.
ScoredLine at(std::string text, int row, float confidence) {
  return {{std::move(text), LineBox{10, row * 40, 600, 30}}, confidence};
}

std::vector<std::string> texts_of(const std::vector<ScoredLine>& lines) {
  std::vector<std::string> texts;
  for (const ScoredLine& line : lines) texts.push_back(line.line.text);
  return texts;
}

using Reading = std::vector<ScoredLine>;

struct Case {
  const char* name;
  Reading page;
  std::vector<Reading> others;
  std::vector<std::string> chosen;
};

void expect_chosen(const Case& c) {
  std::vector<const Reading*> others;
  for (const Reading& other : c.others) others.push_back(&other);
  EXPECT_EQ(texts_of(reconcile_readings(c.page, others)), c.chosen) << c.name;
}

// The version of a line that makes the page's sums hold is taken over a more confident one; where
// nothing checks a line, the page's own version stands.
TEST(ReconcileReadingsTest, TheVersionThatMakesThePageAddUpWins) {
  const Case cases[] = {
      {"a total read one digit off: the items and the payment say which version is right",
       {at("Brood volkoren 2,49", 0, 90), at("Kaas jong 5,99", 1, 90), at("TOTAAL EUR 4,48", 2, 88),
        at("PIN 8,48", 3, 80)},
       {{at("Brood volkoren 2,49", 0, 80), at("Kaas jong 5,99", 1, 80), at("TOTAAL EUR 8,48", 2, 61),
         at("PIN 8,48", 3, 70)}},
       {"Brood volkoren 2,49", "Kaas jong 5,99", "TOTAAL EUR 8,48", "PIN 8,48"}},
      {"a VAT row: excl. and VAT give incl., and the VAT is the rate's share of excl.",
       {at("21% 468,20 182,33 566,52", 0, 80)},
       {{at("21% 468,20 98,32 566,52", 0, 55)}},
       {"21% 468,20 98,32 566,52"}},
      {"VAT within the amount with it, at the rate the other version states",
       {at("BTW 3% over 249,64 20,61", 0, 85)},
       {{at("BTW 9% over 249,64 20,61", 0, 52)}},
       {"BTW 9% over 249,64 20,61"}},
      {"a subtotal and its VAT add up to the total under them",
       {at("Subtotaal 100,00", 0, 90), at("BTW 21% 21,00", 1, 90), at("Totaal 127,00", 2, 90)},
       {{at("Subtotaal 100,00", 0, 90), at("BTW 21% 21,00", 1, 90), at("Totaal 121,00", 2, 45)}},
       {"Subtotaal 100,00", "BTW 21% 21,00", "Totaal 121,00"}},
      {"a credit note's amounts check each other whatever their minus",
       {at("Retour 34,94-", 0, 90), at("Totaal -34,84", 1, 90), at("Terugbetaald 34,94-", 2, 90)},
       {{at("Retour 34,94", 0, 70), at("Totaal -34,94", 1, 60), at("Terugbetaald 34,94-", 2, 70)}},
       {"Retour 34,94-", "Totaal -34,94", "Terugbetaald 34,94-"}},
      {"a date: the version that is a calendar date, the page's own where both are",
       {at("Datum: 0370572025 20:29", 0, 80), at("Datum 31/02/2025", 1, 80), at("Datum: 3 sunt 2025", 2, 85),
        at("Datum: 2 oktober 2626", 3, 90)},
       {{at("Datum: 03/05/2025 20:29", 0, 40), at("Datum 21/02/2025", 1, 60), at("Datum: 3 junt 2025", 2, 50),
         at("Datum: 2 oktober 2036", 3, 95)}},
       {"Datum: 03/05/2025 20:29", "Datum 21/02/2025", "Datum: 3 junt 2025", "Datum: 2 oktober 2626"}},
      {"nothing checks the line: the page's own version stands, however confident another",
       {at("Bakkerij De Molen", 0, 90), at("Kerkstraat 58", 1, 40), at("Koffie 2,45", 2, 80)},
       {{at("Bakkerij De Mo1en", 0, 60), at("Kerkstraat 53", 1, 70), at("Koffie 2,46", 2, 95)}},
       {"Bakkerij De Molen", "Kerkstraat 58", "Koffie 2,45"}},
      {"two versions that make as many relations hold: the more confident",
       {at("Totaal 8,46", 0, 85), at("PIN 8,48", 1, 80)},
       {{at("Totaal 8,48", 0, 60)}, {at("Totaal: 8,48", 0, 70)}},
       {"Totaal: 8,48", "PIN 8,48"}},
      {"a version that breaks a relation that held is not taken, however confident",
       {at("Totaal 8,48", 0, 60), at("PIN 8,48", 1, 80)},
       {{at("Totaal 3,48", 0, 95)}},
       {"Totaal 8,48", "PIN 8,48"}},
  };
  for (const Case& c : cases) expect_chosen(c);
}

// The page's own reading gives the lines and their order: a line another reading split in two or
// ran together with its neighbour has no version there, and a line only another reading found
// does not join.
TEST(ReconcileReadingsTest, NoLineIsLostOrDoubled) {
  const Reading page = {at("TOTAAL EUR 4,48", 0, 88), at("PIN 8,48", 1, 80), at("Wisselgeld 0,00", 2, 80)};
  Reading run_together = {{{"TOTAAL EUR 8,48 PIN 8,48", LineBox{10, 0, 600, 70}}, 90}, at("Wisselgeld 0,00", 2, 80)};
  Reading split = {{{"TOTAAL EUR", LineBox{10, 0, 200, 30}}, 90}, {{"8,48", LineBox{400, 0, 210, 30}}, 90}};
  Reading extra = {at("Bedankt voor uw bezoek", 5, 95), at("8,48", 6, 95)};
  const auto lines = reconcile_readings(page, {&run_together, &split, &extra});
  EXPECT_EQ(texts_of(lines), texts_of(page));
}

}  // namespace
}  // namespace pirvo
