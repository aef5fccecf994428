// The mapping of the VAT-return boxes (`rubriek`) to ledger accounts (table `ob_rubriek_mapping`):
// per box its accounts and a description. A box is one of the boxes of the Dutch VAT return; it is
// listed while it has an account. The return itself is put together by the front end from this
// mapping.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// The boxes of the Dutch VAT return, as the return form numbers them: supplies at home (1a-1e),
// reverse charge at home (2a), supplies abroad (3a-3c), supplies from abroad (4a, 4b), and the
// settlement: tax due, input tax, reductions, estimates and totals (5a-5g).
inline constexpr std::array<std::string_view, 18> kReturnBoxes = {"1a", "1b", "1c", "1d", "1e", "2a", "3a", "3b", "3c",
                                                                  "4a", "4b", "5a", "5b", "5c", "5d", "5e", "5f", "5g"};

// True when `rubriek` is exactly one of kReturnBoxes (lower case, no blanks). Pure.
bool is_return_box(std::string_view rubriek);

struct ObBox {
  std::string rubriek;
  std::vector<std::string> account_ids;  // ascending, byte order
  std::string description;               // that of the box's lowest account row
};

// The company's boxes in byte order of their codes. Failure: Storage. Thread-safe.
Result<std::vector<ObBox>> list_ob_mapping(storage::Pool& pool, std::string_view company_id);

// Replaces the accounts and description of one box in one database transaction: an account named
// twice is written once, and an empty list removes the box (any stored code, so that a box saved
// before the codes were checked can still be cleared). All or nothing. Failure, nothing written:
// Validation "error.vat.unknown_box|rubriek={code}" for a non-empty list under a code that is no
// return box; NotFound "LedgerAccount" for an account the company does not have; Storage.
// Thread-safe.
Result<void> replace_ob_box(storage::Pool& pool, std::string_view company_id, std::string_view rubriek,
                            std::span<const std::string> account_ids, std::string_view description);

}  // namespace mendavor::vat
