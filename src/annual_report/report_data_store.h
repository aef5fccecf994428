// The statements that only the annual report's data set reads: the company's name and city, and
// every account placement of the company with its ledger account. The other figures come from
// the module's other stores and from the reports' year totals. No JSON and no HTTP here.
//
// Each function filters by the company, borrows one pool connection for its one statement and is
// thread-safe. Failure: Storage with the database's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

// One account placed in a section, with what the chart says of it.
struct MappedAccount {
  std::int64_t section_id = 0;
  std::string account_id;
  std::optional<std::string> sub_label;
  std::optional<std::string> description;  // nothing when the chart has no such account
};

// Every placement of the company, by section id, then the placement's sort order, then account
// id (byte order).
Result<std::vector<MappedAccount>> list_mapped_accounts(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::annual_report::store
