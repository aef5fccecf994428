// What the reader tests keep of a read statement file: the entries' texts are views into the
// file, so the file is kept with them.
#pragma once

#include <cstddef>
#include <utility>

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

}  // namespace mendavor::bank
