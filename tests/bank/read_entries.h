// What the reader tests keep of a read statement file: the entries' texts are views into the
// file, so the file is kept with them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::bank {

// The one entry of a file of one statement with one entry (an empty entry otherwise).
struct ReadEntry {
  BankStatementFile file;
  BankEntry entry;
};

// The entries of a file's first statement (none when the file has none).
struct ReadEntries {
  BankStatementFile file;

  std::size_t size() const { return file.statements.empty() ? 0 : file.statements[0].entries.size(); }
  const BankEntry& operator[](std::size_t i) const { return file.statements[0].entries[i]; }
  const BankEntry& at(std::size_t i) const { return file.statements.at(0).entries.at(i); }
};

// A statement's account, balances (signed; "-" when the file gives none), count, sums by side
// and whether it balances, in one line, so that a table of files can list what each must read.
inline std::string figures_of(const BankStatement& statement) {
  StatementTotals totals = statement_totals(statement);
  auto balance = [](bool given, const Decimal& amount) { return given ? amount.to_string() : std::string("-"); };
  auto sum = [](const std::optional<Decimal>& total) { return total ? total->to_string() : std::string("?"); };
  return fmt::format("{} open {} close {} n {} C {} D {} {}", statement.account_iban,
                     balance(statement.opening_given, statement.opening_balance),
                     balance(statement.closing_given, statement.closing_balance), totals.count,
                     sum(totals.credit_total), sum(totals.debit_total),
                     !totals.balanced   ? "unknown"
                     : *totals.balanced ? "balanced"
                                        : "unbalanced");
}

inline std::vector<std::string> figures_of(const BankStatementFile& file) {
  std::vector<std::string> figures;
  for (const BankStatement& statement : file.statements) figures.push_back(figures_of(statement));
  return figures;
}

}  // namespace mendavor::bank
