// The fields of the CSV files: what gets quoted.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "exports/export_csv.h"

namespace mendavor::exports {
namespace {

// The separator is a semicolon, so a comma or tab needs no quotes. A quote inside a field is
// doubled, and a carriage return or a line feed alone is enough to require quoting.
TEST(ExportsCsv, EscapeFieldQuotesOnlyWhatBreaksARecord) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b\tc ", "a,b\tc "},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"=1", "=1"},
  };
  for (const auto& [value, field] : cases) EXPECT_EQ(csv_escape_field(value), field) << value;
}

}  // namespace
}  // namespace mendavor::exports
