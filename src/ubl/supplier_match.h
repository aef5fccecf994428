// The relation of a company that a purchase invoice's supplier is: by VAT identifier first, then
// by name in any ASCII letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::ubl {

struct MatchedRelation {
  std::string id;
  std::string name;
};

// The first relation of `company_id` whose `tax_ident` equals `vat_id` exactly (when there is one),
// else the first whose name equals `name` with the ASCII letters folded (nothing trimmed).
// Never fails: a failing statement counts as no match. Thread-safe.
std::optional<MatchedRelation> find_supplier_relation(storage::Pool& pool, std::string_view company_id,
                                                      const std::optional<std::string>& vat_id, std::string_view name);

}  // namespace mendavor::ubl
