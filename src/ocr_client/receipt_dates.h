// Dates on the lines of a receipt or invoice: day-month-year and year-month-day in digits, and
// dates with a Dutch or English month name ("17 dec 2026", "17-dec-2026", "December 17, 2026"),
// each with what the words before it make of it (the invoice date, a due date, ...).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

// In order of preference for the document's date (a parking ticket's exit before its entry; an order or
// delivery date only when no other date is there); a due date is never the document's date.
enum class DateLabel { invoice_date, exit, date, none, order, entry, due };

struct LabelledDate {
  std::string iso;  // "%Y-%m-%d"
  DateLabel label;
};

// The dates of one line from left to right, each labelled by the text between the previous date
// (or the line's start) and itself.
std::vector<LabelledDate> dates_in_line(std::string_view line);

// Whether a printed zero may have been read as `read`: as 8, 6, 9 or 4, by far the commonest
// misreads of a dotted font, the dots of its ring joined into other strokes; the reverse is rare.
bool zero_misread_as(char read);

// How many of the first `count` letters of the lower-case `word` differ from those of `known`,
// each where worn or dotted print reads one for the other, as both are round ("o" and "a"),
// upright strokes ("i" and "t") or arches ("n" and "m"); nothing when a letter differs otherwise
// or either is shorter.
std::optional<std::size_t> shape_differences(std::string_view word, std::string_view known, std::size_t count);

// What it takes to read the lower-case `known` as `word` was read: a letter of the same shape
// read for another costs 1, any other letter read for one, a letter lost or one added, two run
// together into one or one read as two 2, a thin stroke lost or added beside another 1. Worn and
// dotted print loses the gaps between letters as often as it mixes up their shapes.
std::size_t misread_cost(std::string_view word, std::string_view known);

// The first date of the most preferred label over all lines; nothing when only due dates exist,
// since booking a receipt on its due date would put it in the wrong period.
std::optional<std::string> document_date(const std::vector<std::string_view>& lines);

}  // namespace mendavor::ocr_client
