// A small route table and module file for the generator's tests: two modules, a public route,
// a keyed write with a capture, and a large upload.
#pragma once

#include <string>

#include "json/json.h"

namespace mendavor::testing {

// Supplies the generator's tests with matching input: a route table as parsed JSON and the text of
// a module file that describes part of it. parse_or_die turns any JSON text into a value and
// throws std::runtime_error with the parser's message when the text is malformed or an object
// repeats a key, so a mistake in a fixture surfaces in the test that uses it. The bank file is
// returned as text, so that a test can either parse it or write it to disk.
inline json::Value parse_or_die(std::string_view text) {
  auto value = json::parse(text, {.reject_duplicate_keys = true});
  if (!value) throw std::runtime_error("fixture is not JSON: " + value.error().text());
  return *value;
}

// What route_list gives for the two modules.
inline json::Value fixture_routes() {
  // The second prefix, "/api/v1/bank/match-rules", begins with the first, so a join that only
  // tested how a path starts could give its route to the wrong module. The tests count on the
  // order GET, POST, DELETE within the bank module.
  return parse_or_die(R"([
{"module":"/api/v1/bank","method":"GET","path":"/api/v1/bank/list","public":false,"permission":{"scope":"read"},"body_limit":{"max_bytes":2097152,"over_limit":"reject"}},
{"module":"/api/v1/bank","method":"POST","path":"/api/v1/bank/import","public":false,"permission":{"scope":"company","key":"bank.import","creates_company":true},"body_limit":{"max_bytes":26279936,"over_limit":"deliver"}},
{"module":"/api/v1/bank","method":"DELETE","path":"/api/v1/bank/{id}","public":false,"permission":{"scope":"company","key":"bank.delete","alternative_key":"bank.admin"},"body_limit":{"max_bytes":2097152,"over_limit":"reject"}},
{"module":"/api/v1/bank/match-rules","method":"GET","path":"/api/v1/bank/match-rules/list","public":true,"permission":{"scope":"read"},"body_limit":{"max_bytes":2097152,"over_limit":"reject"}}
])");
}

// A module file for "/api/v1/bank" describing list and delete (import is left undescribed).
inline std::string fixture_bank_file() {
  // DELETE stands before GET, the reverse of the route table, so a test can tell which of the two
  // orders a result follows. The backslashes belong to the JSON, as a raw string passes them on
  // unchanged, and the text must not contain a closing parenthesis directly followed by a quote,
  // which would end the literal.
  return R"({
  "prefix": "/api/v1/bank",
  "title": "Bank <statements>",
  "summary": "Statements and their `lines`.",
  "notes": ["Amounts are `decimal` strings."],
  "routes": [
    {"method": "DELETE", "path": "/api/v1/bank/{id}", "summary": "Deletes one statement.",
     "path_params": [{"name": "id", "type": "uuid", "required": true, "description": "The statement."}],
     "query": [{"name": "company_id", "type": "string", "required": true, "description": "The company."}],
     "response": {"status": 204, "type": "none", "shape": "No body."},
     "errors": [{"status": 404, "key": "error.bank.not_found", "when": "no such statement"},
                {"status": 404, "text": "Company not found", "when": "no such company"},
                {"status": 409, "key": "error.bank.matched", "when": "a line is matched"}]},
    {"method": "GET", "path": "/api/v1/bank/list", "summary": "Lists the statements.",
     "query": [{"name": "year", "type": "integer", "default": "2025", "description": "The fiscal year."},
               {"name": "format", "type": "enum: mt940|camt", "description": "Only statements read from this format."}],
     "response": {"status": 200, "type": "json", "shape": "[{\"id\": \"...\"}]",
                  "fields": [{"name": "lines", "type": "array<object>", "description": "Its lines.",
                              "fields": [{"name": "amount", "type": "decimal", "required": true, "description": "Signed."},
                                         {"name": "memo", "type": "string", "nullable": true, "description": "Or null."}]}]}}
  ]
})";
}

}  // namespace mendavor::testing
