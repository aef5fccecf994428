// The statements of the staging inbox.
#include "bank/staging_store.h"

#include "crypto/digest.h"
#include "storage/pool.h"

namespace mendavor::bank {
namespace {

std::string_view side_text(CreditDebit side) { return side == CreditDebit::Debit ? "Debit" : "Credit"; }

// Only a duplicate of (company_id, dedup_hash) is skipped; every other constraint, and the
// company trigger, still fails the statement.
constexpr std::string_view kInsert =
    "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, "
    "counterparty_name, counterparty_iban, bank_account_iban, suggested_account_id, suggested_relation_id, "
    "suggested_invoice_ref, dedup_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT (company_id, dedup_hash) DO NOTHING";

Result<void> stage_entry(storage::DbTransaction& db, std::string_view company_id, const BankStatement& statement,
                         const BankEntry& entry) {
  std::string date = format_date(entry.date);
  std::string amount = entry.amount.to_string();
  std::string_view side = side_text(entry.credit_debit);
  std::string hash = staging_dedup_hash(company_id, date, amount, side, entry.description);
  using Text = std::optional<std::string_view>;
  TRY(db.execute(kInsert, {company_id, std::move(date), std::move(amount), side, entry.description,
                           Text(entry.counterparty_name), Text(entry.counterparty_iban), statement.account_iban,
                           Text(entry.matched_account_id), Text(entry.matched_relation_id),
                           Text(entry.matched_invoice_ref), std::move(hash)}));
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
                               std::string_view side, std::string_view description) {
  std::string joined;
  joined.reserve(company_id.size() + date.size() + amount.size() + side.size() + description.size() + 4);
  joined += company_id;
  for (std::string_view part : {date, amount, side, description}) {
    joined += '|';
    joined += part;
  }
  return crypto::sha256_hex(joined);
}

Result<void> stage_statement_file(storage::Pool& pool, std::string_view company_id, const BankStatementFile& file) {
  auto db = TRY(pool.begin_immediate());
  for (const BankStatement& statement : file.statements) {
    for (const BankEntry& entry : statement.entries) TRY(stage_entry(db, company_id, statement, entry));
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
  std::vector<StagingLine> lines;
  lines.reserve(rows.size());
  for (const storage::Row& row : rows) lines.push_back(TRY(staging_line_from_row(row)));
  return lines;
}

Result<std::int64_t> count_staging_lines(storage::Pool& pool, std::string_view company_id) {
  return pool.fetch_int("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked'",
                        {company_id});
}

Result<std::int64_t> dismiss_staging_lines(storage::Pool& pool, std::string_view company_id,
                                           std::span<const std::int64_t> ids) {
  std::int64_t dismissed = 0;
  for (std::int64_t id : ids) {
    dismissed += TRY(pool.execute(
        "UPDATE bank_staging_lines SET status = 'dismissed' WHERE company_id = ?1 AND id = ?2 AND status = 'unbooked'",
        {company_id, id}));
  }
  return dismissed;
}

}  // namespace mendavor::bank
