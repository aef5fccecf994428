// Validation of a written audit file against the published XAF 3.2 schema, kept in
// tests/fixtures/xaf with its source.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::xaf::testing {

// The schema's path in the repository's fixtures.
std::string xaf32_schema_path();

// "" when `document` is valid against the schema; else the validator's messages, one a line.
std::string schema_errors(std::string_view document);

}  // namespace mendavor::xaf::testing
