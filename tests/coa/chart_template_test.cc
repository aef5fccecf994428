// Reading and writing the template format: what refuses a file, what passes unchecked, and the
// written form.
#include "coa/chart_template.h"

#include <gtest/gtest.h>

#include <string>

#include "json/record.h"

namespace mendavor::coa {
namespace {

// A minimal valid template; `extra` is spliced in as further members of the top object.
std::string template_text(std::string_view extra = "") {
  std::string text = R"({"schema_version": "1.0", "id": "mini", "name": {"nl": "Mini"},
    "description": {"nl": "Klein"}, "country": "NL",
    "accounts": [{"id": "1000", "description": {"nl": "Kas"}, "account_type": "Balance"}],
    "journals": [{"id": "MEMO", "description": "Memoriaal", "journal_type": "Memorial"}])";
  text += extra;
  text += "}";
  return text;
}

TEST(ChartTemplateReadTest, AcceptsTheMinimalFileWithDefaults) {
  auto t = read_template(template_text());
  ASSERT_TRUE(t) << t.error().describe();
  EXPECT_EQ(t->id, "mini");
  EXPECT_TRUE(t->branches.empty());
  EXPECT_TRUE(t->default_widgets.empty());
  EXPECT_FALSE(t->icon);
  EXPECT_FALSE(t->tax_year_min);
  EXPECT_FALSE(t->extends);
  ASSERT_EQ(t->accounts.size(), 1u);
  EXPECT_FALSE(t->accounts[0].category);
}

// The minimal template with its first `from` replaced by `to`.
std::string template_with(std::string_view from, std::string_view to) {
  std::string text = template_text();
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct RefusalCase {
  std::string_view name;
  std::string text;
  std::string_view message;  // a part of the reader's error
};

TEST(ChartTemplateReadTest, RefusesFilesThatBreakTheReadingRules) {
  const RefusalCase cases[] = {
      {"missing accounts", template_with(R"("accounts")", R"("other")"), "missing field `accounts`"},
      {"missing nl", template_with(R"({"nl": "Mini"})", R"({"en": "Mini"})"), "missing field `nl`"},
      {"known key twice", template_text(R"(, "country": "BE")"), "duplicate field `country`"},
      {"null list", template_text(R"(, "branches": null)"), "invalid type: null, expected a sequence"},
      {"null required value", template_with(R"("country": "NL")", R"("country": null)"), "invalid type: null"},
      {"plain string for a language object", template_with(R"({"nl": "Mini"})", R"("Mini")"),
       "expected struct I18nString"},
      {"fraction in tax_year_min", template_text(R"(, "tax_year_min": 2024.5)"), "invalid type: floating point"},
      {"tax_year_min past 32 bits", template_text(R"(, "tax_year_min": 3000000000)"), "invalid value"},
      {"number for a text", template_text(R"(, "icon": 7)"), "invalid type: integer `7`"},
      {"second object after the template", template_text() + " {}", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF" + template_text(), "line 1 column 1"},
  };
  for (const RefusalCase& c : cases) {
    auto t = read_template(c.text);
    ASSERT_FALSE(t) << c.name;
    EXPECT_NE(t.error().describe().find(c.message), std::string::npos) << c.name << ": " << t.error().describe();
  }
}

TEST(ChartTemplateReadTest, PassesOverWhatTheFormatDoesNotCheck) {
  // Unknown keys (also repeated, of any shape), unknown kind words, empty lists, null optionals,
  // a further language key and trailing blank lines.
  std::string text = R"({"schema_version": "9", "id": "Not A Slug", "name": {"nl": "N", "xx": "?"},
    "description": {"nl": "D", "en": null}, "country": "nowhere", "icon": null, "extra": [1, {"a": 2}],
    "extra": "again", "accounts": [], "journals": [
      {"id": "j", "description": "J", "journal_type": "Diary"}],
    "tax_year_min": -5})";
  text += "\n\n \t\r\n";
  auto t = read_template(text);
  ASSERT_TRUE(t) << t.error().describe();
  EXPECT_TRUE(t->accounts.empty());
  EXPECT_EQ(t->journals[0].journal_type, "Diary");
  EXPECT_EQ(t->name, (I18nString{"N", {}, {}, {}}));
  EXPECT_EQ(t->tax_year_min, -5);
}

TEST(ChartTemplateWriteTest, LeavesOutAbsentValuesAndAlwaysWritesLists) {
  auto t = read_template(template_text(R"(, "extends": null, "tax_year_min": 2024)"));
  ASSERT_TRUE(t);
  EXPECT_EQ(json::write_to_string(*t),
            R"({"schema_version":"1.0","id":"mini","name":{"nl":"Mini"},"description":{"nl":"Klein"},)"
            R"("country":"NL","tax_year_min":2024,"branches":[],)"
            R"("accounts":[{"id":"1000","description":{"nl":"Kas"},"account_type":"Balance"}],)"
            R"("journals":[{"id":"MEMO","description":"Memoriaal","journal_type":"Memorial"}],)"
            R"("default_widgets":[]})");

  t->extends = "algemeen";
  t->icon = "X";
  EXPECT_NE(json::write_to_string(*t).find(R"("icon":"X","country")"), std::string::npos);
  EXPECT_NE(json::write_to_string(*t).find(R"("default_widgets":[],"extends":"algemeen"})"), std::string::npos);
}

TEST(ChartTemplateWriteTest, SummariesCountAndKeepBothNullableKeys) {
  Template t;
  t.id = "t";
  t.name = {"Naam", "Name", {}, {}};
  t.description = {"Omschrijving", {}, {}, {}};
  t.country = "NL";
  t.accounts.resize(40);
  t.journals.resize(5);
  Template other = t;
  other.id = "u";
  other.icon = "*";
  other.tax_year_min = 2024;
  other.branches = {"a"};

  std::vector<Template> list = {t, other};
  auto summaries = template_summaries(list);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(json::write_to_string(summaries[0]),
            R"({"id":"t","name":{"nl":"Naam","en":"Name"},"description":{"nl":"Omschrijving"},"icon":null,)"
            R"("country":"NL","tax_year_min":null,"branches":[],"account_count":40,"journal_count":5})");
  EXPECT_EQ(summaries[1].id, "u");
  EXPECT_EQ(summaries[1].tax_year_min, 2024);
  EXPECT_TRUE(template_summaries({}).empty());
}

}  // namespace
}  // namespace mendavor::coa
