// The statements of the staging inbox.
#include "bank/staging_store.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "crypto/digest.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::bank {
namespace {

std::string_view side_text(CreditDebit side) {
  return side == CreditDebit::Debit ? "Debit" : "Credit";
}

// Only a duplicate of (company_id, dedup_hash) is skipped; every other constraint, and the
// company trigger, still fails the statement.
constexpr std::string_view kInsert =
    "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, "
    "counterparty_name, counterparty_iban, bank_account_iban, suggested_account_id, suggested_relation_id, "
    "suggested_invoice_ref, dedup_hash, repeat_of) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
    "ON CONFLICT (company_id, dedup_hash) DO NOTHING";

// The dedup hashes of one upload's lines. Equal lines (the same five hash texts) are numbered in
// file order, the n-th hashed with "|n"; a hash already given in this upload (a description that
// itself ends in "|2") moves on to the next number, so no line of the upload loses its row.
class UploadHashes {
 public:
  struct Hashes {
    std::string hash;
    std::optional<std::string> repeat_of;  // the first equal line's hash, for a repeat
  };

  Hashes next(std::string_view company_id, std::string_view date, std::string_view amount, std::string_view side,
              std::string_view description) {
    std::string first = staging_dedup_hash(company_id, date, amount, side, description);
    int& repeat = repeats_[key_of(first)];
    Hashes hashes{first, std::nullopt};
    if (++repeat > 1) hashes.hash = staging_dedup_hash(company_id, date, amount, side, description, repeat);
    while (!given_.insert(key_of(hashes.hash)).second) {
      hashes.hash = staging_dedup_hash(company_id, date, amount, side, description, ++repeat);
    }
    if (repeat > 1) hashes.repeat_of = std::move(first);
    return hashes;
  }

 private:
  // A hash's first 64 bits, which tell the lines of one upload apart as well as the whole hash
  // does, at a fraction of its memory (a file holds up to 200,000 lines).
  static std::uint64_t key_of(std::string_view hex) {
    std::uint64_t key = 0;
    std::from_chars(hex.data(), hex.data() + 16, key, 16);
    return key;
  }

  std::unordered_map<std::uint64_t, int> repeats_;  // by the first line's hash: the last number given
  std::unordered_set<std::uint64_t> given_;
};

// The accounts of one upload's statements, and the correction of a line an earlier upload staged
// on the wrong one of them: a reader once put every statement of a multi-account file on the
// file's last account. The dedup hash names no account, so a line of another account with the
// same date, amount, side and description has the same hash; a row is therefore moved only from
// no account, or from another account of this same upload, never from an account this upload does
// not name (that row is another account's own line). Booked and dismissed rows keep theirs.
class AccountCorrection {
 public:
  explicit AccountCorrection(const BankStatementFile& file) {
    for (const BankStatement& statement : file.statements) accounts_.insert(statement.account_iban);
  }

  // After the insert of a line under `hash` was skipped: the row's account set to `account`
  // where the rule above allows it.
  Result<void> correct(storage::DbTransaction& db, std::string_view company_id, std::string_view hash,
                       std::string_view account) const {
    if (account.empty()) return {};
    auto row =
        TRY(db.fetch_optional("SELECT id, bank_account_iban FROM bank_staging_lines "
                              "WHERE company_id = ?1 AND dedup_hash = ?2 AND status = 'unbooked'",
                              {company_id, hash}));
    if (!row) return {};
    std::string staged_on = TRY(row->optional_text("bank_account_iban")).value_or("");
    if (staged_on == account || !(staged_on.empty() || accounts_.contains(staged_on))) return {};
    TRY(db.execute("UPDATE bank_staging_lines SET bank_account_iban = ?1 WHERE company_id = ?2 AND id = ?3",
                   {account, company_id, TRY(row->int64("id"))}));
    return {};
  }

