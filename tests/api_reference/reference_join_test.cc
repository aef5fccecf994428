// The route table against the module files: each mismatch named with its route and file, and
// the routes of a module in the file's order with the undescribed after them.
#include <gtest/gtest.h>

#include "api_reference/reference_fixture.h"
#include "api_reference/reference_join.h"

namespace mendavor::testing {
namespace {

using api_reference::ModuleFile;
using api_reference::ReferenceSet;

// Joins the fixture's route table with module files built in memory and compares what comes out:
// the modules, the order of their routes and the list of problems. module_file parses its text
// through parse_or_die, so a malformed literal throws before the join runs. The problem lists are
// compared as whole vectors, which makes their wording, their order and the absence of further
// findings part of each expectation.
ModuleFile module_file(std::string slug, std::string_view text) {
  return ModuleFile{std::move(slug), parse_or_die(text)};
}

// Reduces a module to one short string per route, such as "DELETE described", so that order and
// description can be compared in a single vector. The method alone is enough to tell the routes
// apart, since the fixture uses each method once per module.
std::vector<std::string> route_order(const api_reference::ModuleEntry& module) {
  std::vector<std::string> out;
  for (const auto& entry : module.routes) {
    out.push_back(entry.listed.find("method")->as_string() + (entry.described ? " described" : " undescribed"));
  }
  return out;
}

TEST(ReferenceJoin, RoutesFollowTheFileAndTheUndescribedComeLast) {
  ReferenceSet set{{module_file("bank", fixture_bank_file())}, {}};
  auto joined = api_reference::join_reference(fixture_routes(), set);

  // An ASSERT, because the lines below index both modules and must not run if one is absent.
  ASSERT_EQ(joined.modules.size(), 2u);
  EXPECT_EQ(joined.modules[0].slug, "bank");
  EXPECT_TRUE(joined.modules[0].document.has_value());
  // The table lists GET, POST, DELETE and the file DELETE, GET. The file's order wins, and POST,
  // which it does not mention, follows at the end.
  EXPECT_EQ(route_order(joined.modules[0]),
            (std::vector<std::string>{"DELETE described", "GET described", "POST undescribed"}));
  EXPECT_EQ(joined.modules[1].slug, "bank-match-rules");
  // No file was given for this module; it still appears, with its slug made from the prefix and
  // without a document.
  EXPECT_FALSE(joined.modules[1].document.has_value());
  EXPECT_EQ(joined.problems,
            (std::vector<std::string>{"not described: POST /api/v1/bank/import (in bank.json)",
                                      "not described: GET /api/v1/bank/match-rules/list (in bank-match-rules.json)"}));
}

TEST(ReferenceJoin, EveryMismatchIsNamed) {
  // One route for each outcome: a good GET, the same GET again, a POST on a path that is served
  // only for GET, a route of the other module, and two good ones that keep import and delete from
  // being reported as undescribed.
  const std::string_view stray = R"({"prefix":"/api/v1/bank","title":"t","summary":"s","routes":[
    {"method":"GET","path":"/api/v1/bank/list","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"GET","path":"/api/v1/bank/list","summary":"again","response":{"status":200,"type":"json"}},
    {"method":"POST","path":"/api/v1/bank/list","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"GET","path":"/api/v1/bank/match-rules/list","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"POST","path":"/api/v1/bank/import","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"DELETE","path":"/api/v1/bank/{id}","summary":"s","response":{"status":204,"type":"none"}}]})";
  // Its list of routes is empty, so the unknown prefix is all there is to find in this file.
  const std::string_view unmounted = R"({"prefix":"/api/v1/gone","title":"t","summary":"s","routes":[]})";
  ReferenceSet set{{module_file("bank", stray), module_file("gone", unmounted)}, {}};

  auto joined = api_reference::join_reference(fixture_routes(), set);
  // Findings in the files come first, in file order, then the routes left undescribed. The
  // match-rules route appears in both groups: a description in the wrong file does not count as
  // describing it.
  EXPECT_EQ(joined.problems, (std::vector<std::string>{
                                 "bank.json: GET /api/v1/bank/list is described twice",
                                 "bank.json: no such route: POST /api/v1/bank/list",
                                 "bank.json: GET /api/v1/bank/match-rules/list belongs in bank-match-rules.json",
                                 "gone.json: no mounted module has the prefix /api/v1/gone",
                                 "not described: GET /api/v1/bank/match-rules/list (in bank-match-rules.json)",
                             }));
  // The first description of a repeated route is the one shown.
  EXPECT_EQ(joined.modules[0].routes[0].described->find("summary")->as_string(), "s");
}

// Two operations under one id would be one call of a generated client; the second is named with
// the first, across module files too.
TEST(ReferenceJoin, AnOperationIdNamesOneOperation) {
  // DELETE takes the id that GET already has, a clash within one file. The id of POST is first
  // used here and taken again by the other file.
  const std::string_view bank = R"({"prefix":"/api/v1/bank","title":"t","summary":"s","routes":[
    {"method":"GET","path":"/api/v1/bank/list","operation_id":"listStatements","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"POST","path":"/api/v1/bank/import","operation_id":"importStatement","summary":"s","response":{"status":200,"type":"json"}},
    {"method":"DELETE","path":"/api/v1/bank/{id}","operation_id":"listStatements","summary":"s","response":{"status":204,"type":"none"}}]})";
  const std::string_view rules = R"({"prefix":"/api/v1/bank/match-rules","title":"t","summary":"s","routes":[
    {"method":"GET","path":"/api/v1/bank/match-rules/list","operation_id":"importStatement","summary":"s","response":{"status":200,"type":"json"}}]})";
  ReferenceSet set{{module_file("bank", bank), module_file("bank-match-rules", rules)}, {}};

  // Together the two files describe all four routes of the table, so the repeated ids are the only
  // problems. Each message names the later operation first and then the one that had the id before
  // it.
  EXPECT_EQ(api_reference::join_reference(fixture_routes(), set).problems,
            (std::vector<std::string>{
                "bank.json: DELETE /api/v1/bank/{id} repeats the operation_id listStatements of GET /api/v1/bank/list",
                "bank-match-rules.json: GET /api/v1/bank/match-rules/list repeats the operation_id importStatement of "
                "POST /api/v1/bank/import",
            }));
}

}  // namespace
}  // namespace mendavor::testing
