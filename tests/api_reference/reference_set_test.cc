// Reading the module files: the slug of a prefix, the form check's findings, the folder loader.
#include <gtest/gtest.h>

#include <fstream>

#include "api_reference/reference_fixture.h"
#include "api_reference/reference_set.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

using api_reference::form_problems;

// Tests how module files are read, from the single name to the whole folder. module_slug turns a
// prefix into a file name, form_problems checks one parsed document and returns its findings, and
// load_reference_folder reads a directory into modules and problems. Most form cases are single
// routes wrapped in a valid head, so that a finding can only come from the route. The folder test
// writes real files to a temporary directory and checks which of them load.
TEST(ReferenceSet, ModuleSlugFollowsThePrefix) {
  // What follows "/api/v1/" has its slashes turned into dashes: "bank/match-rules" becomes
  // "bank-match-rules". The bare "/api/v1" leaves nothing to make a name of and has the fixed slug
  // "questions".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/api/v1/bank", "bank"},
      {"/api/v1/bank/match-rules", "bank-match-rules"},
      {"/api/v1/integrations/drafts", "integrations-drafts"},
      {"/api/v1", "questions"},
  };
  for (const auto& [prefix, slug] : cases) EXPECT_EQ(api_reference::module_slug(prefix), slug) << prefix;
}

TEST(ReferenceSet, TheFixtureFileHasTheForm) {
  // Ties the shared fixture to the form check: if the form gains a rule that the fixture breaks,
  // this fails by itself instead of only through the tests that build on it.
  EXPECT_EQ(form_problems(parse_or_die(fixture_bank_file()), "bank.json"), std::vector<std::string>{});
}

// Each case changes one route of a valid file and expects exactly its finding.
TEST(ReferenceSet, FormProblemsNameTheFileAndThePlace) {
  // Both views point into string literals, which live as long as the program, so the table needs
  // no copies.
  struct Case {
    std::string_view route;
    std::string_view problem;
  };
  // Some cases sit right at the edge of a rule. One entry in "forms" is too few, while two pass
  // the count and let the check reach the unknown member of forms[1]. The type "enum: a||b" fails
  // for the empty choice between its bars. An error with both key and text breaks "exactly one"
  // from the side of too many.
  const Case cases[] = {
      {R"({"method":"GET","path":"/api/v1/bank/x","response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].summary: missing"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","querry":[],"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0]: unknown member \"querry\""},
      {R"({"method":"FETCH","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].method: missing or not one of GET, POST, PUT, DELETE, PATCH"},
      {R"({"method":"GET","path":"/bank/x","summary":"s","response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].path: missing or not a path under /api/v1"},
      {R"({"method":"GET","path":"/api/v1/bank/x","operation_id":"get-bank-x","summary":"s","response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].operation_id: not a lowerCamelCase name (a verb first: \"bookTransaction\")"},
      {R"({"method":"GET","path":"/api/v1/bank/x","operation_id":"GetBankX","summary":"s","response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].operation_id: not a lowerCamelCase name (a verb first: \"bookTransaction\")"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s"})", "bank.json: routes[0].response: missing"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":42,"type":"json"}})",
       "bank.json: routes[0].response.status: missing or not an HTTP status"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"docx"}})",
       "bank.json: routes[0].response.type: missing or not one of json, pdf, csv, xml, xlsx, zip, text, html, binary, "
       "sqlite, sql, document, none"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json","forms":[{"when":"w","fields":[]}]}})",
       "bank.json: routes[0].response.forms: not an array of two forms or more"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json","forms":[{"when":"w","fields":[]},{"when":"v","fields":[],"x":1}]}})",
       "bank.json: routes[0].response.forms[1]: unknown member \"x\""},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json","map":{"name":"key","type":"int","description":"d"}}})",
       "bank.json: routes[0].response.map.type: missing or not a known type"},
      {R"({"method":"POST","path":"/api/v1/bank/x","summary":"s","body":{"type":"form"},"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].body.type: missing or not one of json, multipart, text, binary"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","query":[{"name":"year","type":"int","description":"d"}],"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].query[0].type: missing or not a known type"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","query":[{"name":"f","type":"enum: a||b","description":"d"}],"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].query[0].type: missing or not a known type"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","query":[{"name":"year","type":"integer"}],"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].query[0].description: missing"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","query":[{"name":"y","type":"integer","required":"yes","description":"d"}],"response":{"status":200,"type":"json"}})",
       "bank.json: routes[0].query[0].required: not true or false"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json","fields":[{"name":"n","type":"string","nullable":1,"description":"d"}]}})",
       "bank.json: routes[0].response.fields[0].nullable: not true or false"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json","fields":[{"name":"n","type":"string","description":"d","fields":[]}]}})",
       "bank.json: routes[0].response.fields[0].fields: only for object or array<object>"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json"},"errors":[{"status":400,"key":"error.x","text":"t","when":"w"}]})",
       "bank.json: routes[0].errors[0]: needs exactly one of key and text"},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json"},"errors":[{"status":400,"key":"bank.x","when":"w"}]})",
       "bank.json: routes[0].errors[0].key: an error key starts with \"error.\""},
      {R"({"method":"GET","path":"/api/v1/bank/x","summary":"s","response":{"status":200,"type":"json"},"errors":[{"status":400,"key":"error.x"}]})",
       "bank.json: routes[0].errors[0].when: missing"},
  };
  for (const Case& c : cases) {
    // The route becomes routes[0] of a document whose prefix, title and summary are in order,
    // which is why the expected places begin with "routes[0]".
    std::string file = R"({"prefix":"/api/v1/bank","title":"t","summary":"s","routes":[)" + std::string(c.route) + "]}";
    // Compares the whole list, so a case also fails when its one mistake sets off a second
    // finding. A new case therefore needs a route that is valid in everything else.
    EXPECT_EQ(form_problems(parse_or_die(file), "bank.json"), std::vector<std::string>{std::string(c.problem)})
        << c.route;
  }
}