 private:
  std::set<std::string, std::less<>> accounts_;
};

Result<void> stage_entry(storage::DbTransaction& db, std::string_view company_id, const BankStatement& statement,
                         const BankEntry& entry, UploadHashes& hashes, const AccountCorrection& correction) {
  std::string date = format_date(entry.date);
  std::string amount = entry.amount.to_string();
  std::string_view side = side_text(entry.credit_debit);
  auto [hash, repeat_of] = hashes.next(company_id, date, amount, side, entry.description);
  using Text = std::optional<std::string_view>;
  // Every text bound where it lies, none copied: a description may be as long as the upload.
  storage::Params values;
  values.reserve(13);
  for (Text text :
       {Text(company_id), Text(date), Text(amount), Text(side), Text(entry.description), Text(entry.counterparty_name),
        Text(entry.counterparty_iban), Text(statement.account_iban), Text(entry.matched_account_id),
        Text(entry.matched_relation_id), Text(entry.matched_invoice_ref), Text(hash), Text(repeat_of)}) {
    values.emplace_back(text ? storage::Param(storage::TextView{*text}) : storage::Param(nullptr));
  }
  if (TRY(db.execute(kInsert, values)) == 0) TRY(correction.correct(db, company_id, hash, statement.account_iban));
  return {};
}

Result<StagingLine> staging_line_from_row(const storage::Row& row) {
  return StagingLine{
      TRY(row.int64("id")),
      TRY(row.text("statement_date")),
      TRY(row.text("amount")),
      TRY(row.text("debit_credit")),
      TRY(row.text("description")),
      TRY(row.optional_text("counterparty_name")),
      TRY(row.optional_text("counterparty_iban")),
      TRY(row.optional_text("bank_account_iban")),
      TRY(row.optional_text("suggested_account_id")),
      TRY(row.optional_text("suggested_relation_id")),
      TRY(row.optional_text("suggested_invoice_ref")),
      TRY(row.text("imported_at")),
  };
}

}  // namespace

std::string staging_dedup_hash(std::string_view company_id, std::string_view date, std::string_view amount,
                               std::string_view side, std::string_view description, int repeat) {
  // Hashed piece by piece: a description may be as long as the upload, and is not copied.
  crypto::Sha256Stream digest;
  digest.add(company_id);
  for (std::string_view part : {date, amount, side, description}) {
    digest.add("|");
    digest.add(part);
  }
  if (repeat > 1) digest.add(fmt::format("|{}", repeat));
  return digest.hex();
}

Result<void> stage_statement_file(storage::Pool& pool, std::string_view company_id, const BankStatementFile& file) {
  auto db = TRY(pool.begin_immediate());
  UploadHashes hashes;
  AccountCorrection correction(file);
  for (const BankStatement& statement : file.statements) {
    for (const BankEntry& entry : statement.entries) {
      TRY(stage_entry(db, company_id, statement, entry, hashes, correction));
    }
  }
  return db.commit();
}

Result<std::vector<StagingLine>> list_staging_lines(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, statement_date, amount, debit_credit, description, counterparty_name, counterparty_iban, "
      "bank_account_iban, suggested_account_id, suggested_relation_id, suggested_invoice_ref, imported_at "
      "FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked' "
      "ORDER BY imported_at DESC, statement_date DESC, id DESC",
      {company_id}));
  return storage::decode_rows(rows, staging_line_from_row);
}

Result<std::int64_t> count_staging_lines(storage::Pool& pool, std::string_view company_id) {
  return pool.fetch_int("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked'",
                        {company_id});
}

Result<DismissOutcome> dismiss_staging_lines(storage::Pool& pool, std::string_view company_id,
                                             std::span<const std::int64_t> ids) {
  DismissOutcome outcome;
  for (std::int64_t id : ids) {
    const std::int64_t changed = TRY(pool.execute(
        "UPDATE bank_staging_lines SET status = 'dismissed' WHERE company_id = ?1 AND id = ?2 AND status = 'unbooked'",
        {company_id, id}));
    outcome.dismissed += changed;
    if (changed > 0 || std::ranges::find(outcome.not_found, id) != outcome.not_found.end()) continue;
    if (!TRY(pool.fetch_optional("SELECT 1 FROM bank_staging_lines WHERE company_id = ?1 AND id = ?2",
                                 {company_id, id})))
      outcome.not_found.push_back(id);
  }
  return outcome;
}

}  // namespace mendavor::bank
