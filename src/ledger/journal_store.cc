// The journal store: journals, bookings with their lines, and the booking counter.
#include <fmt/format.h>

#include "ledger/booking_writes.h"
#include "ledger/books.h"
#include "ledger/type_change_guard.h"
#include "storage/company_rows.h"
#include "storage/kept_state.h"
#include "storage/page_start.h"
#include "storage/period_totals.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

// The filter clause of the booking search, naming only the filters that are given, so the planner
// can use the index of each (a clause such as "(?4 = 0 OR t.fiscal_year = ?5)" can use none).
// The parameter numbers are fixed whichever filters are present: ?1 the company, then each
// filter's switch and value as search_transactions binds them.
std::string transaction_filter_clause(const TransactionFilter& filter) {
  std::string clause = "t.company_id = ?1";
  if (filter.journal_id) clause += " AND t.journal_id = ?3";
  if (filter.fiscal_year) clause += " AND t.fiscal_year = ?5";
  if (filter.period_number) clause += " AND t.period_number = ?7";
  if (filter.search) clause += " AND t.description LIKE ?9";
  if (filter.date_from) clause += " AND t.date >= ?11";
  if (filter.date_to) clause += " AND t.date <= ?13";
  if (filter.posted_only) clause += " AND t.is_posted = 1";
  return clause;
}

std::string_view transaction_sort_column(const std::optional<std::string>& sort_by) {
  if (sort_by == "date") return "t.date";
  if (sort_by == "description") return "t.description";
  if (sort_by == "journal_id") return "t.journal_id";
  return "t.id";
}

bool filters_nothing(const TransactionFilter& filter) {
  return !filter.journal_id && !filter.fiscal_year && !filter.period_number && !filter.search && !filter.date_from &&
         !filter.date_to && !filter.posted_only;
}

// The bookings the filter selects. All of a company's come from the kept counts, which a count of
// every booking of the company would read one by one; a filter is counted by its index.
Result<std::int64_t> count_bookings(storage::Pool& pool, std::string_view company_id, const TransactionFilter& filter,
                                    const std::string& where, const storage::Params& params) {
  if (filters_nothing(filter)) return storage::company_booking_count(pool, company_id);
  return pool.fetch_int(fmt::format("SELECT COUNT(*) FROM transactions t WHERE {}", where), params);
}

// Where a page in number order starts: at `edge`, the first or the last number of a block (by
// the order), and past `offset` bookings from there.
struct BlockStart {
  std::int64_t edge = 0;
  std::int64_t offset = 0;
};

// The bookings of the blocks before the one a page begins in (by the order) are those the block
// counts give them, so a page starts at the edge of its block, past that block's bookings before
// it; a page past the last booking starts in the last block, past all of its bookings. Nothing
// while the counts are not complete, or when the company has no bookings to pass.
Result<std::optional<BlockStart>> start_by_blocks(storage::Lease& lease, std::string_view company_id, bool descending,
                                                  std::int64_t offset) {
  if (!TRY(storage::first_pass_done(lease, "booking_block_counts_complete"))) return std::nullopt;
  const auto blocks = TRY(lease.fetch_all(
      fmt::format("SELECT block, bookings FROM booking_block_counts WHERE company_id = ?1 ORDER BY block {}",
                  descending ? "DESC" : "ASC"),
      {company_id}));
  const auto start = storage::page_start_in_groups(TRY(storage::group_counts(blocks, "bookings")), offset);
  if (!start) return std::nullopt;
  // A block holds the numbers block * 1024 up to (block * 1024) | 1023, which cannot overflow.
  const std::int64_t first = TRY(blocks[start->group].int64("block")) * 1024;
  return BlockStart{descending ? first | 1023 : first, start->offset};
}

// A `transactions` row with its lines.
// On the caller's borrowed connection: a page of bookings reads the lines of each, and under load
// every borrow of its own waits its turn behind the other requests' borrows.
Result<Transaction> read_booking_with_lines(storage::Lease& lease, std::string_view company_id,
                                            const storage::Row& row) {
  Transaction booking = TRY(storage::read_transaction_row(row));
  auto lines = TRY(
      lease.fetch_all("SELECT * FROM transaction_lines WHERE company_id = ?1 AND transaction_id = ?2 ORDER BY line_nr",
                      {company_id, booking.id}));
  booking.lines = TRY(storage::decode_rows(lines, storage::read_transaction_line_row));
  return booking;
}

// The rows of a page, on the caller's borrowed connection. A deep page of all bookings in number
// order starts in the block it begins in; any other page passes over the rows before it.
Result<std::vector<storage::Row>> booking_page_rows(storage::Lease& lease, std::string_view company_id,
                                                    const TransactionFilter& filter, const PageRequest& page,
                                                    std::string where, storage::Params params) {
  const std::string_view column = transaction_sort_column(page.sort_by);
  const bool descending = page.sort_dir != "asc";
  std::optional<BlockStart> start;
  if (page.offset() > 0 && column == "t.id" && filters_nothing(filter)) {
    start = TRY(start_by_blocks(lease, company_id, descending, page.offset()));
  }
  params.emplace_back(std::int64_t{page.per_page});
  params.emplace_back(start ? start->offset : page.offset());
  if (start) {
    where += descending ? " AND t.id <= ?17" : " AND t.id >= ?17";
    params.emplace_back(start->edge);
  }
  return lease.fetch_all(fmt::format("SELECT t.* FROM transactions t WHERE {} ORDER BY {} {} LIMIT ?15 OFFSET ?16",
                                     where, column, descending ? "DESC" : "ASC"),
                         params);
}

}  // namespace

