// The quick search of one company: its relations, ledger accounts, bookings and booking lines
// whose texts contain the search text, at most 10 of each kind.
//
// The text goes into a LIKE pattern ("%" text "%") as a bound parameter and is not escaped, so "%"
// and "_" in it act as wildcards; letters A-Z match in either case. The pattern starts with a
// wildcard, so no index can serve it: each statement reads all of the company's rows of its table
// (through the company's part of an index, never another company's rows) until it has 10 hits.
// This is the one read whose cost grows with the books; the limits keep the answer small.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::search {

struct SearchHit {
  std::string type;  // "relation", "account", "transaction", "transaction_line"
  std::string id;    // a booking's number as decimal text
  std::string label;
  std::string url;  // the front-end page of the kind, with the search text as given (not encoded)
};

// The hits in kind order (relations, accounts, bookings, lines), each kind in the database's
// order. The four statements run one after another, each on a connection of its own, without a
// transaction between them. Failure: Storage with the database's text (no partial answer).
Result<std::vector<SearchHit>> quick_search(storage::Pool& pool, std::string_view company_id, std::string_view text);

}  // namespace mendavor::search
