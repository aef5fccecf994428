// The generated pages and openapi.json for a small route table and module file.
#include <gtest/gtest.h>

#include "api_reference/generate.h"
#include "api_reference/openapi_shape.h"
#include "api_reference/pretty_json.h"
#include "api_reference/reference_fixture.h"

namespace mendavor::testing {
namespace {

// Runs the whole generator on the fixture's routes with one module file, for bank. The match-rules
// routes get no file, which the tests of undescribed modules and routes rely on. Each call builds
// a fresh result, so a caller may change what it gets.
api_reference::Generated generate_fixture() {
  api_reference::ReferenceSet set{{api_reference::ModuleFile{"bank", parse_or_die(fixture_bank_file())}}, {}};
  return api_reference::generate_reference(fixture_routes(), set);
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(GeneratedFiles, OnePagePerMountedModuleBesideTheIndexAndOpenApi) {
  auto generated = generate_fixture();
  std::vector<std::string> names;
  for (const auto& [name, content] : generated.files) names.push_back(name);
  // The names are compared in the order in which files yields them. That is byte order: the hyphen
  // (0x2D) sorts before the dot (0x2E), so bank-match-rules.html comes ahead of bank.html.
  EXPECT_EQ(names, (std::vector<std::string>{"bank-match-rules.html", "bank.html", "index.html", "openapi.json"}));

  const std::string& index = generated.files.at("index.html");
  // The title holds angle brackets and must arrive escaped. The bank module counts three routes,
  // of which list and delete are described and import is not, hence 3 and 2. The index links
  // guide.html as well, although that name is not among the generated files.
  for (std::string_view link : {"href=\"bank.html\"", "href=\"bank-match-rules.html\"", "href=\"guide.html\"",
                                "href=\"openapi.json\"", "Bank &lt;statements&gt;",
                                // routes, of which described
                                "<code>/api/v1/bank</code></td><td>3</td><td>2</td>",
                                "<code>/api/v1/bank/match-rules</code></td><td>1</td><td>0</td>"}) {
    EXPECT_TRUE(contains(index, link)) << link;
  }
  EXPECT_FALSE(contains(index, "<script"));
}

TEST(GeneratedFiles, TheModulePageShowsTheTableAndTheDescriptions) {
  // The page is copied into a string of its own because the generated result is a temporary that
  // ends with this statement; a reference into it would dangle.
  const std::string page = generate_fixture().files.at("bank.html");
  // The size in MiB is rounded to two places: 26279936 / 1048576 = 25.0625, shown as 25.06. The
  // remark behind a limit differs by who answers a larger body, the route itself or a plain 413.
  // Fields inside another field are listed under a dotted name such as lines.amount, and a
  // nullable one shows "or null" behind its type.
  const std::string_view expected[] = {
      "<h1>Bank &lt;statements&gt;</h1>",
      "<p>Statements and their <code>lines</code>.</p>",
      "<p>Amounts are <code>decimal</code> strings.</p>",
      // from the route table
      "key <code>bank.delete</code> or <code>bank.admin</code> in the company the request acts on",
      "key <code>bank.import</code> in the company the request acts on; creates the company it names when missing",
      "26279936 bytes (25.06 MiB) (the route answers a larger body with its own error)",
      "2 MiB (a larger body is refused with 413)",
      // from the file
      "<tr><td><code>year</code></td><td>integer</td><td>no</td><td><code>2025</code></td><td>The fiscal "
      "year.</td></tr>",
      "<tr><td><code>lines.amount</code></td><td>decimal</td><td>yes</td>",
      "<tr><td><code>lines.memo</code></td><td>string or null</td><td>no</td>",
      "<pre>[{&quot;id&quot;: &quot;...&quot;}]</pre>",
      "<tr><td>404</td><td>plain text: <code>Company not found</code></td><td>no such company</td></tr>",
      "<tr><td>409</td><td><code>error.bank.matched</code></td>",
  };
  for (std::string_view part : expected) EXPECT_TRUE(contains(page, part)) << part;

  // The undescribed import still has its entry, after the described routes.
  std::size_t import = page.find("<section id=\"POST--api-v1-bank-import\">");
  // Without this stop, substr(import) below would throw std::out_of_range when the section is
  // missing.
  ASSERT_NE(import, std::string::npos);
  // A missing list section fails here too, since find then gives npos, the largest value, and
  // nothing is greater.
  EXPECT_GT(import, page.find("<section id=\"GET--api-v1-bank-list\">"));
  // The section id is the method, a hyphen and the path with its slashes turned into hyphens,
  // which is why two hyphens follow POST. Using starts_with ties the heading to this very section.
  EXPECT_TRUE(
      page.substr(import).starts_with("<section id=\"POST--api-v1-bank-import\">\n<h2><span "
                                      "class=\"method\">POST</span> <code>/api/v1/bank/import</code></h2>"));
  // The search begins at the import section, so a notice in an earlier section cannot satisfy it.
  EXPECT_TRUE(contains(page.substr(import), "<p class=\"missing\">Not yet described.</p>"));
}

TEST(GeneratedFiles, AModuleWithoutFileStillListsItsRoutes) {
  // With no file there is no title to show, so the heading falls back to the path the module is
  // mounted at. The facts of the route table, such as the missing need for a session, still
  // appear.
  const std::string page = generate_fixture().files.at("bank-match-rules.html");
  EXPECT_TRUE(contains(page, "<h1>/api/v1/bank/match-rules</h1>"));
  EXPECT_TRUE(contains(page, "<p class=\"missing\">This module is not yet described.</p>"));
  EXPECT_TRUE(contains(page, "<code>/api/v1/bank/match-rules/list</code>"));
  EXPECT_TRUE(contains(page, "answers without a session (public)"));
}

// Parses the generated text back instead of looking inside the generator, so the tests see what a
// reader of openapi.json sees. The caller owns the value and may spoil it.
json::Value fixture_openapi() {
  return parse_or_die(generate_fixture().files.at("openapi.json"));
}

// Walks down from value, one object member per key, and returns a reference into value itself, so
// value must outlive the result. An empty key list gives back value. Array elements are not
// reached by keys; callers index as_array() for those.
const json::Value& at(const json::Value& value, std::initializer_list<std::string_view> keys) {
  const json::Value* here = &value;
  for (std::string_view key : keys) {
    here = here->find(key);
    // Throwing names the missing key and ends the one test that asked for it, where a null pointer
    // would be dereferenced on the next step.
    if (here == nullptr) throw std::runtime_error("no member " + std::string(key));
  }
  return *here;
}

TEST(GeneratedFiles, OpenApiHasTheShapeAndTheRouteTable) {
  json::Value doc = fixture_openapi();
  // An empty problem list is the pass result; the checks after it pin the contents.
  EXPECT_EQ(openapi_shape_problems(doc), std::vector<std::string>{});
  EXPECT_EQ(
      json::to_string(at(doc, {"components", "securitySchemes", "session"})),
      R"({"type":"apiKey","in":"header","name":"x-session-id","description":"The session id that POST /api/v1/auth/login answers."})");

  // The reference stays valid because doc is a local that lives to the end of the test.
  const json::Value& remove = at(doc, {"paths", "/api/v1/bank/{id}", "delete"});
  EXPECT_EQ(json::to_string(at(remove, {"x-permission"})),
            R"({"scope":"company","key":"bank.delete","alternative_key":"bank.admin"})");
  // 2 * 1024 * 1024 = 2097152, the number of bytes behind the "2 MiB" of the module page.
  EXPECT_EQ(json::to_string(at(remove, {"x-body-limit"})), "2097152");
  // The path capture comes first and the query parameter after it. The comparison is on text, so
  // both the order of the parameters and the order of the members within each are pinned.
  EXPECT_EQ(
      json::to_string(at(remove, {"parameters"})),
      R"([{"name":"id","in":"path","required":true,"description":"The statement.","schema":{"type":"string","format":"uuid"}},)"
      R"({"name":"company_id","in":"query","required":true,"description":"The company.","schema":{"type":"string"}}])");
  // Errors of one status share one answer, each key kept.
  EXPECT_EQ(at(remove, {"responses", "404", "description"}).as_string(),
            "error.bank.not_found: no such statement; plain text \"Company not found\": no such company");
  // Both 404 errors survive the merge as separate entries, although the description joins them
  // with a semicolon.
  EXPECT_EQ(at(remove, {"responses", "404", "x-errors"}).as_array().size(), 2u);
  // The two errors differ in form: the one with a key uses the shared JSON error schema, the other
  // is plain text, so the one status offers two media types.
  EXPECT_EQ(
      json::to_string(at(remove, {"responses", "404", "content"})),
      R"({"application/json":{"schema":{"$ref":"#/components/schemas/Error"}},"text/plain":{"schema":{"type":"string"}}})");
  // An answer without a body has no content member at all, not an empty one.
  EXPECT_EQ(json::to_string(at(remove, {"responses", "204"})), R"({"description":"No body."})");

  const json::Value& list = at(doc, {"paths", "/api/v1/bank/list", "get"});
  // The default is written as the number 2025, matching the integer type, and not as a string.
  EXPECT_EQ(
      json::to_string(at(list, {"parameters"}).as_array()[0]),
      R"({"name":"year","in":"query","required":false,"description":"The fiscal year.","schema":{"type":"integer","default":2025}})");
  // as_object() is indexed by position here: element 1 is the member after the first, and its
  // value is the list of allowed values. A member added ahead of it would shift the index and
  // break this check.
  EXPECT_EQ(json::to_string(at(list, {"parameters"}).as_array()[1].find("schema")->as_object()[1].second),
            R"(["mt940","camt"])");
  // An answer shown as a list is an array of records with the fields; a nullable field takes null.
  EXPECT_EQ(json::to_string(at(list, {"responses", "200", "content", "application/json", "schema"})),
            R"({"type":"array","items":{"type":"object","properties":{"lines":{"type":"array","items":)"
            R"({"type":"object","properties":{"amount":{"type":"string","format":"decimal","description":"Signed."},)"
            R"("memo":{"type":["string","null"],"description":"Or null."}},"required":["amount"]},)"
            R"("description":"Its lines."}}}})");
  // A shape that is JSON becomes the example; the description is then generic.
  EXPECT_EQ(json::to_string(at(list, {"responses", "200", "content", "application/json", "example"})),
            R"([{"id":"..."}])");
  EXPECT_EQ(at(list, {"responses", "200", "description"}).as_string(), "Success.");

  // Every described route lists the shared answers it can give: the gate's bare 401 and 403
  // behind it, the transport's 400 and the server's 500 everywhere, the company's 404 where a
  // company is named; a status the route lists itself keeps its keys and gains the shared body.
  EXPECT_EQ(json::to_string(at(list, {"responses", "401"})), R"({"$ref":"#/components/responses/Unauthorized"})");
  EXPECT_EQ(json::to_string(at(list, {"responses", "400"})), R"({"$ref":"#/components/responses/BadRequest"})");
  EXPECT_EQ(json::to_string(at(list, {"responses", "500"})), R"({"$ref":"#/components/responses/InternalError"})");
  // These use find directly because a missing member is the expected result, and at would throw on
  // it.
  EXPECT_EQ(list.find("responses")->find("404"), nullptr);
  EXPECT_EQ(list.find("responses")->find("415"), nullptr);
  EXPECT_EQ(json::to_string(at(remove, {"responses", "403"})), R"({"$ref":"#/components/responses/Forbidden"})");
  // The count is still two after the shared 404 is merged in, so the shared answer adds no error
  // entry of its own.
  EXPECT_EQ(at(remove, {"responses", "404", "x-errors"}).as_array().size(), 2u);
  // Searching the serialized text for "content" shows that the shared 403 declares no body, unlike
  // the shared 422 checked next, which is plain text.
  EXPECT_EQ(json::to_string(at(doc, {"components", "responses", "Forbidden"})).find("content"), std::string::npos);
  EXPECT_EQ(json::to_string(at(doc, {"components", "responses", "UnprocessableEntity", "content"})),
            R"({"text/plain":{"schema":{"type":"string"}}})");
  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/match-rules/list", "get", "responses"}).find("401"), nullptr);

  // An undescribed route gets a single default answer and none of the shared ones. This keeps the
  // document valid, as an operation with an empty responses object is reported by the shape check.
  EXPECT_EQ(json::to_string(at(doc, {"paths", "/api/v1/bank/import", "post", "responses"})),
            R"({"default":{"description":"Not yet described."}})");
  // In OpenAPI an empty security list on an operation lifts the requirement set for the whole
  // document, while a missing member inherits it. The public route therefore needs the empty list,
  // and the route behind a session must have none.
  EXPECT_EQ(json::to_string(at(doc, {"paths", "/api/v1/bank/match-rules/list", "get", "security"})), "[]");
  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/list", "get"}).find("security"), nullptr);
}

// A route's operation id is the one its file names; a route without one (described or not) gets
// one made of its method and path, the path's captures as "By...".
TEST(GeneratedFiles, OperationIdsAreTheNamedOnesElseMadeOfThePath) {
  std::string file = fixture_bank_file();
  const std::string_view list_path = R"("path": "/api/v1/bank/list",)";
  // This guards the insertion below: npos plus the length would wrap around to a small offset, and
  // the text would land near the start of the file.
  ASSERT_NE(file.find(list_path), std::string::npos);
  // The member is added to the text before parsing, right behind the path and its comma, so the
  // JSON stays well formed and just this route names its operation.
  file.insert(file.find(list_path) + list_path.size(), R"( "operation_id": "listStatements",)");
  api_reference::ReferenceSet set{{api_reference::ModuleFile{"bank", parse_or_die(file)}}, {}};
  json::Value doc = parse_or_die(api_reference::generate_reference(fixture_routes(), set).files.at("openapi.json"));

  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/list", "get", "operationId"}).as_string(), "listStatements");
  // The id starts with the method in lower case, leaves out /api/v1 and capitalizes each part:
  // DELETE on /api/v1/bank/{id} becomes delete + Bank + ById. A hyphen also splits words, so
  // match-rules turns into MatchRules.
  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/{id}", "delete", "operationId"}).as_string(), "deleteBankById");
  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/import", "post", "operationId"}).as_string(), "postBankImport");
  EXPECT_EQ(at(doc, {"paths", "/api/v1/bank/match-rules/list", "get", "operationId"}).as_string(),
            "getBankMatchRulesList");
  // The module page names the operation of a route that names one.
  const std::string page = api_reference::generate_reference(fixture_routes(), set).files.at("bank.html");
  EXPECT_TRUE(contains(page, "<dt>Operation</dt><dd><code>listStatements</code></dd>"));
  // The first and the last occurrence being the same means there is exactly one, since the line
  // before has ruled out none. Routes with a made-up id show no such entry.
  EXPECT_EQ(page.find("<dt>Operation</dt>"), page.rfind("<dt>Operation</dt>"));
}

// A shape in words describes the answer and the answer's own example stands beside it; a shape that
// is JSON is the example itself.
TEST(GeneratedFiles, AnAnswerExampleStandsBesideAShapeInWords) {
  // The first shape has a bare {statement} inside its list, which does not parse as JSON, so it
  // counts as words. The second parses and so takes the place of an example.
  const std::string file = R"({"prefix": "/api/v1/bank", "title": "t", "summary": "s", "routes": [
    {"method": "GET", "path": "/api/v1/bank/list", "summary": "s",
     "response": {"status": 200, "type": "json", "shape": "{\"items\":[{statement}]}",
                  "example": {"items": [{"id": 7}]},
                  "fields": [{"name": "items", "type": "array<object>", "description": "i"}]}},
    {"method": "DELETE", "path": "/api/v1/bank/{id}", "summary": "s",
     "response": {"status": 200, "type": "json", "shape": "{\"status\":\"deleted\"}"}}
  ]})";
  api_reference::ReferenceSet set{{api_reference::ModuleFile{"bank", parse_or_die(file)}}, {}};
  json::Value doc = parse_or_die(api_reference::generate_reference(fixture_routes(), set).files.at("openapi.json"));

  const json::Value& list = at(doc, {"paths", "/api/v1/bank/list", "get", "responses", "200"});
  EXPECT_EQ(at(list, {"description"}).as_string(), "{\"items\":[{statement}]}");
  EXPECT_EQ(json::to_string(at(list, {"content", "application/json", "example"})), R"({"items":[{"id":7}]})");
  const json::Value& remove = at(doc, {"paths", "/api/v1/bank/{id}", "delete", "responses", "200"});
  // The shape has been used up as the example, so the description falls back to the generic text.
  EXPECT_EQ(at(remove, {"description"}).as_string(), "Success.");
  EXPECT_EQ(json::to_string(at(remove, {"content", "application/json", "example"})), R"({"status":"deleted"})");
}

// An answer of two forms is exactly one of them, each with the common fields and its own; an
// answer keyed by data is an object of like members; a stored document is any of its formats.
TEST(GeneratedFiles, FormsMapsAndDocumentsHaveTheirSchemas) {
  // One module file covers every case, each on a route of the fixture table: the import has a map
  // field, a nullable field of two forms and an answer of two forms, the list answers a map, and
  // the delete answers a document.
  const std::string file = R"({"prefix": "/api/v1/bank", "title": "t", "summary": "s", "routes": [
    {"method": "POST", "path": "/api/v1/bank/import", "summary": "s",
     "body": {"type": "json", "fields": [
       {"name": "counts", "type": "object", "description": "c", "map": {"name": "table", "type": "integer", "description": "n"}},
       {"name": "action", "type": "object", "description": "a", "nullable": true, "forms": [
         {"when": "Move.", "fields": [{"name": "type", "type": "enum: move", "required": true, "description": "t"}]},
         {"when": "Drop.", "fields": [{"name": "type", "type": "enum: drop", "required": true, "description": "t"}]}]}]},
     "response": {"status": 200, "type": "json", "fields": [{"name": "year", "type": "integer", "required": true, "description": "y"}],
                  "forms": [{"when": "Booked.", "fields": [{"name": "status", "type": "enum: booked", "required": true, "description": "b"},
                                                            {"name": "id", "type": "integer", "required": true, "description": "i"}]},
                            {"when": "Nothing to book.", "fields": [{"name": "status", "type": "enum: no-op", "required": true, "description": "n"}]}]}},
    {"method": "GET", "path": "/api/v1/bank/list", "summary": "s",
     "response": {"status": 200, "type": "json", "map": {"name": "key", "type": "string", "description": "The text."}}},
    {"method": "DELETE", "path": "/api/v1/bank/{id}", "summary": "s", "response": {"status": 200, "type": "document"}}
  ]})";
  api_reference::ReferenceSet set{{api_reference::ModuleFile{"bank", parse_or_die(file)}}, {}};
  auto generated = api_reference::generate_reference(fixture_routes(), set);
  json::Value doc = parse_or_die(generated.files.at("openapi.json"));
  // The combined schemas must also pass the general shape check, not just match the texts below.
  EXPECT_EQ(openapi_shape_problems(doc), std::vector<std::string>{});
  // The common field year is repeated at the front of each form, both in the properties and in the
  // required list: year, status, id for the first form and year, status for the second. The "when"
  // text becomes the description of its form.
  EXPECT_EQ(
      json::to_string(at(
          doc, {"paths", "/api/v1/bank/import", "post", "responses", "200", "content", "application/json", "schema"})),
      R"({"oneOf":[{"type":"object","properties":{"year":{"type":"integer","description":"y"},)"
      R"("status":{"type":"string","enum":["booked"],"description":"b"},"id":{"type":"integer","description":"i"}},)"
      R"("required":["year","status","id"],"description":"Booked."},)"
      R"({"type":"object","properties":{"year":{"type":"integer","description":"y"},)"
      R"("status":{"type":"string","enum":["no-op"],"description":"n"}},"required":["year","status"],)"
      R"("description":"Nothing to book."}]})");
  // A map becomes additionalProperties with the type and description of its members. The name
  // given in the map does not appear in the schema, since the real keys are data.
  EXPECT_EQ(json::to_string(at(doc, {"paths", "/api/v1/bank/list", "get", "responses", "200", "content",
                                     "application/json", "schema"})),
            R"({"type":"object","additionalProperties":{"type":"string","description":"The text."}})");
  // The same for a field: one form per type (or null), and an object of like members.
  const json::Value& body =
      at(doc, {"paths", "/api/v1/bank/import", "post", "requestBody", "content", "application/json", "schema"});
  // Two descriptions are kept apart: the one of a member stands inside additionalProperties, the
  // one of the field beside it.
  EXPECT_EQ(json::to_string(at(body, {"properties", "counts"})),
            R"({"type":"object","additionalProperties":{"type":"integer","description":"n"},"description":"c"})");
  // Being nullable adds a third alternative of type null to the two forms, so that null matches
  // exactly one of them. The description of the field stays outside oneOf and holds for all three.
  EXPECT_EQ(json::to_string(at(body, {"properties", "action"})),
            R"({"oneOf":[{"type":"object","properties":{"type":{"type":"string","enum":["move"],"description":"t"}},)"
            R"("required":["type"],"description":"Move."},{"type":"object","properties":{"type":{"type":"string",)"
            R"("enum":["drop"],"description":"t"}},"required":["type"],"description":"Drop."},{"type":"null"}],)"
            R"("description":"a"})");
  const json::Value& download = at(doc, {"paths", "/api/v1/bank/{id}", "delete", "responses", "200", "content"});
  // These checks ask for presence alone, so a further document format can be added without
  // touching them.
  EXPECT_NE(download.find("application/pdf"), nullptr);
  EXPECT_NE(download.find("image/png"), nullptr);
  EXPECT_NE(download.find("application/octet-stream"), nullptr);
  EXPECT_TRUE(contains(generated.files.at("bank.html"), "Nothing to book."));
}

// The shape check itself, on faults a hand edit or a generator slip would make.
TEST(GeneratedFiles, TheShapeCheckFindsBrokenDocuments) {
  // One fault and the one message it must give. The spoil member is a plain function pointer, so
  // the lambdas in the table cannot capture anything.
  struct Case {
    std::string_view name;
    void (*spoil)(json::Value&);
    std::string_view problem;
  };
  // Each entry changes the document in one place. An empty title counts as a missing one, and a
  // security entry must name a scheme that the document declares. The lambdas dereference what
  // find returns, so the paths and members they walk through must stay in the fixture.
  const Case cases[] = {
      {"old version", [](json::Value& d) { d.set("openapi", "3.0.3"); }, "openapi: not \"3.1.x\""},
      {"no title", [](json::Value& d) { d.find("info")->set("title", ""); }, "info.title: missing"},
      {"capture without parameter",
       [](json::Value& d) {
         // This drops the query parameter along with the path one, yet one problem is expected:
         // the check compares the parameters with the captures in the path, here {id}.
         d.find("paths")->find("/api/v1/bank/{id}")->find("delete")->set("parameters", json::Value::array());
       },
       "/api/v1/bank/{id} delete: path parameters do not match the path template"},
      {"no responses",
       [](json::Value& d) {
         d.find("paths")->find("/api/v1/bank/list")->find("get")->set("responses", json::Value::object());
       },
       "/api/v1/bank/list get: has no responses"},
      {"unknown scheme", [](json::Value& d) { d.find("security")->as_array()[0] = parse_or_die(R"({"cookie":[]})"); },
       "security: names the undeclared scheme cookie"},
      {"dangling reference",
       [](json::Value& d) {
         // The expected message spells out the place of the reference as the chain of keys from
         // paths down to schema, joined by dots.
         d.find("paths")
             ->find("/api/v1/bank/{id}")
             ->find("delete")
             ->find("responses")
             ->find("409")
             ->find("content")
             ->find("application/json")
             ->set("schema", parse_or_die(R"({"$ref":"#/components/schemas/Nope"})"));
       },
       "paths./api/v1/bank/{id}.delete.responses.409.content.application/json.schema: the reference "
       "\"#/components/schemas/Nope\" leads nowhere"},
      {"bad status key",
       [](json::Value& d) {
         // The added answer is itself well formed, with an empty description, so the key is the
         // one thing to complain about. The key default is accepted, as the undescribed import
         // route shows.
         d.find("paths")
             ->find("/api/v1/bank/list")
             ->find("get")
             ->find("responses")
             ->set("ok", parse_or_die(R"({"description":""})"));
       },
       "/api/v1/bank/list get responses: the key ok is no status"},
  };
  for (const Case& c : cases) {
    // A fresh document for each case keeps the fault of one from showing up in the next.
    json::Value doc = fixture_openapi();
    c.spoil(doc);
    // The whole list is compared, so a fault that sets off a second message fails just as one that
    // goes unnoticed.
    EXPECT_EQ(openapi_shape_problems(doc), std::vector<std::string>{std::string(c.problem)}) << c.name;
  }
}

TEST(GeneratedFiles, PrettyJsonIsOneMemberPerLineAndReadsBackTheSame) {
  // The sample puts an object inside an array, an escaped quote inside a string and both kinds of
  // empty container into one value.
  json::Value value = parse_or_die(R"({"a":[1,{"b":"x\"y"}],"e":[],"o":{}})");
  // Each level is indented by two spaces, empty arrays and objects stay on the line of their key,
  // and the text ends with a newline.
  EXPECT_EQ(api_reference::pretty_json(value),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x\\\"y\"\n    }\n  ],\n"
            "  \"e\": [],\n  \"o\": {}\n}\n");
  // Reading the text back and comparing values shows that the layout changes whitespace and
  // nothing else.
  EXPECT_EQ(parse_or_die(api_reference::pretty_json(value)), value);
}

}  // namespace
}  // namespace mendavor::testing
