// The capital routes' work from their requests as sent (amounts as decimal texts) and what each
// did, as shown: the capital-mutation overview of a year with its figures rounded for display,
// and the outcomes of the capital correction and the inventory mutation. No JSON and no HTTP.
//
// Every function takes the company the caller has already been allowed to act on; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"
#include "posting/duplicate_search.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

// ---- the overview

// One stakeholder's line: the figures at most two decimals (half to even, never padded), or the
// error of a partner without capital or current account (and then no figures).
struct CapitalPartnerLine {
  std::string stakeholder_id;
  std::string name;
  std::string role;
  Decimal share_pct;
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> account_ids;
  std::optional<Decimal> opening_balance;
  std::optional<Decimal> withdrawals;
  std::optional<Decimal> contributions;
  std::optional<Decimal> interest_allowance;
  std::optional<Decimal> profit_share_amount;
  std::optional<Decimal> closing_balance;
};

struct CapitalOverview {
  std::int32_t fiscal_year = 0;
  Decimal net_result;  // unrounded
  std::vector<CapitalPartnerLine> partners;
};

// Every stakeholder of the company in register order. Failure: Storage.
Result<CapitalOverview> capital_overview(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

// ---- the capital correction

// POST /capital-mutations/book-correction
struct BookCorrectionBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string stakeholder_id;
  std::string target_opening_balance;
  std::optional<std::string> target_account_id;  // the stakeholder's capital account when absent
  std::string offset_account_id;
  std::optional<std::string> description;
  std::optional<std::string> journal_id;  // the setting `opening_journal` when absent
};

// "no-op" with the current and target opening balances and a correction of 0, or "booked" with
// the booking, the opening balance before, the target, the correction and both accounts.
struct CapitalCorrectionDone {
  std::string status;
  std::optional<std::int64_t> transaction_id;
  std::optional<Decimal> current_opening_balance;         // no-op
  std::optional<Decimal> current_opening_balance_before;  // booked
  Decimal target_opening_balance;
  Decimal correction_amount;
  std::optional<std::string> target_account_id;  // booked
  std::optional<std::string> offset_account_id;  // booked
};

// Books the correction of store::book_capital_correction, or gives the warning of a correction
// like an earlier one (unless `force`). Failure: Validation "target_opening_balance '{text}' is
// geen geldig getal" before anything is read; those of store::book_capital_correction.
Result<std::variant<posting::DuplicateWarning, CapitalCorrectionDone>> correct_opening_capital(
    storage::Pool& pool, std::string_view company_id, const BookCorrectionBody& body, bool force);

// ---- the inventory mutation

// POST /capital-mutations/book-voorraadmutation: `mutation_amount` wins over
// `target_closing_balance` when both are given.
struct BookVoorraadMutationBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string voorraad_account_id;
  std::string kostprijs_account_id;
  std::optional<std::string> target_closing_balance;
  std::optional<std::string> mutation_amount;
  std::optional<std::uint8_t> period_number;  // 12 when absent
  std::optional<std::string> journal_id;      // the setting `memo_journal` when absent
  std::optional<std::string> description;
};

// "no-op" with the current closing balance, or "booked" with the booking, the closing balance
// before, the mutation and both accounts; the target always, none when it was not used.
struct InventoryMutationDone {
  std::string status;
  std::optional<std::int64_t> transaction_id;
  std::optional<std::optional<Decimal>> current_closing_balance;         // no-op; inner none without a target
  std::optional<std::optional<Decimal>> current_closing_balance_before;  // booked; likewise
  std::optional<Decimal> target_closing_balance;
  Decimal correction_amount;
  std::optional<std::string> voorraad_account_id;   // booked
  std::optional<std::string> kostprijs_account_id;  // booked
};

// Books the mutation of store::book_inventory_mutation, or gives the warning of a mutation like
// an earlier one (unless `force`). Checks first, in this order: the two
// accounts differ (Validation "voorraad_account_id en kostprijs_account_id moeten verschillend
// zijn"), the amount given parses (Validation "{field} '{text}' is geen geldig getal"), one is
// given (Validation "Geef mutation_amount óf target_closing_balance mee"); then those of
// store::book_inventory_mutation.
Result<std::variant<posting::DuplicateWarning, InventoryMutationDone>> book_inventory_mutation(
    storage::Pool& pool, std::string_view company_id, const BookVoorraadMutationBody& body, bool force);

}  // namespace mendavor::annual_report
