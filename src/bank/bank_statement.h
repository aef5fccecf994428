// The one model every bank statement reader produces (MT940, CSV, later CAMT.053): a file of
// statements, each with its entries. Built in memory per import and written as the answer; the
// system never reads it back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/shared_enums.h"
#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor::bank {

// One line of a statement. The readers fill the first block; the match fields stay empty, with
// confidence 0, until the suggestions fill them.
struct BankEntry {
  std::optional<std::string> entry_id;
  Date date;
  std::optional<Date> value_date;
  Decimal amount;  // without sign for MT940 and CSV; the side is `credit_debit`
  CreditDebit credit_debit = CreditDebit::Credit;
  std::optional<std::string> counterparty_name;
  std::optional<std::string> counterparty_iban;
  std::optional<std::string> counterparty_bic;
  std::string description;
  std::optional<std::string> reference;
  std::optional<std::string> transaction_type;
  std::optional<std::string> matched_relation_id;
  std::optional<std::string> matched_account_id;
  float match_confidence = 0;
  bool booked = false;
  std::optional<std::string> matched_invoice_ref;
  std::optional<std::string> match_open_item_reason;
};

// One statement of one bank account.
struct BankStatement {
  std::string account_iban;
  std::optional<std::string> account_name;
  std::string currency = "EUR";
  Decimal opening_balance;
  Decimal closing_balance;
  std::optional<Date> from_date;
  std::optional<Date> to_date;
  std::vector<BankEntry> entries;
};

struct BankStatementFile {
  std::vector<BankStatement> statements;
  SourceFormat source_format = SourceFormat::Csv;
};

// The most entries one uploaded file may hold, over all its statements: an upload is untrusted,
// and every entry costs memory in the model and in the answer.
inline constexpr std::size_t kMaxFileEntries = 200'000;
// The Import error text for a file with more entries than that.
inline constexpr std::string_view kTooManyEntries = "Too many entries: a statement file holds at most 200000";

// Sets from_date and to_date from the first and the last entry in file order (not the earliest
// and latest date); both absent without entries.
inline void set_statement_dates(BankStatement& statement) {
  if (statement.entries.empty()) return;
  statement.from_date = statement.entries.front().date;
  statement.to_date = statement.entries.back().date;
}

}  // namespace mendavor::bank
