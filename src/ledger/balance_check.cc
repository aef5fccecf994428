// The per-company integrity check: the debit/credit balance and the rows that name what is missing.
#include "ledger/balance_check.h"

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/numbers.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::ledger {

namespace {
// Adds up a company's transaction lines by side, looks for rows whose account, journal or relation
// id has no row, and keeps the outcome as settings of that company. check_company_balance streams
// the lines first, then runs the three lookups; it records the outcome and logs warnings only
// after all of them succeeded. A failed read or an overflowing total therefore returns before a
// setting is written. last_balance_check sums nothing: it reads back the settings that
// record_outcome wrote, so the key names in the two must change together.
constexpr std::string_view kLogTarget = "mendavor_api::routes::integrity";

// Every line of the company, through the lines' key (or an index that holds the three columns).
constexpr std::string_view kLineAmounts =
    "SELECT visit_rows(debit_credit, amount, base_amount) FROM transaction_lines WHERE company_id = ?1";

// Each statement walks the company's part of an index that holds the id (the account and
// relation indexes of the lines, the journal index of the bookings), looks each id up by its
// table's key, and counts the rows whose id has no row.
constexpr std::string_view kLinesWithoutAccount =
    "SELECT tl.account_id AS id, COUNT(*) AS n FROM transaction_lines tl WHERE tl.company_id = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM ledger_accounts la WHERE la.company_id = ?1 AND la.id = tl.account_id) "
    "GROUP BY tl.account_id ORDER BY tl.account_id";
// The company is matched in the inner query too, so a journal with the same id in another company
// does not hide a missing one here.
constexpr std::string_view kBookingsWithoutJournal =
    "SELECT t.journal_id AS id, COUNT(*) AS n FROM transactions t WHERE t.company_id = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM journals j WHERE j.company_id = ?1 AND j.id = t.journal_id) "
    "GROUP BY t.journal_id ORDER BY t.journal_id";
// Only this statement skips NULL and empty ids, because a line may have no relation. The account
// and journal statements have no such filter, so an empty id there is counted as missing unless a
// row carries it.
constexpr std::string_view kLinesWithoutRelation =
    "SELECT tl.relation_id AS id, COUNT(*) AS n FROM transaction_lines tl WHERE tl.company_id = ?1 "
    "AND tl.relation_id IS NOT NULL AND tl.relation_id <> '' "
    "AND NOT EXISTS (SELECT 1 FROM relations r WHERE r.company_id = ?1 AND r.id = tl.relation_id) "
    "GROUP BY tl.relation_id ORDER BY tl.relation_id";

DomainError balance_out_of_range() {
  return DomainError::internal("the ledger total is out of the decimal range");
}

// The debit and credit totals over one amount of each line.
struct Sides {
  Decimal debit;
  Decimal credit;

  // Returns false only when the sum leaves the decimal range, and then the total keeps its
  // previous value. NULL text is parsed as empty text.
  bool add(bool debit_side, std::optional<std::string_view> amount_text) {
    auto amount = Decimal::parse(amount_text.value_or(""));
    if (!amount) return true;  // text that is no decimal counts as zero
    Decimal& total = debit_side ? debit : credit;
    auto sum = total.checked_add(*amount);
    if (!sum) return false;
    total = *sum;
    return true;
  }
  // The subtraction is checked separately: with amounts of opposite sign, two totals that are each
  // in range can still have a difference that is not.
  Result<Decimal> difference() const {
    auto difference = debit.checked_sub(credit);
    if (!difference) return fail(balance_out_of_range());
    return *difference;
  }
};

Result<MissingReferences> missing_references(storage::Pool& pool, std::string_view sql, std::string_view company_id) {
  MissingReferences missing;
  for (const storage::Row& row : TRY(pool.fetch_all(sql, {company_id}))) {
    MissingReference reference{row.lenient_text("id").value_or(""), row.lenient_int64("n").value_or(0)};
    // The count covers every id, while the list stops at kListedReferences. With 60 missing ids
    // named by 2 lines each, count is 120 and listed holds the first 50 ids in the statement's
    // order.
    missing.count += reference.count;
    if (missing.listed.size() < MissingReferences::kListedReferences) missing.listed.push_back(std::move(reference));
  }
  return missing;
}

Result<void> record(storage::Pool& pool, std::string_view company_id, std::string_view key, std::string_view value,
                    std::string_view description) {
  return save_setting_value(pool, company_id, key, value, description);
}

// Runs after a sound check as well, so that zeros replace the differences and counts of an earlier
// unsound one. The first setting that fails to save ends the function with its error.
Result<void> record_outcome(storage::Pool& pool, std::string_view company_id, const CompanyBalance& balance) {
  TRY(record(pool, company_id, "integrity_last_check", clock::now_rfc3339(),
             "Last DB integrity check (ISO timestamp)"));
  TRY(record(pool, company_id, "integrity_off_amount", balance.difference.to_string(),
             "Imbalance debit-credit over all transaction lines (0 = balanced)"));
  TRY(record(pool, company_id, "integrity_base_off_amount", balance.base_difference.to_string(),
             "Imbalance debit-credit over the base-currency amounts the reports add up (0 = balanced)"));
  TRY(record(pool, company_id, "integrity_lines_without_account", std::to_string(balance.lines_without_account.count),
             "Transaction lines on an account without a ledger row"));
  TRY(record(pool, company_id, "integrity_bookings_without_journal",
             std::to_string(balance.bookings_without_journal.count), "Bookings in a journal without a row"));
  TRY(record(pool, company_id, "integrity_lines_without_relation", std::to_string(balance.lines_without_relation.count),
             "Transaction lines naming a relation that does not exist"));
  return {};
}

void warn_when_unsound(std::string_view company_id, const CompanyBalance& balance) {
  if (!balance.difference.is_zero()) {
    log::at(log::Level::warn, kLogTarget, "DB-integrity check: company '{}' off by {} (debit {} vs credit {})",
            company_id, balance.difference, balance.debit, balance.credit);
  }
  if (!balance.base_difference.is_zero()) {
    log::at(log::Level::warn, kLogTarget, "DB-integrity check: company '{}' off by {} in base-currency amounts",
            company_id, balance.base_difference);
  }
  const std::pair<std::string_view, const MissingReferences*> kinds[] = {
      {"lines on accounts without a ledger row", &balance.lines_without_account},
      {"bookings in journals without a row", &balance.bookings_without_journal},
      {"lines naming relations that do not exist", &balance.lines_without_relation},
  };
  // front() needs a non-empty list. missing_references adds to the count and lists the first id in
  // the same pass, so a count other than zero means that at least one id is listed.
  for (const auto& [what, missing] : kinds) {
    if (missing->count == 0) continue;
    log::at(log::Level::warn, kLogTarget, "DB-integrity check: company '{}' has {} {} (first: '{}')", company_id,
            missing->count, what, missing->listed.front().id);
  }
}

std::int64_t stored_count(storage::Pool& pool, std::string_view company_id, std::string_view key) {
  // The INT64_MAX limit keeps the cast below from turning a large stored number negative. Text
  // that does not parse within it reads as 0.
  auto count = parse_unsigned(storage::get_own_setting(pool, company_id, key, "0"), INT64_MAX);
  return static_cast<std::int64_t>(count.value_or(0));
}

// Unreadable text counts as zero, so a damaged setting reports the books as balanced instead of
// failing the call.
bool is_zero_text(std::string_view text) {
  auto stored = Decimal::parse(text);
  return !stored || stored->is_zero();
}

}  // namespace

// Both differences are needed: own amounts of 100.00 against 100.00 balance, while their base
// amounts of 92.00 against 91.99 leave a base difference of 0.01.
bool CompanyBalance::sound() const {
  return difference.is_zero() && base_difference.is_zero() && lines_without_account.count == 0 &&
         bookings_without_journal.count == 0 && lines_without_relation.count == 0;
}

Result<CompanyBalance> check_company_balance(storage::Pool& pool, std::string_view company_id) {
  Sides own;
  Sides base;
  bool overflow = false;
  TRY(pool.visit_rows(kLineAmounts, {company_id}, [&](const storage::RowView& row) {
    // Any text other than exactly "Debit" puts the line on the credit side.
    const bool debit = row.text(0) == "Debit";
    auto base_amount = row.text(2);
    // A line without a base amount adds its own amount to the base totals, so base-currency lines
    // count in both sums. The flag is overwritten for each row, so the visit has to end at the
    // first false returned below; otherwise a later row would clear it.
    overflow = !own.add(debit, row.text(1)) || !base.add(debit, base_amount ? base_amount : row.text(1));
    return !overflow;
  }));
  // An overflow is not an error of the visit itself, so it is turned into one here, before the
  // partial totals can be used.
  if (overflow) return fail(balance_out_of_range());
  CompanyBalance balance;
  balance.debit = own.debit;
  balance.credit = own.credit;
  balance.difference = TRY(own.difference());
  balance.base_difference = TRY(base.difference());
  balance.lines_without_account = TRY(missing_references(pool, kLinesWithoutAccount, company_id));
  balance.bookings_without_journal = TRY(missing_references(pool, kBookingsWithoutJournal, company_id));
  balance.lines_without_relation = TRY(missing_references(pool, kLinesWithoutRelation, company_id));
  TRY(record_outcome(pool, company_id, balance));
  warn_when_unsound(company_id, balance);
  return balance;
}

LastBalanceCheck last_balance_check(storage::Pool& pool, std::string_view company_id) {
  LastBalanceCheck last;
  last.last_check = storage::get_own_setting(pool, company_id, "integrity_last_check", "");
  last.off_amount = storage::get_own_setting(pool, company_id, "integrity_off_amount", "0");
  // This covers the own amounts only; the base amounts and the three counts enter through sound
  // below, which applies the same five conditions as CompanyBalance::sound to the stored values.
  last.balanced = is_zero_text(last.off_amount);
  last.base_off_amount = storage::get_own_setting(pool, company_id, "integrity_base_off_amount", "0");
  last.lines_without_account = stored_count(pool, company_id, "integrity_lines_without_account");
  last.bookings_without_journal = stored_count(pool, company_id, "integrity_bookings_without_journal");
  last.lines_without_relation = stored_count(pool, company_id, "integrity_lines_without_relation");
  last.sound = last.balanced && is_zero_text(last.base_off_amount) && last.lines_without_account == 0 &&
               last.bookings_without_journal == 0 && last.lines_without_relation == 0;
  return last;
}

}  // namespace mendavor::ledger
