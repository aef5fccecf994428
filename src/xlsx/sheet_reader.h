// Reading one worksheet part into the grid of its used range. Internal to the xlsx room.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xlsx/cell.h"
#include "xlsx/zip_archive.h"

namespace mendavor::xlsx::detail {

struct SheetContext {
  std::string_view sheet_name;  // for refusal texts
  const std::vector<std::string>& shared_strings;
  const std::vector<bool>& date_styles;  // per style index: shows a date
  DateSystem date_system;
};

Result<Grid> read_worksheet(ZipArchive& archive, std::string_view part, const SheetContext& context);

// Whether `text` is a number as a worksheet stores it: an optional sign, digits with an optional
// decimal point, an optional exponent, and a finite double value.
bool is_number_text(std::string_view text);

// An ISO 8601 date or date-time as date cells store it ("2024-03-05", "2024-03-05T14:07:00",
// fractions of a second and a trailing "Z" allowed); nullopt for anything else.
std::optional<DateTime> parse_iso_date_time(std::string_view text);

}  // namespace mendavor::xlsx::detail
