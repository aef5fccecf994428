// Reading a worksheet's <sheetData> into typed cells, then into the dense grid of its used range.
#include "xlsx/sheet_reader.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "xlsx/parts.h"
#include "xlsx/xml_reader.h"

namespace mendavor::xlsx::detail {
namespace {

constexpr std::uint32_t kMaxRows = 1'048'576;
constexpr std::uint32_t kMaxColumns = 16'384;

struct PlacedCell {
  CellPosition position;
  Cell cell;
};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> parse_index(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the sheet part, one <c> at a time, keeping the cells that have a value.
class SheetParser {
 public:
  SheetParser(XmlReader& xml, const SheetContext& context, std::size_t max_cells)
      : xml_(xml), context_(context), max_cells_(max_cells) {}

  Result<std::vector<PlacedCell>> run() {
    int sheet_data_depth = -1;
    while (TRY(xml_.next())) {
      if (sheet_data_depth < 0) {
        if (xml_.is_start(Namespace::SpreadsheetMain, "sheetData")) {
          if (xml_.is_empty_element()) break;
          sheet_data_depth = xml_.depth();
        }
        continue;
      }
      // Everything after <sheetData> (merged cells, print settings, ...) is of no interest.
      if (xml_.is_end() && xml_.depth() == sheet_data_depth) break;
      if (xml_.is_start(Namespace::SpreadsheetMain, "row")) {
        TRY(start_row());
      } else if (xml_.is_start(Namespace::SpreadsheetMain, "c")) {
        TRY(read_cell());
      }
    }
    return std::move(cells_);
  }

 private:
  DomainError refusal(std::string text) const {
    return DomainError::import_error(fmt::format("sheet '{}': {}", context_.sheet_name, text));
  }
  DomainError cell_refusal(CellPosition at, std::string text) const {
    return refusal(fmt::format("cell {} {}", cell_reference(at.row, at.column), text));
  }

  Result<void> start_row() {
    if (auto r = xml_.attribute("r")) {
      auto number = parse_index(trim(*r));
      if (!number || *number < 1 || *number > kMaxRows) {
        return fail(refusal(fmt::format("'{}' is not a valid row number", *r)));
      }
      row_ = static_cast<std::uint32_t>(*number - 1);
    } else {
      if (next_row_ >= kMaxRows) return fail(refusal("it has more rows than a worksheet can hold"));
      row_ = next_row_;
    }
    next_row_ = row_ + 1;
    next_column_ = 0;
    return {};
  }

  Result<void> read_cell() {
    CellPosition at{row_, next_column_};
    if (auto r = xml_.attribute("r")) {
      auto parsed = parse_cell_reference(trim(*r));
      if (!parsed) return fail(refusal(fmt::format("'{}' is not a valid cell reference", *r)));
      at = *parsed;
    } else if (next_column_ >= kMaxColumns) {
      return fail(refusal("a row has more cells than a worksheet can hold"));
    }
    next_column_ = at.column + 1;

    std::string type = xml_.attribute("t").value_or("n");
    bool date_style = has_date_style();
    std::optional<std::string> value;
    std::optional<std::string> inline_text;
    if (!xml_.is_empty_element()) {
      int cell_depth = xml_.depth();
      while (TRY(xml_.next())) {
        if (xml_.is_end() && xml_.depth() == cell_depth) break;
        if (!xml_.is_start()) continue;
        if (xml_.is_start(Namespace::SpreadsheetMain, "v")) {
          value = TRY(xml_.element_text());
        } else if (xml_.is_start(Namespace::SpreadsheetMain, "is")) {
          inline_text = TRY(read_string_item(xml_));
        } else {
          TRY(xml_.skip_element());  // the formula, extensions
        }
      }
    }

    Cell cell = TRY(make_cell(at, type, date_style, value, inline_text));
    if (cell.empty()) return {};
    if (cells_.size() >= max_cells_) {
      return fail(refusal(fmt::format("it has too many cells (more than {})", max_cells_)));
    }
    cells_.push_back(PlacedCell{at, std::move(cell)});
    return {};
  }

  Result<Cell> make_cell(CellPosition at, std::string_view type, bool date_style,
                         const std::optional<std::string>& value, const std::optional<std::string>& inline_text) const {
    Cell cell;
    if (type == "inlineStr") {
      if (inline_text) {
        cell.kind = CellKind::Text;
        cell.text = *inline_text;
      } else if (value) {
        cell.kind = CellKind::Text;
        cell.text = *value;
      }
      return cell;
    }
    if (!value) return cell;  // no cached value: nothing to show
    if (type == "n") {
      std::string_view number = trim(*value);
      if (number.empty()) return cell;
      if (!is_number_text(number))
        return fail(cell_refusal(at, fmt::format("holds '{}', which is not a number", *value)));
      cell.text = std::string(number);
      cell.kind = CellKind::Number;
      if (auto serial = cell.number(); date_style && serial) {
        if (auto date = date_from_serial(*serial, context_.date_system)) {
          cell.kind = CellKind::Date;
          cell.date = *date;
        }
      }
    } else if (type == "s") {
      auto index = parse_index(trim(*value));
      if (!index || *index >= context_.shared_strings.size()) {
        return fail(cell_refusal(at, fmt::format("refers to shared string '{}', which does not exist", *value)));
      }
      cell.kind = CellKind::Text;
      cell.text = context_.shared_strings[*index];
    } else if (type == "str") {
      cell.kind = CellKind::Text;
      cell.text = decode_escapes(*value);
    } else if (type == "b") {
      std::string_view flag = trim(*value);
      if (flag == "1" || flag == "true") {
        cell.boolean = true;
      } else if (flag != "0" && flag != "false") {
        return fail(cell_refusal(at, fmt::format("holds '{}', which is not a boolean", *value)));
      }
      cell.kind = CellKind::Boolean;
      cell.text = cell.boolean ? "true" : "false";
    } else if (type == "e") {
      cell.kind = CellKind::Error;
      cell.text = std::string(trim(*value));
    } else if (type == "d") {
      std::string_view iso = trim(*value);
      auto date = parse_iso_date_time(iso);
      if (!date) return fail(cell_refusal(at, fmt::format("holds '{}', which is not a date", *value)));
      cell.kind = CellKind::Date;
      cell.text = std::string(iso);
      cell.date = *date;
    } else {
      return fail(cell_refusal(at, fmt::format("has the unknown type '{}'", type)));
    }
    return cell;
  }

  // REQUIRES: on the start of a <c>. Whether its style shows a number as a date.
  bool has_date_style() const {
    auto style = xml_.attribute("s");
    if (!style) return false;
    auto index = parse_index(trim(*style));
    return index && *index < context_.date_styles.size() && context_.date_styles[*index];
  }

  XmlReader& xml_;
  const SheetContext& context_;
  const std::size_t max_cells_;
  std::vector<PlacedCell> cells_;
  std::uint32_t row_ = 0;
  std::uint32_t next_row_ = 0;
  std::uint32_t next_column_ = 0;
};

}  // namespace

bool is_number_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != text.size()) return false;
  // The form is right; the value must also fit a double, as every spreadsheet number does.
  std::string_view unsigned_text = text.starts_with('+') ? text.substr(1) : text;
  double value = 0;
  auto [end, ec] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  return ec == std::errc() && end == unsigned_text.data() + unsigned_text.size() && std::isfinite(value);
}

