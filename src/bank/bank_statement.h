// The one model every bank statement reader produces (MT940, CSV, CAMT.053): a file of
// statements, each with its entries. Built in memory per import and written as the answer; the
// system never reads it back.
//
// An entry's texts are views, not copies: a statement file of 100,000 entries would otherwise
// cost several heap strings per entry, far more than reading them. They point into the uploaded
// text, which the file keeps, or into texts the file keeps beside it (a cell without its doubled
// quotes, a decoded XML text, a match found for the entry).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/shared_enums.h"
#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor::bank {

// Texts a statement file keeps for its entries to point into. Each kept text stays where it is
// for the life of the store, also when the store moves.
class TextStore {
 public:
  // A view of a copy of `text`, valid as long as this store.
  std::string_view keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;  // of the last block
  std::size_t room_ = 0;        // free bytes at the end of the last block
};

// One line of a statement; its texts are views into the file's texts. The readers fill the first
// block; the match fields stay empty, with confidence 0, until the suggestions fill them.
struct BankEntry {
  std::optional<std::string_view> entry_id;
  Date date;
  std::optional<Date> value_date;
  Decimal amount;  // without sign for MT940 and CSV; the side is `credit_debit`
  CreditDebit credit_debit = CreditDebit::Credit;
  std::optional<std::string_view> counterparty_name;
  std::optional<std::string_view> counterparty_iban;
  std::optional<std::string_view> counterparty_bic;
  std::string_view description;
  std::optional<std::string_view> reference;
  std::optional<std::string_view> transaction_type;
  std::optional<std::string_view> matched_relation_id;
  std::optional<std::string_view> matched_account_id;
  float match_confidence = 0;
  bool booked = false;
  std::optional<std::string_view> matched_invoice_ref;
  std::optional<std::string_view> match_open_item_reason;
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

// A read file: its statements and the texts their entries point into. Moving the file keeps
// every view valid; it cannot be copied.
struct BankStatementFile {
  std::vector<BankStatement> statements;
  SourceFormat source_format = SourceFormat::Csv;
  std::unique_ptr<const std::string> source;  // the uploaded text, for the readers that keep views into it
  TextStore texts;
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
