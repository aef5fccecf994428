// The annual report's data set as records: the six section blocks (balance sheet and profit and
// loss), the profit-and-loss chain, the balance check, the stakeholders' capital mutations and the
// fixed-asset movement schedule, each figure of the fiscal year beside the year before. Also the
// two rewrites of built blocks (leaving technical accounts out, posting the result into equity)
// and the capital arithmetic of one stakeholder.
//
// Amounts are kept unrounded; an amount leaves the data set as amount_text(), rounded to two
// decimals only when written. Where a rewrite re-totals a block it adds the amounts as they are
// shown (amount_text read back), so that a total always equals the sum of the figures printed
// above it.
//
// Pure records and functions (no SQL, no JSON); thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::annual_report {

// `amount` rounded half to even to two decimals when it carries more, written in plain notation
// with the decimals it carries ("150.00", "12.5", "0"; never "-0").
std::string amount_text(const Decimal& amount);
// The amount as shown: amount_text() read back (the value rounded to two decimals, never padded).
Decimal shown_amount(const Decimal& amount);

// total += amount, and a - b, exactly. Failure: Validation kAmountOutOfRange when the result
// leaves the decimal range (total unchanged).
Result<void> add_to_total(Decimal& total, const Decimal& amount);
Result<Decimal> difference_of(const Decimal& a, const Decimal& b);

// One mapped account of a section with its signed figures.
struct AccountLine {
  std::string account_id;
  std::string description;
  std::optional<std::string> sub_label;
  Decimal current;
  Decimal previous;
};

struct ReportSection {
  std::int64_t id = 0;
  std::string label;
  bool show_detail = true;
  bool calculated = false;  // shown with zero totals and no accounts; stays out of the block totals
  Decimal current_total;
  Decimal previous_total;
  std::vector<AccountLine> accounts;
  bool post_result_destination = false;  // set on the equity section that received the result
};

// The sections under one root key (a balance-sheet side or a profit-and-loss group).
struct SectionBlock {
  std::string parent;
  std::vector<ReportSection> sections;
  Decimal total_current;  // the non-calculated sections only
  Decimal total_previous;
};

// Rule test of strip_result_accounts: true for an account line that must leave the block.
using ExcludedLine = std::function<bool(const AccountLine&)>;

// Takes the lines for which `excluded` holds out of every non-calculated section of a
// profit-and-loss block and totals the block again from the shown figures of the lines kept. A
// section keeps its place when all its lines leave. Failure: Validation kAmountOutOfRange when a
// total leaves the decimal range (the block may then be half rewritten; the caller drops it).
Result<void> strip_result_accounts(SectionBlock& block, const ExcludedLine& excluded);

// True for the label of the equity section: exactly "eigen vermogen", ASCII letters compared
// without regard to case (no trimming, no other folding).
bool is_equity_label(std::string_view label);

// Adds the result of each year to every equity section of the liabilities block (marking it) and
// totals the block again from the sections' shown totals; true when some section took the result
// in. Failure: as strip_result_accounts.
Result<bool> post_result_to_equity(SectionBlock& liabilities, const Decimal& result_current,
                                   const Decimal& result_previous);

// A figure of the fiscal year beside the previous year's.
struct YearPair {
  Decimal current;
  Decimal previous;
};

struct BalanceCheck {
  Decimal assets_current;
  Decimal liabilities_current;
  Decimal assets_previous;
  Decimal liabilities_previous;
  Decimal diff_current;  // assets minus liabilities
  Decimal diff_previous;
  bool balanced_current = false;  // |diff| < 0.01
  bool balanced_previous = false;
};

// The check of the shown block totals, the liabilities side with the year's result that stands
// apart from its sections (`result_apart`, shown). Failure: Validation kAmountOutOfRange.
Result<BalanceCheck> check_balance(const SectionBlock& assets, const SectionBlock& liabilities,
                                   const YearPair& result_apart);

// ---- the report's own check against the books

