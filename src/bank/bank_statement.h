// The one model every bank statement reader produces (MT940, CSV, CAMT.053): a file of
// statements, each with its entries. Built in memory per import and written as the answer; the
// system never reads it back.
//
// An entry's texts are views, not copies: a statement file of 100,000 entries would otherwise
// cost several heap strings per entry, far more than reading them. They point into the uploaded
// text, which the file keeps, or into texts the file keeps beside it (a reversal's description, a
// decoded XML text, a match found for the entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/domain_enums.h"

namespace mendavor::bank {

// Texts a statement file keeps for its entries to point into. Each kept text stays where it is
// for the life of the store, also when the store moves.
class TextStore {
 public:
  // A view of a copy of `text`, valid as long as this store.
  std::string_view keep(std::string_view text);
  // Takes over the texts of `other`, which stay where they are, so views into them stay valid
  // as long as this store; `other` is left empty. Texts kept here later still fill this store's
  // last block.
  void adopt(TextStore&& other);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;  // of the last block
  std::size_t room_ = 0;        // free bytes at the end of the last block
};

// An optional view of a text in 12 bytes rather than the 24 of std::optional<std::string_view>:
// the pointer (as two halves, so that the type packs at 4-byte alignment) and a 32-bit length,
// whose largest value means absent. A file has a dozen of them per entry, so their size is most
// of the model's. Reads and compares like std::optional<std::string_view>, and converts to it.
// Texts are parts of an upload, far below 4 GiB.
class OptionalText {
 public:
  constexpr OptionalText() = default;
  constexpr OptionalText(std::nullopt_t) {}           // NOLINT(google-explicit-constructor)
  OptionalText(std::string_view text) { set(text); }  // NOLINT(google-explicit-constructor)
  OptionalText(const char* text) { set(text); }       // NOLINT(google-explicit-constructor)
  template <class T>
  requires std::is_convertible_v<const T&, std::string_view> OptionalText(
      const std::optional<T>& text) {  // NOLINT(google-explicit-constructor)
    if (text) set(*text);
  }

  OptionalText& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  void reset() { *this = OptionalText(); }
  void emplace(std::string_view text) { set(text); }

  bool has_value() const { return length_ != kAbsent; }
  explicit operator bool() const { return has_value(); }
  // REQUIRES: has_value().
  std::string_view operator*() const { return {pointer(), length_}; }
  std::string_view value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  std::string_view value_or(std::string_view fallback) const { return has_value() ? **this : fallback; }
  operator std::optional<std::string_view>() const {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<std::string_view>(**this) : std::nullopt;
  }

  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const OptionalText& a, std::string_view b) { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  template <class T>
  friend bool operator==(const OptionalText& a, const std::optional<T>& b) {
    return b ? a == std::string_view(*b) : !a.has_value();
  }

 private:
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

  void set(std::string_view text) {
    const char* data = text.data();
    std::memcpy(pointer_, &data, sizeof data);
    length_ = static_cast<std::uint32_t>(text.size());
  }
  const char* pointer() const {
    const char* data;
    std::memcpy(&data, pointer_, sizeof data);
    return data;
  }

  std::uint32_t pointer_[2] = {0, 0};
  std::uint32_t length_ = kAbsent;
};

// One line of a statement; its texts are views into the file's texts. The readers fill the first
// block; the match fields stay empty, with confidence 0, until the suggestions fill them.
//
// The fields are laid out for size (a file holds up to kMaxFileEntries of them, and making that
// much fresh memory costs more than reading the file): the date, value date and side sit in the
// padding after the amount's 17 bytes of data.
struct BankEntry {
  // Written out, so that a fresh entry (`entries.emplace_back()`) gets only its members' own
  // initial values: with the implicit constructor it would first be zeroed as a whole, a block
  // store per entry that cost a reader a tenth of its time.
  BankEntry() noexcept {}  // NOLINT(modernize-use-equals-default)

