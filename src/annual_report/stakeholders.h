// The people who hold a company's capital or sit on its board, their per-year profit shares, and
// the arithmetic of the capital-mutation overview: the folding of a stakeholder's booking lines
// into opening balance and the year's debits and credits, and a stakeholder's share of the result.
//
// Pure records and functions (no SQL, no JSON); thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::annual_report {

// The role texts, in the order the refusal lists them: owner of a sole proprietorship, partner of
// a general or professional partnership, silent and managing partner of a limited partnership,
// shareholder of a BV or NV, board member of a foundation or association, member of a cooperative.
inline constexpr std::array<std::string_view, 7> STAKEHOLDER_ROLES = {
    "owner", "partner", "limited_partner", "managing_partner", "shareholder", "board_member", "member"};

// Passes when `role` equals a role text byte for byte. Failure: Validation "Invalid stakeholder
// role '{role}' (must be one of: owner, partner, ...)".
Result<void> validate_stakeholder_role(std::string_view role);

// One row of `stakeholders`. The decimal texts are kept as the client sent them.
struct Stakeholder {
  std::string id;
  std::string company_id;
  std::string name;
  std::string role = "partner";
  std::string share_pct = "100.00";
  std::optional<std::string> capital_account_id;
  std::optional<std::string> current_account_id;
  std::optional<std::string> interest_rate_pct = "0";
  std::int64_t sort_order = 0;

  // The linked accounts whose bookings make up the stakeholder's capital: the capital account,
  // then the current account, each when set (an empty id counts as set).
  std::vector<std::string> account_ids() const;
};

// One stakeholder's share of one fiscal year (a row of `partner_profit_shares`); also the body of
// the save route, where `id` is ignored and an absent `fixed_interest_amount` means "0".
struct ProfitShareRow {
  std::optional<std::int64_t> id;
  std::optional<std::string> company_id;
  std::string stakeholder_id;
  std::int32_t fiscal_year = 0;
  std::string share_pct;
  std::optional<std::string> fixed_interest_amount;
  std::optional<std::string> notes;
};

// The year's figures of a set of accounts: the opening balance (credit minus debit of the lines in
// period 0 or in an `Opening` journal; positive means the company owes the stakeholder) and the
// debit and credit totals of the other lines, kept apart.
struct AccountMovements {
  Decimal opening_balance;
  Decimal period_debit;
  Decimal period_credit;
};

// Folds booking lines into AccountMovements. An amount that does not parse counts as zero; a side
// other than "Debit" or "Credit" counts nowhere. Not thread-safe (one fold per caller).
class MovementFold {
 public:
  // A line of a booking in `period_number` of a journal of `journal_type` (none when the journal
  // row is missing, which does not make it an opening line). Failure: Validation
  // kAmountOutOfRange when a total leaves the decimal range.
  Result<void> add(std::string_view side, std::string_view amount, std::int64_t period_number,
                   std::optional<std::string_view> journal_type);
  Result<AccountMovements> result() const;

 private:
  Decimal opening_debit_, opening_credit_, period_debit_, period_credit_;
};

// The refusal of figures that leave the exact decimal range (about 7.9e28).
inline constexpr std::string_view kAmountOutOfRange = "amounts out of the exact decimal range";

// Adds `amount` (stored text) to the debit or credit total by `side`; the same rules as
// MovementFold. Used for the year's result.
Result<void> add_to_side(Decimal& debit, Decimal& credit, std::string_view side, std::string_view amount);

// A stakeholder's part of the year's figures.
struct CapitalShare {
  Decimal profit_share;     // net result x share_pct / 100
  Decimal closing_balance;  // opening + credits - debits + interest + profit share, unrounded
};

// Failure: Validation kAmountOutOfRange.
Result<CapitalShare> capital_share(const Decimal& net_result, const Decimal& share_pct, const Decimal& interest,
                                   const AccountMovements& movements);

// A new stakeholder as sent (POST /stakeholders): `name` is required, the rest takes the
// register's defaults.
struct CreateStakeholderBody {
  std::optional<std::string> company_id;
  std::string name;
  std::optional<std::string> role;
  std::optional<std::string> share_pct;
  std::optional<std::string> capital_account_id;
  std::optional<std::string> current_account_id;
  std::optional<std::string> interest_rate_pct;
  std::optional<std::int64_t> sort_order;
};

// The changes to a stored stakeholder (PUT /stakeholders/update): every field but `id` absent or null keeps the
// stored value.
struct UpdateStakeholderBody {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::optional<std::string> share_pct;
  std::optional<std::string> capital_account_id;
  std::optional<std::string> current_account_id;
  std::optional<std::string> interest_rate_pct;
  std::optional<std::int64_t> sort_order;
};

}  // namespace mendavor::annual_report
