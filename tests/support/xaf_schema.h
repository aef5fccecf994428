// Validation of a written audit file against the published XAF 3.2 schema, which lies in the
// shared fixtures beside the repository (../shared/fixtures/xaf, or a folder further up, or
// MENDAVOR_SHARED_FIXTURES).
#pragma once

#include <string>
#include <string_view>

namespace mendavor::xaf::testing {

// The schema's path: MENDAVOR_SHARED_FIXTURES, else the nearest shared/fixtures above the
// repository.
std::string xaf32_schema_path();

// "" when `document` is valid against the schema; else the validator's messages, one a line.
std::string schema_errors(std::string_view document);

}  // namespace mendavor::xaf::testing