// An account with a balance in either year that no block of the report shows (placed nowhere, or
// only in a calculated section or under pl_tax); its balances are debit minus credit.
struct UnplacedAccount {
  std::string account_id;
  std::string description;                  // empty without a ledger row
  std::optional<std::string> account_type;  // "Balance" or "ProfitLoss"; none without a ledger row
  Decimal current;
  Decimal previous;
};

// What keeps the report from agreeing with the books. The defaults report nothing; the data set's
// builder fills them in.
struct ReportChecks {
  bool structure_applied = true;  // the company has a section that a block of the report shows
  std::vector<UnplacedAccount> unplaced_accounts;
  YearPair result_difference;   // the report's result before tax minus the books' net result
  YearPair balance_difference;  // assets minus liabilities (with the result apart), as checked

  // True when a difference of either year is a cent or more.
  bool has_differences() const;
  // True when nothing needs saying: a structure, every account placed, no difference.
  bool clean() const;
};

// ---- the capital block

// One stakeholder's row of the capital block.
struct CapitalMutation {
  std::string id;
  std::string name;
  std::string role;
  Decimal share_pct;  // the year's profit-share row's share, else the stakeholder's own
  std::optional<std::string> capital_account_id;
  std::optional<std::string> current_account_id;
  std::string interest_rate_pct;  // the stored text; "0" when none
  Decimal opening_balance;
  Decimal withdrawals;
  Decimal deposits;
  Decimal interest;
  Decimal share_of_result;
  Decimal closing_balance;
};

// The interest (the year's fixed interest when given, else opening x rate / 100 rounded half to
// even to two decimals), the share of the year result (result x share / 100, likewise rounded)
// and the closing balance (opening + deposits - withdrawals + interest + share) of `row`, whose
// opening balance, withdrawals, deposits and share_pct are set. Failure: Validation
// kAmountOutOfRange.
Result<void> settle_capital_mutation(CapitalMutation& row, const Decimal& interest_rate,
                                     const std::optional<Decimal>& fixed_interest, const Decimal& year_result);

// ---- the fixed-asset block

struct AssetCategoryRow {
  std::string name;
  Decimal opening_cost;
  Decimal opening_depreciation;  // zero or negative
  Decimal opening_book_value;
  Decimal additions;
  Decimal disposals;               // at purchase price
  Decimal depreciation_this_year;  // zero or negative
  Decimal closing_cost;
  Decimal closing_depreciation;
  Decimal closing_book_value;
  std::int64_t depreciation_pct = 0;
};

struct AssetMovementLine {
  std::string asset_id;
  std::string description;
  std::optional<std::string> category;  // as stored
  std::string purchase_date;            // as stored
  Decimal purchase_price;
  Decimal residual_value;
  std::string depreciation_method;
  std::int64_t depreciation_years = 0;
  std::optional<std::string> disposed_date;  // as stored
  Decimal depreciation_this_year;
  Decimal accumulated_depreciation;
  Decimal book_value_end_of_year;
  bool fully_depreciated = false;
};

struct FixedAssetMovements {
  std::vector<AssetCategoryRow> categories;  // by name, byte order
  std::vector<AssetMovementLine> assets;     // in register order
};

// ---- the whole data set

struct AnnualReportData {
  std::string company_id;
  std::string company_name;
  std::string company_city;
  std::string legal_form;
  std::string company_size;
  std::int32_t fiscal_year = 0;
  std::int32_t previous_year = 0;
  std::string generated_at;  // local time, RFC 3339 with offset

  SectionBlock assets;
  SectionBlock liabilities;
  bool post_result_destination = false;
  // The year's result on the liabilities side apart from the sections (before its destination):
  // the result before tax unless it was posted into equity, then zero.
  YearPair result_of_year;
  BalanceCheck check;

  SectionBlock revenue;
  SectionBlock cost_of_sales;
  YearPair gross_margin;
  SectionBlock expenses;
  YearPair operating_result;
  SectionBlock financial;
  YearPair result_before_tax;

  std::vector<std::pair<std::string, std::string>> texts;  // key, value
  std::vector<CapitalMutation> stakeholders;
  FixedAssetMovements fixed_assets;
  ReportChecks checks;
};

}  // namespace mendavor::annual_report