std::optional<DateTime> parse_iso_date_time(std::string_view text) {
  using namespace std::chrono;
  auto number = [&](std::size_t at, std::size_t width) -> std::optional<int> {
    if (at + width > text.size()) return std::nullopt;
    std::string_view part = text.substr(at, width);
    if (!all_digits(part)) return std::nullopt;
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
  };
  auto year_value = number(0, 4);
  auto month_value = number(5, 2);
  auto day_value = number(8, 2);
  if (!year_value || !month_value || !day_value || text[4] != '-' || text[7] != '-') return std::nullopt;
  year_month_day date{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                      day{static_cast<unsigned>(*day_value)}};
  if (!date.ok()) return std::nullopt;
  if (text.size() == 10) return DateTime{date, milliseconds{0}};

  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
  auto hours = number(11, 2);
  auto minutes = number(14, 2);
  if (!hours || !minutes || text.size() < 16 || text[13] != ':' || *hours > 23 || *minutes > 59) return std::nullopt;
  std::int64_t ms = (*hours * 60 + *minutes) * 60'000LL;
  std::size_t i = 16;
  if (i < text.size() && text[i] == ':') {
    auto seconds = number(17, 2);
    if (!seconds || *seconds > 59) return std::nullopt;
    ms += *seconds * 1000LL;
    i = 19;
    if (i < text.size() && text[i] == '.') {
      ++i;
      std::size_t start = i;
      std::int64_t scale = 100;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ms += (text[i] - '0') * scale;  // digits past the millisecond add nothing
        scale /= 10;
        ++i;
      }
      if (i == start) return std::nullopt;
    }
  }
  if (i < text.size() && text[i] == 'Z') ++i;
  if (i != text.size()) return std::nullopt;
  return DateTime{date, milliseconds{ms}};
}

Result<Grid> read_worksheet(ZipArchive& archive, std::string_view part, const SheetContext& context) {
  PartStream stream = TRY(archive.open_part(part));
  XmlReader xml = TRY(XmlReader::open(stream));
  std::vector<PlacedCell> cells = TRY(SheetParser(xml, context, archive.limits().max_cells).run());
  if (cells.empty()) return Grid{};

  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
  for (const auto& placed : cells) {
    top = std::min(top, placed.position.row);
    left = std::min(left, placed.position.column);
    bottom = std::max(bottom, placed.position.row);
    right = std::max(right, placed.position.column);
  }
  std::uint64_t rows = std::uint64_t{bottom} - top + 1;
  std::uint64_t columns = std::uint64_t{right} - left + 1;
  const std::size_t cap = archive.limits().max_grid_cells;
  if (rows * columns > cap) {
    return fail(DomainError::import_error(
        fmt::format("sheet '{}': the used range {}:{} is too large (more than {} cells)", context.sheet_name,
                    cell_reference(top, left), cell_reference(bottom, right), cap)));
  }
  std::vector<Cell> grid(rows * columns);
  for (auto& placed : cells) {
    // A position written twice keeps its last cell, as a later write would overwrite an earlier one.
    grid[(placed.position.row - top) * columns + (placed.position.column - left)] = std::move(placed.cell);
  }
  return Grid(top, left, rows, columns, std::move(grid));
}

}  // namespace mendavor::xlsx::detail
