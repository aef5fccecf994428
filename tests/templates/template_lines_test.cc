// The stored lines text of a booking template: its exact compact form and what reads back.
#include <gtest/gtest.h>

#include "templates/template_lines.h"

namespace mendavor::templates {
namespace {

TEST(TemplateLinesText, IsCompactWithFiveMembersInOrderAndReadsBack) {
  const std::vector<TemplateLine> lines = {
      {"4100", "huur \"mei\"\n", "1500.00", "Debit", std::nullopt},
      {"1100", "", std::nullopt, "debit", "R\\1"},
  };
  const std::string text = serialize_template_lines(lines);
  EXPECT_EQ(text, R"([{"account_id":"4100","description":"huur \"mei\"\n","amount":"1500.00","debit_credit":"Debit",)"
                  R"("relation_id":null},{"account_id":"1100","description":"","amount":null,"debit_credit":"debit",)"
                  R"("relation_id":"R\\1"}])");
  EXPECT_EQ(parse_template_lines(text), lines);
  EXPECT_EQ(serialize_template_lines({}), "[]");
  EXPECT_EQ(parse_template_lines(" \t[]\r\n"), std::vector<TemplateLine>{});
}

TEST(TemplateLinesText, RefusesWhatIsNoListOfLines) {
  const std::string_view bad[] = {
      R"([] x)",
      R"({"account_id":"4100","description":"","debit_credit":"Debit"})",
      R"([{"account_id":"4100","description":"","amount":12,"debit_credit":"Debit"}])",
      R"([{"account_id":"4100","debit_credit":"Debit"}])",
      R"([{"account_id":"4100","description":"","debit_credit":"Debit","debit_credit":"Debit"}])",
      "kapot",
      "",
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    auto parsed = parse_template_lines(text);
    ASSERT_FALSE(parsed);
    EXPECT_FALSE(parsed.error().describe().empty());
  }
}

}  // namespace
}  // namespace mendavor::templates
