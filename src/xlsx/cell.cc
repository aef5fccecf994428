// Cell references, date serial numbers and the grid.
#include "xlsx/cell.h"

#include <charconv>
#include <cmath>

namespace mendavor::xlsx {
namespace {

constexpr std::uint32_t kMaxRows = 1'048'576;
constexpr std::uint32_t kMaxColumns = 16'384;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> Cell::number() const {
  if (kind != CellKind::Number && kind != CellKind::Date) return std::nullopt;
  // from_chars takes no '+', which a number's source text may carry.
  std::string_view digits = text.starts_with('+') ? std::string_view(text).substr(1) : std::string_view(text);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Grid::Grid(std::uint32_t first_row, std::uint32_t first_column, std::size_t rows, std::size_t columns,
           std::vector<Cell> cells)
    : first_row_(first_row), first_column_(first_column), rows_(rows), columns_(columns), cells_(std::move(cells)) {}

std::string cell_reference(std::uint32_t row, std::uint32_t column) {
  std::string letters;
  std::uint64_t n = std::uint64_t{column} + 1;
  while (n > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters + std::to_string(std::uint64_t{row} + 1);
}

std::optional<CellPosition> parse_cell_reference(std::string_view reference) {
  std::size_t i = 0;
  std::uint32_t column = 0;
  while (i < reference.size() && i < 4) {
    char c = reference[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kMaxColumns) return std::nullopt;
  std::string_view digits = reference.substr(i);
  if (digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
  std::uint32_t row = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  return CellPosition{row - 1, column - 1};
}

std::optional<DateTime> date_from_serial(double serial, DateSystem system) {
  using namespace std::chrono;
  // Beyond 9999-12-31 (serial 2,958,465 in the 1900 system) no calendar date is wanted; the bound
  // also keeps the millisecond count far inside 64 bits.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2'958'467) return std::nullopt;
  auto total = static_cast<std::int64_t>(std::llround(serial * static_cast<double>(kMillisecondsPerDay)));
  std::int64_t days = total / kMillisecondsPerDay;
  std::int64_t milliseconds = total % kMillisecondsPerDay;

  sys_days day;
  if (system == DateSystem::Mac1904) {
    day = sys_days{1904y / January / 1} + std::chrono::days{days};
  } else if (days < 60) {
    // The 1900 system counts 1900-01-01 as 1 and keeps a 1900-02-29 that never was (serial 60),
    // so serials before it are one day off from those after it. Serial 0 is "1900-01-00", shown
    // here as 1899-12-31; it carries time-only values.
    day = sys_days{1899y / December / 31} + std::chrono::days{days};
  } else if (days == 60) {
    return std::nullopt;
  } else {
    day = sys_days{1899y / December / 30} + std::chrono::days{days};
  }
  year_month_day date{day};
  if (date.year() > 9999y) return std::nullopt;
  return DateTime{date, std::chrono::milliseconds{milliseconds}};
}

}  // namespace mendavor::xlsx
