// What an audit file must hold before a byte of it is written: every account, journal and
// relation it names is in the file itself, and every value fits the XAF 3.2 schema (text lengths,
// the schema's country and currency lists, amounts and totals of at most two decimals and twenty
// digits, dates the schema's date type holds, period numbers 0 to 999). The export refuses a file
// that would fail any of these instead of writing one that is invalid or leaves bookings out.
//
//   ExportProblems problems;
//   check_export_data(data, journals_without_row, problems);
//   if (!problems.empty()) return fail(export_refusal(year, problems));
//
// Pure functions over records in memory; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/domain_error.h"
#include "xaf/xaf_writer.h"

namespace mendavor::xaf {

// The problems found: how many, and the texts of the first kListed in the order they were added.
class ExportProblems {
 public:
  static constexpr std::size_t kListed = 50;

  void add(std::string text);
  // Adds `other`'s count, and its listed texts while there is room.
  void append(const ExportProblems& other);

  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }
  const std::vector<std::string>& listed() const { return listed_; }

 private:
  std::size_t count_ = 0;
  std::vector<std::string> listed_;
};

// The checks of check_export_data over bookings handed in one at a time, for a file whose bookings
// are read, not held: it keeps the ids named without a row, the first problems and the totals.
// The journals with a row come first, in the file's order, then those without one; finish()
// then adds the problems in check_export_data's order. `data` (its journals unread) must outlive
// the check.
class ExportCheck {
 public:
  // How often an id without a row is named, and its first line (the lowest booking and line).
  struct Naming {
    std::size_t count = 0;
    std::int64_t booking = 0;
    std::int64_t line = 0;
  };

  // Checks the header and master data of `data` at once.
  explicit ExportCheck(const XafExportData& data);

  // The journal whose bookings follow; `has_row` false for one the bookings name without a row.
  void start_journal(std::string_view id, bool has_row);
  void booking(const XafExportTransaction& booking);
  // The totals of the journals with a row, so far; what the file's head carries once all passed.
  const XafTotals& totals() const { return totals_; }
  void finish(ExportProblems& problems) const;

 private:
  struct JournalWithoutRow {
    std::string id;
    std::size_t bookings = 0;
    std::int64_t last_booking = 0;
  };

  const XafExportData& data_;
  std::unordered_set<std::string_view> accounts_;
  std::unordered_set<std::string_view> relations_;
  std::map<std::string, Naming> missing_accounts_;
  std::map<std::string, Naming> missing_relations_;
  std::vector<JournalWithoutRow> without_row_;
  ExportProblems master_values_;
  ExportProblems booking_values_;
  XafTotals totals_;
  bool totals_overflow_ = false;
  bool has_row_ = true;
};

// Checks the file `data` would give, and the year's posted bookings in `journals_without_row`
// (journals that bookings name but that have no row, so the file cannot hold them: each such
// journal is a problem, and their lines are checked as well). Adds, in this order: each journal
// without a row; each account that lines name without a ledger row (once per account, with its
// count of lines and the first of them); each VAT code account without a ledger row; each
// relation that lines name but that does not exist (an empty relation id names none); then every
// value the schema refuses, in the order of the file.
void check_export_data(const XafExportData& data, std::span<const XafExportJournal> journals_without_row,
                       ExportProblems& problems);

// Export: "The audit file of {year} is not written: {n} problem(s) in the books (the first 50
// follow): {text}; {text}; ...". REQUIRES: !problems.empty().
DomainError export_refusal(std::int32_t year, const ExportProblems& problems);

}  // namespace mendavor::xaf
