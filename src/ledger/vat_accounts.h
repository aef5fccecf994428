// The ledger account a VAT amount of a given rate is booked on: the account of the company's VAT
// code with that rate, the claim side for input VAT (a purchase) and the pay side for output VAT
// (a sale). One lookup for every booking the system proposes or makes by itself (the quick
// booking, the proposal of a purchase invoice), so that they agree on where VAT goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::ledger {

enum class VatSide {
  Claim,  // input VAT: `to_claim_account_id`
  Pay,    // output VAT: `to_pay_account_id`
};

// The `to_claim_account_id` (Claim) or `to_pay_account_id` (Pay) of a VAT code of `company_id`
// whose own rate, or a dated rate valid on `date` (ISO text; an empty or unreadable text matches
// no dated rate), equals `rate` as a number, and whose account of that side is set. Codes are
// taken in id order, so the same books always give the same account. Nothing when no code
// qualifies. Failure: Storage. Thread-safe (the pool is).
Result<std::optional<std::string>> find_vat_account(storage::Pool& pool, std::string_view company_id, VatSide side,
                                                    const Decimal& rate, std::string_view date);

// The first code (by id) of `company_id` whose own rate, or a dated rate valid on `date`, equals
// `rate`, whatever its accounts: what a caller names when find_vat_account found nothing, to
// tell a missing code from a code without the account of that side. Failure: Storage.
Result<std::optional<std::string>> find_vat_code_of_rate(storage::Pool& pool, std::string_view company_id,
                                                         const Decimal& rate, std::string_view date);

}  // namespace mendavor::ledger