// --- Journals --------------------------------------------------------------------------------

Result<std::optional<Journal>> Books::get_journal(std::string_view company_id, std::string_view id) const {
  auto row = TRY(pool().fetch_optional("SELECT * FROM journals WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<Journal>{};
  return TRY(storage::read_journal_row(*row));
}

Result<std::vector<Journal>> Books::list_journals(std::string_view company_id) const {
  auto rows = TRY(pool().fetch_all("SELECT * FROM journals WHERE company_id = ?1 ORDER BY id", {company_id}));
  return storage::decode_rows(rows, storage::read_journal_row);
}

namespace {
template <class Db>
Result<void> write_journal(Db& db, const Journal& journal) {
  TRY(db.execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES (?1, ?2, ?3, ?4)",
                 {journal.company_id, journal.id, journal.description, to_string(journal.journal_type)}));
  return {};
}
}  // namespace

Result<void> Books::insert_journal(const Journal& journal) const {
  return write_journal(pool(), journal);
}

Result<void> insert_journal(storage::DbTransaction& db, const Journal& journal) {
  return write_journal(db, journal);
}

Result<bool> journal_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  auto count = TRY(db.fetch_int("SELECT COUNT(*) FROM journals WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return count > 0;
}

namespace {
template <class Db>
Result<void> rewrite_journal(Db& db, const Journal& journal) {
  const std::int64_t changed =
      TRY(db.execute("UPDATE journals SET description = ?3, journal_type = ?4 WHERE company_id = ?1 AND id = ?2",
                     {journal.company_id, journal.id, journal.description, to_string(journal.journal_type)}));
  if (changed == 0) return fail(DomainError::not_found("Journal", journal.id));
  return {};
}
}  // namespace

Result<void> Books::update_journal(const Journal& journal) const {
  // Checked and changed under one write lock, so no booking lands in between.
  auto db = TRY(pool().begin_immediate());
  TRY(ledger::update_journal(db, journal));
  return db.commit();
}

Result<void> update_journal(storage::DbTransaction& db, const Journal& journal) {
  TRY(require_journal_type_unchanged_in_closed_periods(db, journal));
  return rewrite_journal(db, journal);
}

Result<void> check_journal_unused(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  auto used = TRY(
      db.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND journal_id = ?2", {company_id, id}));
  if (used > 0) {
    return fail(DomainError::validation(fmt::format("Cannot delete journal '{}': {} transactions exist", id, used)));
  }
  return {};
}

Result<void> delete_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  TRY(check_journal_unused(db, company_id, id));
  TRY(db.execute("DELETE FROM journals WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return {};
}

Result<void> Books::delete_journal(std::string_view company_id, std::string_view id) const {
  // Count and delete under the write lock, so no booking can come to use it in between.
  auto db = TRY(pool().begin_immediate());
  TRY(ledger::delete_journal(db, company_id, id));
  TRY(db.commit());
  return {};
}

// --- Bookings --------------------------------------------------------------------------------

Result<std::optional<Transaction>> Books::get_transaction(std::string_view company_id, std::int64_t id) const {
  auto lease = TRY(pool().acquire());
  auto row =
      TRY(lease.fetch_optional("SELECT * FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<Transaction>{};
  return TRY(read_booking_with_lines(lease, company_id, *row));
}

Result<PaginatedResult<Transaction>> Books::search_transactions(std::string_view company_id,
                                                                const TransactionFilter& filter,
                                                                const PageRequest& page) const {
  auto date_text = [](const std::optional<Date>& d) { return d ? format_date(*d) : std::string(); };
  storage::Params params{company_id,
                         filter.journal_id ? 1 : 0,
                         filter.journal_id.value_or(""),
                         filter.fiscal_year ? 1 : 0,
                         filter.fiscal_year.value_or(0),
                         filter.period_number ? 1 : 0,
                         std::int64_t{filter.period_number.value_or(0)},
                         filter.search ? 1 : 0,
                         filter.search ? "%" + *filter.search + "%" : std::string(),
                         filter.date_from ? 1 : 0,
                         date_text(filter.date_from),
                         filter.date_to ? 1 : 0,
                         date_text(filter.date_to),
                         filter.posted_only ? 1 : 0};
  const std::string where = transaction_filter_clause(filter);
  auto total = TRY(count_bookings(pool(), company_id, filter, where, params));

  auto lease = TRY(pool().acquire());
  auto rows = TRY(booking_page_rows(lease, company_id, filter, page, where, std::move(params)));
  PaginatedResult<Transaction> result{{}, static_cast<std::uint64_t>(total), page.page, page.per_page};
  result.items = TRY(storage::decode_rows(
      rows, [&](const storage::Row& row) { return read_booking_with_lines(lease, company_id, row); }));
  return result;
}

Result<std::int64_t> Books::next_transaction_id(std::string_view company_id) const {
  // One statement increments and returns, so overlapping calls never share a number.
  return pool().fetch_int(kDrawTransactionNumberSql, {company_id});
}

Result<std::int64_t> Books::insert_transaction(const Transaction& booking) const {
  auto db = TRY(pool().begin_immediate());
  std::int64_t id = TRY(write_new_booking(db, booking));
  TRY(db.commit());
  return id;
}

}  // namespace mendavor::ledger
