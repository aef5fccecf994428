// The report definition as stored text: what reads and how it is written back (the normalised
// form), the exact refusals with their paths and positions, and every key of the consistency check
// in its order.
#include <gtest/gtest.h>

#include <string>

#include "custom_reports/report_config.h"
#include "custom_reports/validate_report_config.h"

namespace mendavor::custom_reports {
namespace {

// The least a definition needs: account rows and a total column.
constexpr std::string_view kMinimal = R"({"rows":{"type":"account"},"columns":{"type":"total"}})";

// The whole text is compared, so this pins the writer's key order and every default at once. The
// five nullable filters come out as null when they were not sent, while `dimension_filters` is an
// empty list, since null is refused for it on reading. Both thresholds carry ".0" even though they
// are whole numbers, and `top_n`, an integer, does not. Changing a default in the reader or the
// order of keys in the writer means changing this constant too.
constexpr std::string_view kMinimalStored =
    R"({"rows":{"type":"account"},"columns":{"type":"total"},"measure":"debit_minus_credit",)"
    R"("filter":{"account_range":null,"account_ids":null,"journal_ids":null,"date_range":null,"relation_ids":null,)"
    R"("dimension_filters":[]},"sort":{"by":"label","direction":"asc"},)"
    R"("insights":{"enabled":false,"percent_threshold":20.0,"amount_threshold":100.0,"top_n":5}})";

// `kMinimal` with `members` added at its end (",..." included by the caller).
std::string with(std::string_view members) {
  std::string text(kMinimal);
  // Inserting before the last character keeps the closing brace at the end. `kMinimal` is 54
  // characters long, so the insertion index is 53 and the first added character, the caller's
  // comma, becomes column 54 of the text. The refusal cases count from there: in `,"sort":null`
  // the comma is 54, the key 55 to 60, the colon 61 and null ends at 65, the column that case
  // expects. Changing the length of `kMinimal` shifts the expected columns of the cases built with
  // this helper.
  text.insert(text.size() - 1, members);
  return text;
}

// The stored form of `text`, or the reading error's text.
std::string stored(std::string_view text) {
  auto config = parse_report_config(text);
  // The prefix keeps the two outcomes apart: a stored definition starts with a brace, so it can't
  // be mistaken for a refusal. It also lets one table hold both kinds of result, as the
  // `"filter":["1000"]` case does among the accepted texts.
  if (!config) return "error: " + config.error().text();
  // The text is rebuilt from the parsed config and not copied from the input, so key order,
  // skipped keys and alternative spellings of the sent text can't survive into it.
  return report_config_to_json(*config);
}

TEST(ReportConfigTest, AMinimalDefinitionIsStoredWithEveryDefaultSpelledOut) {
  EXPECT_EQ(stored(kMinimal), kMinimalStored);
  // White space around the value is no trailing text; the stored text reads back to itself.
  EXPECT_EQ(stored(std::string(" \t\r\n") + std::string(kMinimal) + " \n\t\r "), kMinimalStored);
  // Normalising is idempotent: reading the stored form and writing it again changes nothing. This
  // also proves that the reader accepts what the writer emits, such as the explicit nulls in the
  // filter and "20.0" for a threshold.
  EXPECT_EQ(stored(kMinimalStored), kMinimalStored);
}

// Objects may also arrive as arrays that give the fields in their declared order, with the tag
// first for rows and columns: `["comparison",2024,2023]` reads as current year 2024 and previous
// year 2023, and the absent third field becomes false. A choice without data can be a string or an
// object with a null value, so `{"quarter":null}` equals `"quarter"`. Whichever form was sent, the
// stored text uses objects with named keys and plain strings.
TEST(ReportConfigTest, ReadsNormaliseOrderDefaultsAndUnknownKeys) {
  struct Case {
    std::string sent;
    // Most fragments run over the neighbouring keys or a closing brace, so they check the order
    // and the absence of extra keys as well as the value. `{"rows":{"type":"account"},"columns"`
    // matches only if the level that was sent is gone.
    std::string fragment;  // a part of the stored text
  };
  // Positions in an array stand for fields, which explains several cases below. Four filter
  // entries, three of them null, reach `date_range`, the fourth field; a lone "1000" lands on
  // `account_range`, the first, which wants a pair and so reports `filter[0]`. Fields past the end
  // of a sort, filter or insights array take their defaults, so `[]` is a complete sort. An amount
  // of 1234567890123456789 can't be held exactly in a double, where neighbouring values are 256
  // apart at that size, so it is stored as 1.2345678901234568e18.
  const Case cases[] = {
      // The tag anywhere; a level of a row type without fields is skipped and dropped.
      {R"({"columns":{"type":"total"},"rows":{"level":3,"type":"account_group"}})",
       R"({"rows":{"type":"account_group","level":3},"columns":{"type":"total"},)"},
      {R"({"rows":{"type":"account","level":2},"columns":["total"]})", R"({"rows":{"type":"account"},"columns")"},
      {R"({"rows":["account_group",2],"columns":["comparison",2024,2023]})",
       R"("rows":{"type":"account_group","level":2},"columns":{"type":"comparison","current_year":2024,)"
       R"("previous_year":2023,"include_variance":false})"},
      {R"({"rows":{"type":"dimension","dimension_id":"kostenplaats \"é\"\n"},"columns":{"type":"period",)"
       R"("granularity":{"quarter":null}}})",
       R"("rows":{"type":"dimension","dimension_id":"kostenplaats \"é\"\n"},"columns":{"type":"period",)"
       R"("granularity":"quarter"})"},
      {R"({"rows":{"type":"journal"},"columns":["period_comparison","year",-1,2023,true]})",
       R"("columns":{"type":"period_comparison","granularity":"year","current_year":-1,"previous_year":2023,)"
       R"("include_variance":true})"},
      // Unknown keys at every level are skipped and not kept; "Rows" is such a key.
      {with(R"(,"Rows":1,"extra":[1,{"a":null}],"filter":{"Foo":1,"account_ids":[],"relation_ids":null},)"
            R"("insights":{"x":true,"percent_threshold":15})"),
       R"("filter":{"account_range":null,"account_ids":[],"journal_ids":null,"date_range":null,"relation_ids":null,)"
       R"("dimension_filters":[]},"sort":{"by":"label","direction":"asc"},"insights":{"enabled":false,)"
       R"("percent_threshold":15.0,"amount_threshold":100.0,"top_n":5}})"},
      {with(R"(,"measure":{"line_count":null})"), R"("measure":"line_count",)"},
      {with(R"(,"sort":["code"])"), R"("sort":{"by":"code","direction":"asc"})"},
      {with(R"(,"sort":[])"), R"("sort":{"by":"label","direction":"asc"})"},
      {with(R"(,"sort":{"direction":{"desc":null},"by":"total"})"), R"("sort":{"by":"total","direction":"desc"})"},
      {with(R"(,"filter":{"account_range":[" "," "],"date_range":{"to":"eind","from":"begin"},)"
            R"("dimension_filters":[{"value_ids":["av_1"],"dimension_id":"dim_1"}],"journal_ids":["MEMO"]})"),
       R"("filter":{"account_range":[" "," "],"account_ids":null,"journal_ids":["MEMO"],)"
       R"("date_range":{"from":"begin","to":"eind"},"relation_ids":null,)"
       R"("dimension_filters":[{"dimension_id":"dim_1","value_ids":["av_1"]}]})"},
      {with(R"(,"filter":["1000"])"),
       "error: filter[0]: invalid type: string \"1000\", expected a tuple of size 2 at line 1 column 70"},
      {with(R"(,"filter":[null,null,null,["2024-01-01","2024-12-31"]])"),
       R"("date_range":{"from":"2024-01-01","to":"2024-12-31"})"},
      // Thresholds: the shortest round-trip text, ".0" after whole numbers, exponents only far out.
      {with(R"(,"insights":{"enabled":true,"percent_threshold":12.5,"amount_threshold":1e17,"top_n":4294967295})"),
       R"("insights":{"enabled":true,"percent_threshold":12.5,"amount_threshold":1e17,"top_n":4294967295})"},
      {with(R"(,"insights":[false,0.1,1234567890123456789])"),
       R"("insights":{"enabled":false,"percent_threshold":0.1,"amount_threshold":1.2345678901234568e18,"top_n":5})"},
      {with(R"(,"insights":{"percent_threshold":-0.000001,"amount_threshold":1000000000000000})"),
       R"("percent_threshold":-1e-6,"amount_threshold":1000000000000000.0,)"},
      // The whole definition as its positional form.
      {R"([{"type":"account"},{"type":"total"},"credit_total"])", R"("measure":"credit_total","filter":{)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    std::string result = stored(c.sent);
    // A search is enough here because the cases each look at one part of the text; the complete
    // form is compared in the test of the minimal definition. The full result is printed on
    // failure, which shows the reading error if the text was refused instead.
    EXPECT_NE(result.find(c.fragment), std::string::npos) << result;
  }
}

// Each message has up to three parts: the path to the field, the rule it broke, and the position
// in the text. The path is left out when the definition itself is at fault, as with a missing
// `rows`, and list entries add their index, as in `filter.account_ids[0]`.
TEST(ReportConfigTest, RefusalsNameTheFieldTheRuleAndThePosition) {
  struct Case {
    std::string sent;
    // The message without the "error: " that `stored` puts in front; the comparison below adds it.
    std::string error;
  };
  // The column depends on when the fault shows. A missing field is known only at the closing
  // brace, so `{}` gives column 2, while a duplicate is reported at the end of its second key. A
  // bad scalar is reported at its last character: 4000 as an account bound fills columns 82 to 85
  // and gives 85. A bad level is different: it names `rows` without the field and points at column
  // 44, the brace that closes the row object, though 256 ends at 43. The numeric limits are tested
  // one step outside: 256 for u8, 4294967296 for u32.
  const Case cases[] = {
      {"{}", "missing field `rows` at line 1 column 2"},
      {R"({"Rows":{"type":"account"},"columns":{"type":"total"}})", "missing field `rows` at line 1 column 54"},
      {R"({"rows":{"type":"account"}})", "missing field `columns` at line 1 column 27"},
      {with(R"(,"sort":{},"sort":{})"), "duplicate field `sort` at line 1 column 70"},
      {with(R"(,"sort":{"by":"Total"})"),
       "sort.by: unknown variant `Total`, expected one of `label`, `total`, `code` at line 1 column 74"},
      {with(R"(,"sort":{"direction":"DESC"})"),
       "sort.direction: unknown variant `DESC`, expected `asc` or `desc` at line 1 column 80"},
      {with(R"(,"measure":"amount")"),
       "measure: unknown variant `amount`, expected one of `debit_minus_credit`, `credit_minus_debit`, `debit_total`, "
       "`credit_total`, `line_count` at line 1 column 72"},
      {with(R"(,"filter":{"account_range":["4000"]})"),
       "filter.account_range: invalid length 1, expected a tuple of size 2 at line 1 column 88"},
      {with(R"(,"filter":{"account_range":["4000","4999","5000"]})"),
       "filter.account_range: trailing characters at line 1 column 96"},
      {with(R"(,"filter":{"account_range":{"first":"4000"}})"),
       "filter.account_range: invalid type: map, expected a tuple of size 2 at line 1 column 80"},
      {with(R"(,"filter":{"account_range":[4000,"4999"]})"),
       "filter.account_range[0]: invalid type: integer `4000`, expected a string at line 1 column 85"},
      {with(R"(,"filter":{"account_ids":[4000]})"),
       "filter.account_ids[0]: invalid type: integer `4000`, expected a string at line 1 column 83"},
      {with(R"(,"filter":{"date_range":{"from":"2024-01-01"}})"),
       "filter.date_range: missing field `to` at line 1 column 98"},
      {with(R"(,"filter":{"date_range":["2024-01-01"]})"),
       "filter.date_range: invalid length 1, expected struct DateRange with 2 elements at line 1 column 91"},
      {with(R"(,"filter":{"dimension_filters":[{"dimension_id":"d"}]})"),
       "filter.dimension_filters[0]: missing field `value_ids` at line 1 column 105"},
      {with(R"(,"filter":{"dimension_filters":null})"),
       "filter.dimension_filters: invalid type: null, expected a sequence at line 1 column 88"},
      {with(R"(,"filter":null)"), "filter: invalid type: null, expected struct ReportFilter at line 1 column 67"},
      {with(R"(,"sort":null)"), "sort: invalid type: null, expected struct SortSpec at line 1 column 65"},
      {with(R"(,"insights":"on")"),
       "insights: invalid type: string \"on\", expected struct InsightConfig at line 1 column 69"},
      {with(R"(,"insights":{"top_n":2.5})"),
       "insights.top_n: invalid type: floating point `2.5`, expected u32 at line 1 column 77"},
      {with(R"(,"insights":{"top_n":-1})"),
       "insights.top_n: invalid value: integer `-1`, expected u32 at line 1 column 76"},
      {with(R"(,"insights":{"top_n":4294967296})"),
       "insights.top_n: invalid value: integer `4294967296`, expected u32 at line 1 column 84"},
      {with(R"(,"insights":{"percent_threshold":"15"})"),
       "insights.percent_threshold: invalid type: string \"15\", expected f64 at line 1 column 90"},
      {with(R"(,"insights":{"enabled":1})"),
       "insights.enabled: invalid type: integer `1`, expected a boolean at line 1 column 77"},
      {R"({"rows":{"type":"account_group","level":256},"columns":{"type":"total"}})",
       "rows: invalid value: integer `256`, expected u8 at line 1 column 44"},
      {R"({"rows":{"type":"account_group","level":2.0},"columns":{"type":"total"}})",
       "rows: invalid type: floating point `2.0`, expected u8 at line 1 column 44"},
      {R"({"rows":{"type":"Account"},"columns":{"type":"total"}})",
       "rows.type: unknown variant `Account`, expected one of `account`, `account_group`, `dimension`, `journal` at "
       "line 1 column 25"},
      {R"({"rows":{"type":"total"},"columns":{"type":"total"}})",
       "rows.type: unknown variant `total`, expected one of `account`, `account_group`, `dimension`, `journal` at "
       "line 1 column 23"},
      {R"({"rows":"account","columns":{"type":"total"}})",
       "rows: invalid type: string \"account\", expected internally tagged enum RowSpec at line 1 column 17"},
      {R"({"rows":{"type":"account"},"columns":["comparison",2024]})",
       "columns: invalid length 1, expected struct variant ColumnSpec::Comparison with 3 elements at line 1 column 57"},
      {R"([{"type":"account"}])", "invalid length 1, expected struct ReportConfig with 6 elements at line 1 column 20"},
      {std::string(kMinimal) + " x", "trailing characters at line 1 column 56"},
      {std::string(kMinimal) + "{}", "trailing characters at line 1 column 55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // Equality, unlike the fragment search for accepted texts, so any change in wording, path or
    // position fails here.
    EXPECT_EQ(stored(c.sent), "error: " + c.error);
  }
}

// 127 levels of arrays and objects are read, the 128th is refused.
TEST(ReportConfigTest, NestingStopsAtTheHundredAndTwentyEighthLevel) {
  // The definition (1) and its rows (2) hold the arrays.
  auto nested = [](int arrays) {
    // The arrays are the value of the unknown key `x`, so this shows that the depth limit also
    // covers values that are skipped and never stored. Brackets are opened and closed in equal
    // number, which leaves the depth as the sole reason to refuse the text.
    return R"({"rows":{"type":"account","x":)" + std::string(arrays, '[') + std::string(arrays, ']') +
           R"(},"columns":{"type":"total"}})";
  };
  // With the object and its rows as two levels, 125 arrays make 127. The first 27 characters end
  // at the comma after the rows object, so the comparison proves both that the text was read and
  // that `x` was dropped.
  EXPECT_EQ(stored(nested(125)).substr(0, 27), R"({"rows":{"type":"account"},)");
  // One array more makes 128 levels. Only the reason is searched for, so this test does not depend
  // on the position in the message.
  std::string refused = stored(nested(126));
  EXPECT_NE(refused.find("recursion limit exceeded"), std::string::npos) << refused;
}

// The definitions here are all readable; what is checked is whether their values make sense
// together. Several cases break more than one rule to fix the order: a bad row is told before a
// bad date range or bad comparison years, the date range before the dimension filters and the
// years, equal years before years out of range, and for insights first the percentage, then the
// amount, then `top_n`.
TEST(ValidateReportConfigTest, EachCheckAnswersItsKeyInOrder) {
  struct Case {
    std::string definition;
    // The expected message key, or nullopt for a definition that passes.
    std::optional<std::string_view> key;
  };
  // Builds a definition around the given rows with a total column, which has no years to check, so
  // a key that comes back stems from the rows.
  auto rows = [](std::string_view rows_json, std::string_view rest = "") {
    return R"({"rows":)" + std::string(rows_json) + R"(,"columns":{"type":"total"})" + std::string(rest) + "}";
  };
  // The counterpart for columns: account rows carry no level or dimension id, so they can't fail
  // first and hide the column check.
  auto columns = [](std::string_view columns_json, std::string_view rest = "") {
    return R"({"rows":{"type":"account"},"columns":)" + std::string(columns_json) + std::string(rest) + "}";
  };
  // Limits are tested from both sides: levels 1 and 5 pass while 0 and 6 fail, and year 1900
  // passes while 1899 fails. Blank is not treated alike everywhere. A row's dimension id of
  // nothing but white space is refused, including the no-break and em spaces written as escapes,
  // but account bounds and the dimension id of a filter fail only when empty, so " " passes there.
  // Dates are not parsed: "ooit" is accepted. An empty list of values fails inside a dimension
  // filter, also in its second entry, while empty account, journal and relation lists pass.
  const Case cases[] = {
      {std::string(kMinimal), std::nullopt},
      {rows(R"(["account_group",0])"), "error.report.invalid_account_group_level"},
      {rows(R"(["account_group",1])"), std::nullopt},
      {rows(R"(["account_group",5])"), std::nullopt},
      {rows(R"(["account_group",6])"), "error.report.invalid_account_group_level"},
      {rows(R"(["dimension",""])"), "error.report.empty_dimension_id"},
      {rows(R"(["dimension","   "])"), "error.report.empty_dimension_id"},
      {rows(R"(["dimension","\u00a0\u2003"])"), "error.report.empty_dimension_id"},
      {rows(R"(["dimension"," d "])"), std::nullopt},
      {with(R"(,"filter":{"account_range":["","9999"]})"), "error.report.invalid_account_range"},
      {with(R"(,"filter":{"account_range":["0000",""]})"), "error.report.invalid_account_range"},
      {with(R"(,"filter":{"account_range":[" "," "]})"), std::nullopt},
      {with(R"(,"filter":{"date_range":{"from":"","to":"2024-12-31"}})"), "error.report.invalid_date_range"},
      {with(R"(,"filter":{"date_range":{"from":"2024-01-01","to":""}})"), "error.report.invalid_date_range"},
      {with(R"(,"filter":{"date_range":{"from":"ooit","to":"later"}})"), std::nullopt},
      {with(
           R"(,"filter":{"dimension_filters":[{"dimension_id":"d","value_ids":["v"]},{"dimension_id":"e","value_ids":[]}]})"),
       "error.report.invalid_dimension_filter"},
      {with(R"(,"filter":{"dimension_filters":[{"dimension_id":"","value_ids":["v"]}]})"),
       "error.report.invalid_dimension_filter"},
      {with(R"(,"filter":{"dimension_filters":[{"dimension_id":"   ","value_ids":["v"]}]})"), std::nullopt},
      {with(R"(,"filter":{"account_ids":[],"journal_ids":[],"relation_ids":[]})"), std::nullopt},
      {columns(R"(["comparison",1899,1899])"), "error.report.comparison_years_equal"},
      {columns(R"(["period_comparison","month",2024,2024,true])"), "error.report.comparison_years_equal"},
      {columns(R"(["comparison",2024,1899])"), "error.report.invalid_comparison_year"},
      {columns(R"(["period_comparison","quarter",1899,2024])"), "error.report.invalid_comparison_year"},
      {columns(R"(["comparison",2023,2024])"), std::nullopt},
      {columns(R"(["comparison",9999,1900])"), std::nullopt},
      {columns(R"(["period","month"])"), std::nullopt},
      {with(R"(,"insights":{"enabled":true,"percent_threshold":-1,"amount_threshold":-1,"top_n":0})"),
       "error.report.insight_percent_negative"},
      {with(R"(,"insights":{"enabled":true,"percent_threshold":0,"amount_threshold":-0.01,"top_n":0})"),
       "error.report.insight_amount_negative"},
      {with(R"(,"insights":{"enabled":true,"top_n":0})"), "error.report.insight_top_n_zero"},
      {with(R"(,"insights":{"enabled":true,"percent_threshold":0,"amount_threshold":0,"top_n":1})"), std::nullopt},
      {with(R"(,"insights":{"enabled":false,"percent_threshold":-1,"amount_threshold":-1,"top_n":0})"), std::nullopt},
      // Only the first failing check is told.
      {R"({"rows":["account_group",9],"columns":["comparison",2024,2024]})",
       "error.report.invalid_account_group_level"},
      {R"({"rows":["dimension",""],"columns":["comparison",1,2],"filter":{"date_range":["",""]}})",
       "error.report.empty_dimension_id"},
      {R"({"rows":["account"],"columns":["comparison",1,2],"filter":{"date_range":["",""],)"
       R"("dimension_filters":[["",[]]]}})",
       "error.report.invalid_date_range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    auto config = parse_report_config(c.definition);
    // An assertion and not an expectation, because the next step dereferences `config`, which is
    // undefined when it holds an error. It ends the whole test, so cases after an unreadable
    // definition are not run.
    ASSERT_TRUE(config.has_value()) << config.error().text();
    EXPECT_EQ(validate_report_config(*config), c.key);
  }
}

// Switching insights off skips the checks on their numbers but does not reset them. With `enabled`
// true, the same -2.5 would be answered with `error.report.insight_percent_negative`, so these
// values count again as soon as insights are switched on.
TEST(ValidateReportConfigTest, ADisabledInsightIsStoredUnchanged) {
  // None of the three numbers equals its default of 20.0, 100.0 or 5, so a silent reset would show
  // up below.
  const std::string sent =
      with(R"(,"insights":{"enabled":false,"percent_threshold":-2.5,"amount_threshold":-1,"top_n":0})");
  auto config = parse_report_config(sent);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(validate_report_config(*config), std::nullopt);
  // Compares the parsed values themselves, before writing: the integer -1 in the text has become
  // the double -1.0.
  EXPECT_EQ(config->insights, (InsightConfig{false, -2.5, -1.0, 0}));
  // The same values after writing. The amount was sent as -1 and is stored as -1.0, so it is the
  // numbers that stay unchanged here, not their spelling.
  EXPECT_NE(report_config_to_json(*config).find(
                R"("insights":{"enabled":false,"percent_threshold":-2.5,"amount_threshold":-1.0,"top_n":0})"),
            std::string::npos);
}

}  // namespace
}  // namespace mendavor::custom_reports
