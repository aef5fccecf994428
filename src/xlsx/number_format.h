// Whether a cell's number format shows its number as a date or time. Internal to the xlsx room.
#pragma once

#include <string_view>

namespace mendavor::xlsx::detail {

// The built-in formats (ids below 164) that Excel shows as dates or times, the East Asian ones
// included.
bool is_builtin_date_format(int id);

// Whether a format code such as "dd/mm/yyyy", "[$-413]d mmmm yyyy;@" or "h:mm AM/PM" shows a date
// or time. Quoted text, escaped characters, colours, conditions and locale tags do not count; an
// elapsed-time format ("[h]:mm") is a duration, not a date, and gives false.
bool is_date_format_code(std::string_view code);

}  // namespace mendavor::xlsx::detail
