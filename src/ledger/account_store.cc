// The ledger account store and the balance of one account.
#include <fmt/format.h>

#include "ledger/books.h"
#include "ledger/type_change_guard.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

constexpr std::string_view kLedgerFilter =
    "company_id = ?1 AND (?2 = 0 OR (id LIKE ?3 OR description LIKE ?3)) AND (?4 = 0 OR account_type = ?5) "
    "AND (?6 = 0 OR category = ?7)";

// Only these fixed names ever enter the statement text.
std::string_view ledger_sort_column(const std::optional<std::string>& sort_by) {
  if (sort_by == "account_type") return "account_type";
  if (sort_by == "description") return "description";
  return "id";
}

DomainError out_of_range(std::string_view account_id) {
  return DomainError::internal(fmt::format("the balance of account '{}' is out of the decimal range", account_id));
}

storage::Params ledger_account_params(const LedgerAccount& a) {
  return {a.company_id, a.id, a.description, to_string(a.account_type), a.category, a.rgs_code};
}

}  // namespace

namespace {

// The balance on the pool or inside a transaction the caller holds (a balance read that a write
// in the same transaction relies on).
template <class Db>
Result<AccountBalance> balance_of(Db& db, std::string_view company_id, std::string_view account_id,
                                  std::int32_t fiscal_year, std::optional<std::uint8_t> last_period) {
  auto stored = TRY(
      db.fetch_optional("SELECT * FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company_id, account_id}));
  if (!stored) return fail(DomainError::not_found("LedgerAccount", std::string(account_id)));
  auto account = TRY(storage::read_ledger_account_row(*stored));
  auto rows = TRY(db.fetch_all(
      "SELECT COALESCE(tl.base_amount, tl.amount) AS amount, tl.debit_credit FROM transaction_lines tl "
      "JOIN transactions t ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
      "WHERE tl.company_id = ?1 AND tl.account_id = ?2 AND t.fiscal_year = ?3 AND (?4 = 0 OR t.period_number <= ?5) "
      "AND t.is_posted = 1",
      {company_id, account_id, fiscal_year, last_period ? 1 : 0, last_period.value_or(0)}));
  AccountBalance balance{std::string(account_id), account.description, account.account_type, {}, {}, {}};
  for (const auto& row : rows) {
    // Amounts that do not parse count as zero; an unknown side counts nowhere.
    auto amount = Decimal::parse(row.lenient_text("amount").value_or(""));
    if (!amount) continue;
    auto side = row.lenient_text("debit_credit");
    Decimal* total = side == "Debit" ? &balance.debit : side == "Credit" ? &balance.credit : nullptr;
    if (!total) continue;
    auto sum = total->checked_add(*amount);
    if (!sum) return fail(out_of_range(account_id));
    *total = *sum;
  }
  auto difference = balance.debit.checked_sub(balance.credit);
  if (!difference) return fail(out_of_range(account_id));
  balance.balance = *difference;
  return balance;
}

}  // namespace

Result<AccountBalance> Books::get_balance(std::string_view company_id, std::string_view account_id,
                                          std::int32_t fiscal_year, std::optional<std::uint8_t> last_period) const {
  return balance_of(pool(), company_id, account_id, fiscal_year, last_period);
}

Result<AccountBalance> get_balance(storage::DbTransaction& db, std::string_view company_id, std::string_view account_id,
                                   std::int32_t fiscal_year, std::optional<std::uint8_t> last_period) {
  return balance_of(db, company_id, account_id, fiscal_year, last_period);
}

Result<std::optional<LedgerAccount>> Books::get_ledger_account(std::string_view company_id, std::string_view id) const {
  auto row =
      TRY(pool().fetch_optional("SELECT * FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<LedgerAccount>{};
  return TRY(storage::read_ledger_account_row(*row));
}

Result<PaginatedResult<LedgerAccount>> Books::search_ledger_accounts(std::string_view company_id,
                                                                     const PageRequest& page,
                                                                     const LedgerAccountFilter& filter) const {
  storage::Params params{company_id,
                         filter.search ? 1 : 0,
                         "%" + filter.search.value_or("") + "%",
                         filter.account_type ? 1 : 0,
                         filter.account_type ? to_string(*filter.account_type) : std::string_view{},
                         filter.category ? 1 : 0,
                         filter.category.value_or("")};
  auto total =
      TRY(pool().fetch_int(fmt::format("SELECT COUNT(*) FROM ledger_accounts WHERE {}", kLedgerFilter), params));

  params.emplace_back(std::int64_t{page.per_page});
  params.emplace_back(page.offset());
  auto sql = fmt::format("SELECT * FROM ledger_accounts WHERE {} ORDER BY {} {} LIMIT ?8 OFFSET ?9", kLedgerFilter,
                         ledger_sort_column(page.sort_by), page.sort_dir == "desc" ? "DESC" : "ASC");
  auto rows = TRY(pool().fetch_all(sql, params));
  PaginatedResult<LedgerAccount> result{{}, static_cast<std::uint64_t>(total), page.page, page.per_page};
  result.items = TRY(storage::decode_rows(rows, storage::read_ledger_account_row));
  return result;
}

namespace {
template <class Db>
Result<void> write_ledger_account(Db& db, const LedgerAccount& account) {
  TRY(
      db.execute("INSERT INTO ledger_accounts (company_id, id, description, account_type, category, rgs_code) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 ledger_account_params(account)));
  return {};
}

template <class Db>
Result<bool> has_ledger_account(Db& db, std::string_view company_id, std::string_view id) {
  auto count =
      TRY(db.fetch_int("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return count > 0;
}
}  // namespace

Result<void> Books::insert_ledger_account(const LedgerAccount& account) const {
  return write_ledger_account(pool(), account);
}

Result<void> insert_ledger_account(storage::DbTransaction& db, const LedgerAccount& account) {
  return write_ledger_account(db, account);
}

namespace {

template <class Db>
Result<void> rewrite_ledger_account(Db& db, const LedgerAccount& account) {
  TRY(
      db.execute("UPDATE ledger_accounts SET description = ?3, account_type = ?4, category = ?5, rgs_code = ?6, "
                 "updated_at = datetime('now') WHERE company_id = ?1 AND id = ?2",
                 ledger_account_params(account)));
  return {};
}

template <class Db>
Result<void> require_unused_ledger_account(Db& db, std::string_view company_id, std::string_view id) {
  auto references = TRY(db.fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND account_id = ?2",
                                     {company_id, id}));
  if (references > 0) {
    return fail(DomainError::validation(
        fmt::format("Cannot delete account '{}': {} transaction lines reference it", id, references)));
  }
  return {};
}

// Count and delete under the caller's write lock, so no line can come to use it in between.
Result<void> remove_unused_ledger_account(storage::DbTransaction& db, std::string_view company_id,
                                          std::string_view id) {
  TRY(require_unused_ledger_account(db, company_id, id));
  TRY(db.execute("DELETE FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return {};
}

}  // namespace

Result<void> Books::update_ledger_account(const LedgerAccount& account) const {
  // Checked and changed under one write lock, so no booking lands in between.
  auto db = TRY(pool().begin_immediate());
  TRY(ledger::update_ledger_account(db, account));
  return db.commit();
}

Result<void> update_ledger_account(storage::DbTransaction& db, const LedgerAccount& account) {
  TRY(require_account_type_unchanged_in_closed_periods(db, account));
  return rewrite_ledger_account(db, account);
}

Result<void> Books::delete_ledger_account(std::string_view company_id, std::string_view id) const {
  auto db = TRY(pool().begin_immediate());
  TRY(remove_unused_ledger_account(db, company_id, id));
  TRY(db.commit());
  return {};
}

Result<void> Books::check_ledger_account_unused(std::string_view company_id, std::string_view id) const {
  return require_unused_ledger_account(pool(), company_id, id);
}

Result<void> delete_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return remove_unused_ledger_account(db, company_id, id);
}

Result<void> check_ledger_account_unused(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return require_unused_ledger_account(db, company_id, id);
}

Result<bool> Books::ledger_account_exists(std::string_view company_id, std::string_view id) const {
  return has_ledger_account(pool(), company_id, id);
}

Result<bool> ledger_account_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return has_ledger_account(db, company_id, id);
}

}  // namespace mendavor::ledger
