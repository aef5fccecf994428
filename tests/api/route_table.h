// What each route of the API acts on (tests/api/route_table.txt, whose head describes the form):
// the field naming the record a route changes and a request that succeeds when that record
// exists, or why the route acts on no existing record; and the page-size field of each list route.
// The table holds every write route of the router and no route the router lacks, so the tests
// that walk it cover each route added later too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mendavor::api::testing {

struct RouteRow {
  enum class Kind { Id, Bulk, Clears, None, List };
  int line = 0;  // in route_table.txt
  std::string method;
  std::string path;  // as the router lists it: /api/v1/mailbox/filters/{id}
  Kind kind = Kind::None;
  std::string where;   // "query", "path" or "body" (Id, Bulk, Clears)
  std::string field;   // the id field, or the page-size field of a List
  std::string query;   // without '?': "id=@id&account_id=4000"
  std::string body;    // a JSON body, or empty
  std::string reason;  // None: what the route does instead

  std::string name() const { return method + " " + path; }
};

// Every row of the table, in order. A line the form does not allow fails the calling test.
std::vector<RouteRow> read_route_table();

// `text` with every `token` replaced by `by`.
std::string replaced_all(std::string_view text, std::string_view token, std::string_view by);

}  // namespace mendavor::api::testing