  [[no_unique_address]] Decimal amount;  // without sign for MT940 and CSV; the side is `credit_debit`
  Date date{};
  std::optional<Date> value_date;
  CreditDebit credit_debit = CreditDebit::Credit;
  std::string_view description;
  OptionalText entry_id;
  OptionalText counterparty_name;
  OptionalText counterparty_iban;
  OptionalText counterparty_bic;
  OptionalText reference;
  OptionalText transaction_type;
  OptionalText matched_relation_id;
  OptionalText matched_account_id;
  OptionalText matched_invoice_ref;
  OptionalText match_open_item_reason;
  OptionalText match_account_reason;  // why no account is suggested, when the one found is not in the chart
  float match_confidence = 0;
  bool booked = false;
};

// One statement of one bank account.
struct BankStatement {
  std::string account_iban;
  std::optional<std::string> account_name;
  std::string currency = "EUR";
  Decimal opening_balance;     // 0 when the file gives none
  Decimal closing_balance;     // 0 when the file gives none
  bool opening_given = false;  // whether the file gave the opening balance
  bool closing_given = false;  // whether the file gave the closing balance
  std::optional<Date> from_date;
  std::optional<Date> to_date;
  std::vector<BankEntry> entries;
};

// A line of a CSV file that held no data in any of its columns and was left out, so that the
// user sees what was not read.
struct SkippedLine {
  std::size_t line = 0;  // counted from 1 in the whole file
  std::string reason;
};

// A read file: its statements and the texts their entries point into. Moving the file keeps
// every view valid; it cannot be copied.
struct BankStatementFile {
  std::vector<BankStatement> statements;
  std::vector<SkippedLine> skipped_lines;  // in file order; only the CSV reader leaves lines out
  SourceFormat source_format = SourceFormat::Csv;
  // The text of an MT940 or CSV file was not UTF-8 and was read as Windows-1252.
  bool read_as_windows_1252 = false;
  // The CSV profile whose columns read the file; none for the default mapping and other formats.
  std::optional<std::string> csv_profile;
  std::unique_ptr<const std::string> source;  // the uploaded text, for the readers that keep views into it
  TextStore texts;
};

// What a statement adds up to, so that the user sees whether it holds every line between its
// balances.
struct StatementTotals {
  std::size_t count = 0;
  std::optional<Decimal> credit_total;  // the amounts of the Credit entries; none on overflow
  std::optional<Decimal> debit_total;   // the amounts of the Debit entries; none on overflow
  // opening + credits - debits == closing; none when a balance is not given or a sum overflows.
  std::optional<bool> balanced;
};

inline StatementTotals statement_totals(const BankStatement& statement) {
  StatementTotals totals;
  totals.count = statement.entries.size();
  std::optional<Decimal> credits = Decimal{};
  std::optional<Decimal> debits = Decimal{};
  for (const BankEntry& entry : statement.entries) {
    std::optional<Decimal>& total = entry.credit_debit == CreditDebit::Credit ? credits : debits;
    if (total) total = total->checked_add(entry.amount);
  }
  totals.credit_total = credits;
  totals.debit_total = debits;
  if (!statement.opening_given || !statement.closing_given || !credits || !debits) return totals;
  auto moved = statement.opening_balance.checked_add(*credits);
  if (moved) moved = moved->checked_sub(*debits);
  if (moved) totals.balanced = *moved == statement.closing_balance;
  return totals;
}

// The most entries one uploaded file may hold, over all its statements: an upload is untrusted,
// and every entry costs memory in the model and in the answer.
inline constexpr std::size_t kMaxFileEntries = 200'000;
// The Import error text for a file with more entries than that.
inline constexpr std::string_view kTooManyEntries = "Too many entries: a statement file holds at most 200000";

// Sets from_date and to_date to the earliest and the latest entry date (a bank may list its lines
// newest first); both absent without entries.
inline void set_statement_dates(BankStatement& statement) {
  if (statement.entries.empty()) return;
  Date earliest = statement.entries.front().date;
  Date latest = earliest;
  for (const BankEntry& entry : statement.entries) {
    if (entry.date < earliest) earliest = entry.date;
    if (latest < entry.date) latest = entry.date;
  }
  statement.from_date = earliest;
  statement.to_date = latest;
}

}  // namespace mendavor::bank
