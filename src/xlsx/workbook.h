// The xlsx reader: opens a workbook from bytes in memory, lists its worksheets in workbook order
// and reads one worksheet's used range as a grid of typed cells.
//
//   auto workbook = TRY(xlsx::Workbook::open(bytes));
//   if (workbook.sheet_names().empty()) ...
//   xlsx::Grid grid = TRY(workbook.read_sheet(0));
//
// The input is untrusted: every size is capped (limits.h) and every refusal is an import error
// (DomainError::Kind::Import) with an English text of its own, never a library's message.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xlsx/cell.h"
#include "xlsx/limits.h"

namespace mendavor::xlsx {

class Workbook {
 public:
  // Opens an xlsx workbook (Office Open XML spreadsheet, transitional or strict) held in `bytes`,
  // which are copied. Reads the workbook part, its relationships, the styles and the shared
  // strings; worksheets are read later, one by one, by read_sheet().
  // Fails with an import error when the bytes are no xlsx workbook (not a ZIP archive, an old
  // .xls, a password-protected or binary .xlsb workbook, no workbook part), when a part is damaged
  // or not well-formed XML, or when a cap of `limits` is passed. Out of memory gives an internal
  // error.
  static Result<Workbook> open(std::string_view bytes, const Limits& limits = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // The names of the worksheets in workbook order, hidden ones included. Chart sheets and other
  // kinds of sheet are left out, so index 0 is always a worksheet.
  const std::vector<std::string>& sheet_names() const;

  DateSystem date_system() const;

  // Reads the worksheet at `index` of sheet_names() (or the first one named `name`) as the grid of
  // its used range; a worksheet without values gives an empty grid. Formulas give their cached
  // result; merged cells give their value in the top-left cell only.
  // Fails with an import error when there is no such worksheet, its part is missing, damaged or
  // not well-formed, a cell holds something its type does not allow, or a cap is passed (the
  // parts unpacked by earlier calls count towards the total).
  // Not thread-safe: one call at a time per Workbook.
  Result<Grid> read_sheet(std::size_t index);
  Result<Grid> read_sheet(std::string_view name);

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mendavor::xlsx
