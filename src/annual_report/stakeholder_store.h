// The statements of the stakeholders register, the per-year profit shares, the capital-mutation
// overview and the two year-end correction bookings. No JSON and no HTTP here.
//
// Every function takes the company the caller has already been allowed to act on and filters
// every statement by it; all are thread-safe. A database failure (a company trigger refusing a
// company that does not exist included) is Storage with SQLite's text. The reading functions
// (list_stakeholders, year_net_result, profit_share_overrides, stakeholder_account_movements)
// are the ones the annual report data set builds its capital block on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "annual_report/stakeholders.h"
#include "core/decimal.h"
#include "core/result.h"
#include "posting/duplicate_search.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

using mendavor::annual_report::AccountMovements;
using mendavor::annual_report::CreateStakeholderBody;
using mendavor::annual_report::ProfitShareRow;
using mendavor::annual_report::Stakeholder;

// ---- stakeholders

// The company's stakeholders by sort order, then name (byte order).
Result<std::vector<Stakeholder>> list_stakeholders(storage::Pool& pool, std::string_view company_id);

// Inserts the stakeholder as given (id, company and texts as they stand) inside a transaction the
// caller holds.
Result<void> insert_stakeholder(storage::DbTransaction& tx, const Stakeholder& stakeholder);

// The new stakeholder of the company under a new id; its id. Checks, in this order: the name is
// not blank (Validation "error.annual_report.name_required"), the role (validate_stakeholder_role),
// share_pct and interest_rate_pct (parse_decimal_field, then 0..100: Validation
// "error.value.out_of_range"), then, in the transaction that inserts it,
// the capital and current account when given (NotFound "LedgerAccount"). The texts are stored as
// sent.
Result<std::string> create_stakeholder(storage::Pool& pool, std::string_view company_id,
                                       const CreateStakeholderBody& body);

// Reads the stakeholder `changes.id` and writes it back merged with the fields `changes` carries,
// in one immediate transaction (a concurrent update is never overwritten with stale values).
// Checks, in this order: the stakeholder exists in the company (NotFound "Stakeholder"), the
// resulting name is not blank (Validation "error.annual_report.name_required"), a given role
// (validate_stakeholder_role), a given share_pct and interest_rate_pct (as the create), a
// given capital or current account (NotFound "LedgerAccount"). Nothing is written on failure.
Result<void> update_stakeholder(storage::Pool& pool, std::string_view company_id, const UpdateStakeholderBody& changes);

// Deletes the stakeholder; its profit shares go with it by the cascading key. False when the
// company has no stakeholder with that id.
Result<bool> delete_stakeholder(storage::Pool& pool, std::string_view company_id, std::string_view id);

// ---- profit shares

// The company's rows of `fiscal_year` by stakeholder id, or of every year (newest first, then by
// stakeholder id); each with `company_id` set to `company_id`.
Result<std::vector<ProfitShareRow>> list_profit_shares(storage::Pool& pool, std::string_view company_id,
                                                       std::optional<std::int32_t> fiscal_year);

// Inserts the row or, for a company, stakeholder and year that has one, replaces its share,
// interest and notes; its id. The texts are stored as given; an absent interest as "0". In one
// immediate transaction with the check that the stakeholder belongs to the company (NotFound
// "Stakeholder" with the id as given otherwise, and nothing written). The first form checks
// before, in this order (Validation): "stakeholder_id is verplicht" for a blank one, then
// "share_pct '{text}' is geen geldig getal" and "fixed_interest_amount '{text}' is geen geldig
// getal", then "error.value.out_of_range" for a fiscal year outside the books' or a share outside
// 0..100. The row's `id` plays no part.
Result<std::int64_t> save_profit_share(storage::Pool& pool, std::string_view company_id, const ProfitShareRow& row);
// The same check and upsert inside a transaction the caller holds (which it commits or drops).
Result<std::int64_t> save_profit_share(storage::DbTransaction& tx, std::string_view company_id,
                                       const ProfitShareRow& row);

// Deletes the company's row with that id. False when there was none.
Result<bool> delete_profit_share(storage::Pool& pool, std::string_view company_id, std::int64_t id);

// ---- the capital-mutation figures