TEST(ReferenceSet, TheDocumentNeedsItsHead) {
  // A missing prefix and an empty summary get different messages, and "routes" as an object is
  // reported like an absent one. The title is fine and must not appear.
  EXPECT_EQ(form_problems(parse_or_die(R"({"title":"t","summary":"","routes":{}})"), "x.json"),
            (std::vector<std::string>{"x.json: (document).prefix: missing",
                                      "x.json: (document).summary: not a non-empty string",
                                      "x.json: routes: missing or not an array"}));
  // With no object to look into there is one finding, not one for each member of the head.
  EXPECT_EQ(form_problems(parse_or_die("[]"), "x.json"), std::vector<std::string>{"x.json: (document): not an object"});
}

// A file that is not JSON, repeats a key, or holds another module's prefix is left out and
// named; the good file next to them loads.
TEST(ReferenceSet, TheFolderLoadsTheGoodFilesAndNamesTheOthers) {
  TempDir dir;
  // The stream is a temporary that is destroyed at the end of the statement, which flushes and
  // closes the file. The loader later reads complete content.
  auto write = [&](const std::string& name, std::string_view text) { std::ofstream(dir / name) << text; };
  write("bank.json", fixture_bank_file());
  // Breaks off after the colon, so the parser fails on the syntax.
  write("broken.json", "{\"prefix\": ");
  // Both values are equal and the rest has the form; the repeated key alone keeps this file out.
  write("twice.json", R"({"prefix":"/api/v1/twice","prefix":"/api/v1/twice","title":"t","summary":"s","routes":[]})");
  // Valid in form, but its prefix gives the slug "bank-match-rules" and the file is called demo.
  write("demo.json", R"({"prefix":"/api/v1/bank/match-rules","title":"t","summary":"s","routes":[]})");
  // Must show up neither as a module nor as a problem: the counts below leave no room for it.
  write("notes.txt", "not a module file");

  auto set = api_reference::load_reference_folder(dir.path());
  // Stops here if the count is off, since the next line reads modules[0]; the same goes for the
  // three problems further down.
  ASSERT_EQ(set.modules.size(), 1u);
  EXPECT_EQ(set.modules[0].slug, "bank");
  ASSERT_EQ(set.problems.size(), 3u);
  // Only the beginning is compared, as the rest of the line is the JSON parser's own wording. The
  // problems are expected in the order of the file names, broken, demo, twice, which is not the
  // order in which they were written.
  EXPECT_TRUE(set.problems[0].starts_with("broken.json: not JSON: ")) << set.problems[0];
  EXPECT_EQ(set.problems[1], "demo.json: prefix /api/v1/bank/match-rules belongs in bank-match-rules.json");
  EXPECT_TRUE(set.problems[2].starts_with("twice.json: not JSON: duplicate key `prefix`")) << set.problems[2];

  // A folder that does not exist yields an empty set of modules and must not throw.
  EXPECT_TRUE(api_reference::load_reference_folder(dir / "missing").modules.empty());
}

}  // namespace
}  // namespace mendavor::testing
