// The typed cells of a worksheet and the grid of its used range, as the xlsx reader returns them.
//
// Values are kept as the file states them: a number keeps its source text ("1234.5", "1E-3"), so
// callers decide between exact decimals and floating point themselves.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::xlsx {

enum class CellKind : std::uint8_t {
  Empty,    // no value (also a cell that only carries a style, or a formula without a cached result)
  Text,     // shared, inline or formula string; `text` holds it (may be "")
  Number,   // `text` holds the number exactly as written in the file
  Boolean,  // `boolean` holds it; `text` is "true" or "false"
  Date,     // a number in a date or time format (or an ISO date cell); `date` holds it, `text` the source
  Error,    // a formula error; `text` holds its code, such as "#DIV/0!"
};

// Which day a date serial number counts from; a workbook uses one for all its cells.
enum class DateSystem : std::uint8_t {
  Windows1900,  // serial 1 is 1900-01-01, with the fictitious 1900-02-29 as serial 60
  Mac1904,      // serial 0 is 1904-01-01
};

// A calendar date and a time of day, without time zone (spreadsheets have none).
struct DateTime {
  std::chrono::year_month_day date{};
  std::chrono::milliseconds time_of_day{0};  // 0 up to, not including, 24 hours

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Cell {
  CellKind kind = CellKind::Empty;
  std::string text;
  bool boolean = false;
  DateTime date{};

  bool empty() const { return kind == CellKind::Empty; }

  // The number of a Number or Date cell read as a double (Date: its serial number); nullopt for
  // other kinds or a Date that came from ISO text.
  std::optional<double> number() const;
};

// The worksheet's used range: the smallest rectangle holding every cell with a value. Positions
// without a value are Empty cells. Row and column indexes count from 0 at the grid's top-left
// corner; first_row()/first_column() give that corner's place in the sheet (0-based, so the grid
// of a sheet whose first value stands in B3 has first_row() 2 and first_column() 1).
//
// Thread-safety: immutable after reading; safe to share between threads.
class Grid {
 public:
  Grid() = default;
  Grid(std::uint32_t first_row, std::uint32_t first_column, std::size_t rows, std::size_t columns,
       std::vector<Cell> cells);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  bool empty() const { return rows_ == 0; }
  std::uint32_t first_row() const { return first_row_; }
  std::uint32_t first_column() const { return first_column_; }

  // REQUIRES: row < rows(), column < columns().
  const Cell& at(std::size_t row, std::size_t column) const { return cells_[row * columns_ + column]; }
  // REQUIRES: row < rows(). The row's cells, columns() of them.
  std::span<const Cell> row(std::size_t row) const { return {cells_.data() + row * columns_, columns_}; }

 private:
  std::uint32_t first_row_ = 0;
  std::uint32_t first_column_ = 0;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::vector<Cell> cells_;
};

// The A1-style name of a sheet position (0-based row and column): cell_reference(2, 1) is "B3".
std::string cell_reference(std::uint32_t row, std::uint32_t column);

// Reads an A1-style reference ("B3", "XFD1048576") into its 0-based row and column; nullopt for
// anything else, including positions beyond the format's 1,048,576 rows and 16,384 columns.
struct CellPosition {
  std::uint32_t row;
  std::uint32_t column;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};
std::optional<CellPosition> parse_cell_reference(std::string_view reference);

// The date and time of a serial number in the given date system; nullopt for negative serials,
// the fictitious 1900-02-29 and dates after 9999-12-31. The time is rounded to the millisecond.
std::optional<DateTime> date_from_serial(double serial, DateSystem system);

}  // namespace mendavor::xlsx
