// Repair of letter-for-digit confusions in recognised text (O for 0, l for 1, S for 5, B for 8)
// where the repaired word then reads as the number it stands for: an account number whose check
// digits hold, an eight-digit number, a small percentage, a Dutch VAT number, a calendar date or
// an amount with two decimals. Ordinary words stay as they are. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace pirvo {

// The text with every token repaired; "\r\n" becomes "\n", a final line break is dropped, and
// separators (spaces, colons, currency signs, ...) stay in place. Input is UTF-8; bytes that are
// no valid UTF-8 are kept as separators. A run of four to seven digits ending a line becomes the
// amount it is with its third digit from the end read for a comma ("17525" for "17,25") when the
// page proves that amount: stated on another line, or a quantity times a price ("3x 5,75") on
// its line or the next; never after a month name (a year).
std::string postprocess_text(std::string_view text);

// One token (letters, digits, "%,-./" and other Unicode letters or numbers), repaired by the first
// of the six rules whose candidate differs from it and reads as that kind of number; else unchanged.
std::string repair_token(std::string_view token);

// The digit a letter is taken for (A 4, B 8, D O Q o 0, G b g 6, I L i l 1, S s 5, T t 7, Z z 2,
// q 9); every other character unchanged.
char32_t letter_to_digit(char32_t c);

// Whether the day exists in the Gregorian calendar (29 February only in a leap year).
bool is_calendar_date(unsigned year, unsigned month, unsigned day);

}  // namespace pirvo
