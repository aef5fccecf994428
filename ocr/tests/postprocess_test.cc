// Text repair: the substitution table, each shape rule with its near misses, and the line walk.
#include "postprocess.h"

#include <gtest/gtest.h>

namespace pirvo {
namespace {

TEST(PostprocessTest, LetterToDigitTable) {
  const std::u32string from = U"AaBDOQoGbgILilSsTtZzq";
  const std::u32string to = U"448000066611115577229";
  for (size_t i = 0; i < from.size(); ++i) EXPECT_EQ(letter_to_digit(from[i]), to[i]) << static_cast<int>(from[i]);
  for (char32_t same : {U'C', U'E', U'N', U'X', U'd', U'e', U'7', U'%', U'é', U'Ⅷ'})
    EXPECT_EQ(letter_to_digit(same), same);
}

// Each rule repairs a token only when the result reads as the number it stands for; near misses
// and ordinary words come back exactly as they were written.
TEST(PostprocessTest, RepairTokenRules) {
  struct Case {
    const char* token;
    const char* expected;
  };
  const Case cases[] = {
      // amounts with two decimals, letters read for digits anywhere in them
      {"12,5O", "12,50"},
      {"l2,3S", "12,35"},
      {"1.234,OO", "1.234,00"},
      {"-l2,5O", "-12,50"},
      {"12,50", "12,50"},
      {"12-5O", "12-5O"},        // no decimal separator in third place from the end
      {"12.34.5O", "12.34.5O"},  // a group of two is no thousands group
      {"O,5O", "O,5O"},          // mostly letters
      {"Tel.nr", "Tel.nr"},
      // percentages up to 30
      {"2l%", "21%"},
      {"S%", "5%"},
      {"4O%", "4O%"},
      {"9%", "9%"},
      {"3O%", "30%"},
      // dates: the repaired parts must form a calendar date
      {"O1-O5-2O24", "01-05-2024"},
      {"O1/O5/2O24", "01/05/2024"},
      {"2O24-l2-O1", "2024-12-01"},
      {"1-Jan-24", "1-Jan-24"},
      {"12.3.2024", "12.3.2024"},
      {"3l-O2-2O24", "3l-O2-2O24"},  // no 31 February
      {"O1-l3-2O24", "O1-l3-2O24"},  // no month 13
      {"1-2-3-4O5", "1-2-3-4O5"},    // four parts
      // eight-digit numbers with at most two letters
      {"AB123456", "48123456"},
      {"l234567B", "12345678"},
      {"ABC12345", "ABC12345"},
      {"1234567X", "1234567X"},
      // Dutch VAT numbers
      {"nl12345678gb01", "NL123456786B01"},
      {"NL123456789B01", "NL123456789B01"},
      {"NL1234567898O1", "NL123456789B01"},
      {"NLABCDEFGHIBXY", "NLABCDEFGHIBXY"},
      // account numbers: only where the check digits hold
      {"NL91ABNAO4l7l643OO", "NL91ABNA0417164300"},
      {"nl9IabnaO417164300", "NL91ABNA0417164300"},
      {"NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"NL12BANK0O12345678", "NL12BANK0O12345678"},          // check digits do not hold
      {"DEB9370400440532013000", "DE89370400440532013000"},  // the check digits repaired
      {"DE89370400440532O13000", "DE89370400440532O13000"},  // only Dutch accounts map the account part
      // ordinary words, however long, stay as written
      {"Bankoverschrijving", "Bankoverschrijving"},
      {"SCHOONMAAKBEDRIJF", "SCHOONMAAKBEDRIJF"},
      {"Installatietechniek", "Installatietechniek"},
      {"Betalingsverkeer", "Betalingsverkeer"},
      {"Bankoverschrijvingé", "Bankoverschrijvingé"},
      {"Totaal", "Totaal"},
      // sizes: the letters are units, not digits
      {"1,5L", "1,5L"},
      {"0,5l", "0,5l"},
      {"2,5L", "2,5L"},
      {"1,5kg", "1,5kg"},
      {"0,33CL", "0,33CL"},
      {"500g", "500g"},
      {"6x33cl", "6x33cl"},
      {"3x2,5", "3x2,5"},
      {"30x40cm", "30x40cm"},
      {"12,5Ol", "12,5Ol"},  // "Ol" is no unit, and the token no amount
      {"12,3S", "12,35"},    // "S" is no unit: still an amount
  };
  for (const Case& c : cases) EXPECT_EQ(repair_token(c.token), c.expected) << c.token;
}

TEST(PostprocessTest, LinesAndSeparatorsStay) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Totaal 12,5O", "Totaal 12,50"},
      {"a\r\nb\n", "a\nb"},
      {"a\n\nb", "a\n\nb"},
      {"", ""},
      {"\n", ""},
      {"Totaal  €12,5O", "Totaal  €12,50"},
      {"om 12:30 uur", "om 12:30 uur"},
      {"BTW 2l%\tS%", "BTW 21%\t5%"},
      {"datum:O1-O5-2O24;", "datum:01-05-2024;"},
      {"x\r", "x\r"},  // a lone carriage return is a separator
      {"Appelsap 1,5L 2,39", "Appelsap 1,5L 2,39"},
      {"Bier 0,5L   1,2S", "Bier 0,5L   1,25"},
      {"Verf 2,5 l", "Verf 2,5 l"},
      {"Kaas l2,5O kg", "Kaas l2,5O kg"},  // a number before a unit is a size
      {"Kaas l2,5O kgs", "Kaas 12,50 kgs"},
      {std::string("a\xff"
                   "2l%"),
       std::string("a\xff"
                   "21%")},  // invalid UTF-8 is kept, and separates
  };
  for (const Case& c : cases) EXPECT_EQ(postprocess_text(c.text), c.expected) << c.text;
}

// A comma read as a digit in a narrow mono font ("17,25" as "17525") is put back only where the
// page proves the amount: stated on another line, or a quantity times a price beside or below it.
TEST(PostprocessTest, ACommaReadAsADigitComesBackWhereThePageProvesIt) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"TOTAAL EUR 17525\nPin 17,25", "TOTAAL EUR 17,25\nPin 17,25"},
      {"Verf wit 17525\n3x 5,75", "Verf wit 17,25\n3x 5,75"},
      {"Koffie 3 x 5,75 17525", "Koffie 3 x 5,75 17,25"},
      {"Bier 5729\nBTW 21% over 5,29 0,92", "Bier 5,29\nBTW 21% over 5,29 0,92"},
      {"Kaas 1.234756\nPin 1.234,56", "Kaas 1.234756\nPin 1.234,56"},          // a run with a separator in it
      {"Bon 17525\nPin 12,00", "Bon 17525\nPin 12,00"},                        // nothing proves 175,25 or 17,25
      {"Datum: 8 sep 2025\nTotaal 20,25", "Datum: 8 sep 2025\nTotaal 20,25"},  // a year after its month
      {"17525 EUR\nPin 17,25", "17525 EUR\nPin 17,25"},                        // not at the line's end
      {"Pin 175\nTotaal 1,75", "Pin 175\nTotaal 1,75"},  // three digits are no amount with a lost comma
  };
  for (const Case& c : cases) EXPECT_EQ(postprocess_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pirvo