// The year's result: credits minus debits of the posted lines on profit-and-loss accounts,
// leaving out period 0 and bookings in a journal of type `Opening` (a booking whose journal row is
// missing counts). Unreadable amounts count as zero. Failure: Validation kAmountOutOfRange; Storage.
Result<Decimal> year_net_result(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

// A stakeholder's own figures for one year, which win over its defaults.
struct ProfitShareOverride {
  Decimal share_pct;
  Decimal fixed_interest_amount;
};
// The company's rows of the year by stakeholder id, the texts read as decimals (zero when they do
// not parse).
Result<std::unordered_map<std::string, ProfitShareOverride>> profit_share_overrides(storage::Pool& pool,
                                                                                    std::string_view company_id,
                                                                                    std::int32_t fiscal_year);

// The year's posted lines on `account_ids` folded by MovementFold: a line is an opening line when
// its booking lies in period 0 or in a journal of type `Opening`. No account: all zero, nothing
// read. Only the year's own opening entries count; nothing is carried forward from earlier years.
// Failure: Validation kAmountOutOfRange; Storage. The second form reads inside a transaction the
// caller holds.
Result<AccountMovements> stakeholder_account_movements(storage::Pool& pool, std::string_view company_id,
                                                       std::int32_t fiscal_year,
                                                       std::span<const std::string> account_ids);
Result<AccountMovements> stakeholder_account_movements(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year,
                                                       std::span<const std::string> account_ids);

// One element of the overview; the figures are absent for a stakeholder without accounts.
struct CapitalMutationItem {
  Stakeholder stakeholder;
  Decimal share_pct;  // the year's row's share, else the stakeholder's own
  struct Figures {
    AccountMovements movements;
    Decimal interest_allowance;  // the year's row's fixed interest, else zero
    Decimal profit_share;
    Decimal closing_balance;
  };
  std::optional<Figures> figures;
};
struct CapitalMutationOverview {
  Decimal net_result;
  std::vector<CapitalMutationItem> partners;
};
// The overview of every stakeholder of the company, in register order; unrounded.
Result<CapitalMutationOverview> capital_mutation_overview(storage::Pool& pool, std::string_view company_id,
                                                          std::int32_t fiscal_year);

// ---- the year-end corrections

struct CapitalCorrectionRequest {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  std::string stakeholder_id;
  Decimal target_opening_balance;
  std::optional<std::string> target_account_id;
  std::string offset_account_id;
  std::optional<std::string> description;
  std::optional<std::string> journal_id;
  bool force = false;  // book even a correction that looks like an earlier one
};
struct CapitalCorrectionOutcome {
  std::optional<std::int64_t> transaction_id;  // none when the books already agree
  Decimal current_opening_balance;
  Decimal correction;
  std::string target_account_id;
};
// Compares the target with the stakeholder's opening balance (its capital and current accounts,
// or the target account alone when it has neither) and books the difference in period 0 on
// 1 January: the read and the booking in one immediate transaction, so two requests at once book
// once. Checks, in this order: the stakeholder (NotFound "Stakeholder"), a target account (Validation
// "Geen target_account_id opgegeven en vennoot heeft geen capital_account_id"), target and offset
// differ (Validation "target_account_id en offset_account_id moeten verschillend zijn"), the
// date, the open period (PeriodClosed). The journal (the setting `opening_journal`, "BEGIN") is
// made with INSERT OR IGNORE as "Opening balance" of type Opening. No approval rule applies.
// Nothing is written when the difference is zero, on failure, or when the booking looks like an
// earlier one (the warning, unless `force`).
Result<std::variant<posting::DuplicateWarning, CapitalCorrectionOutcome>> book_capital_correction(
    storage::Pool& pool, const CapitalCorrectionRequest& request);

struct InventoryMutationRequest {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  std::string voorraad_account_id;
  std::string kostprijs_account_id;
  // Exactly one of the two: the mutation itself, or the wanted closing balance.
  std::optional<Decimal> mutation_amount;
  std::optional<Decimal> target_closing_balance;
  std::uint8_t period_number = 12;
  std::optional<std::string> journal_id;
  std::optional<std::string> description;
  bool force = false;  // book even a mutation that looks like an earlier one
};
struct InventoryMutationOutcome {
  std::optional<std::int64_t> transaction_id;      // none when there is nothing to book
  std::optional<Decimal> current_closing_balance;  // in the closing-balance form only
  Decimal mutation;
};
// Books the mutation (or the target minus the inventory account's balance of the year, which then
// must exist: NotFound "LedgerAccount") in the memo journal (the setting `memo_journal`, "MEMO",
// made with INSERT OR IGNORE as "Memoriaal" of type Memorial): the read and the booking in one
// immediate transaction. Checks after the balance: the date, the open period (PeriodClosed). No
// approval rule applies. Nothing is written when the mutation is zero, on failure, or when the
// booking looks like an earlier one (the warning, unless `force`).
Result<std::variant<posting::DuplicateWarning, InventoryMutationOutcome>> book_inventory_mutation(
    storage::Pool& pool, const InventoryMutationRequest& request);

}  // namespace mendavor::annual_report::store
