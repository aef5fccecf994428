// The mapping of the VAT-return boxes (`rubriek`) to ledger accounts (table `ob_rubriek_mapping`):
// per box its accounts and a description. Any text is a box code; a box exists while it has an
// account. The return itself is put together by the front end from this mapping.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

struct ObBox {
  std::string rubriek;
  std::vector<std::string> account_ids;  // ascending, byte order
  std::string description;               // that of the box's lowest account row
};

// The company's boxes in byte order of their codes. Failure: Storage. Thread-safe.
Result<std::vector<ObBox>> list_ob_mapping(storage::Pool& pool, std::string_view company_id);

// Replaces the accounts and description of one box in one database transaction: an account named
// twice is written once, and an empty list removes the box. All or nothing.
// Failure: Storage. Thread-safe.
Result<void> replace_ob_box(storage::Pool& pool, std::string_view company_id, std::string_view rubriek,
                            std::span<const std::string> account_ids, std::string_view description);

}  // namespace mendavor::vat
