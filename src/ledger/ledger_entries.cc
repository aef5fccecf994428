// The entries of a ledger account: one page statement and one count statement.
#include "ledger/ledger_entries.h"

#include "ledger/paging.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

constexpr std::string_view kEntriesFrom =
    "FROM transaction_lines tl JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE tl.company_id = ?1 AND tl.account_id = ?2 AND t.fiscal_year = ?3 AND t.is_posted = 1";

Result<LedgerEntry> read_entry_row(const storage::Row& row) {
  LedgerEntry entry;
  entry.transaction_id = TRY(row.int64("transaction_id"));
  entry.line_nr = TRY(row.int64("line_nr"));
  entry.journal_id = TRY(row.text("journal_id"));
  entry.date = TRY(row.text("tx_date"));
  entry.tx_description = TRY(row.text("tx_desc"));
  entry.description = TRY(row.text("description"));
  entry.amount = TRY(row.text("amount"));
  entry.debit_credit = TRY(row.text("debit_credit"));
  entry.relation_id = TRY(row.optional_text("relation_id"));
  entry.doc_ref = TRY(row.optional_text("doc_ref"));
  return entry;
}

}  // namespace

Result<PaginatedResult<LedgerEntry>> ledger_entries(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view account_id, std::int32_t fiscal_year,
                                                    const PageRequest& page) {
  const PageRequest bounded = bounded_page(page);
  auto rows =
      TRY(pool.fetch_all(std::string("SELECT tl.*, t.journal_id, t.date AS tx_date, t.description AS tx_desc ") +
                             std::string(kEntriesFrom) + " ORDER BY t.date, t.id, tl.line_nr LIMIT ?4 OFFSET ?5",
                         {company_id, account_id, fiscal_year, std::int64_t{bounded.per_page}, bounded.offset()}));
  PaginatedResult<LedgerEntry> result{{}, 0, page.page == 0 ? 1 : page.page, page.per_page};
  result.items = TRY(storage::decode_rows(rows, read_entry_row));
  auto total = TRY(pool.fetch_int(std::string("SELECT COUNT(*) ") + std::string(kEntriesFrom),
                                  {company_id, account_id, fiscal_year}));
  result.total = static_cast<std::uint64_t>(total);
  return result;
}

}  // namespace mendavor::ledger
