// The query and body record catalogues: every query record against the reading rules (generated
// from its field table), the route-specific kinds and presences, and representative body records
// with their exact refusal texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "api/records/body_records.h"
#include "api/records/query_records.h"
#include "api/request_readers.h"
#include "custom_reports/report_config.h"
#include "json/record.h"

namespace mendavor {

using custom_reports::ColumnSpec;
using custom_reports::ReportGranularity;
using custom_reports::ReportMeasure;
using custom_reports::ReportSortBy;
using custom_reports::ReportSortDirection;
using custom_reports::RowSpec;

// A body that carries the tagged enums below the top level, as the report and bulk-edit bodies do.
struct SpecHolder {
  // Each member is optional, so a case can send one tagged value and leave the other two out, as
  // `{"action":{"type":"move_account"}}` does. The case then shows how that single value fails
  // inside a holder.
  std::optional<RowSpec> rows;
  std::optional<ColumnSpec> columns;
  std::optional<BulkAction> action;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(SpecHolder);

// The quoted names serve twice: as the keys a body uses and as the path put before a nested
// refusal. A bad level under `rows` therefore reads `rows: invalid value: ...`, while the same
// fault in a bare RowSpec has no path.
constexpr FieldDef<SpecHolder> kSpecHolderFields[] = {
    field<&SpecHolder::rows>("rows", Presence::Optional),
    field<&SpecHolder::columns>("columns", Presence::Optional),
    field<&SpecHolder::action>("action", Presence::Optional),
};
// Takes the table above by name, so the table has to be declared first and a new member of
// SpecHolder needs its own row there.
MENDAVOR_JSON_FIELDS(SpecHolder, kSpecHolderFields)

}  // namespace mendavor::json

namespace mendavor {
namespace {

using api::read_json_record;
using api::read_query_record;

// Every query record of the catalogue, each per-route form included.
using QueryRecords =
    std::tuple<CompanyQuery, SearchQuery, IdQuery<std::optional<std::string>>, IdQuery<std::optional<std::int64_t>>,
               IdQuery<std::int64_t>, EntityQuery<std::optional<std::string>>, EntityQuery<std::string>,
               EntityQuery<std::int64_t>, FiscalYearQuery<std::int32_t>, FiscalYearQuery<std::optional<std::int32_t>>,
               YearQuery<std::int32_t>, YearQuery<std::optional<std::int32_t>>, ReturnStatusKeyQuery, IcpQuery,
               YearCloseQuery, VatRateListQuery, EffectiveRateQuery, ReportQuery, MarginGoodsQuery, MarginReportQuery,
               TimeEntryQuery, DraftListQuery, TransactionRefQuery<std::int64_t>,
               TransactionRefQuery<std::optional<std::int64_t>>, StatusQuery>;

// Each query refusal checked here is a 400 whose text starts with these words. The expectations
// add the prefix themselves, so the case tables can hold just the part that differs.
constexpr std::string_view kQueryPrefix = "Failed to deserialize query string: ";

// "ok", or the status and text of the refusal.
template <class T>
std::string query_outcome(std::string_view query) {
  // The query goes in without a leading question mark, still percent-encoded. Decoding is left to
  // the reader and so is part of what the tests cover.
  auto read = read_query_record<T>(query);
  if (read) return "ok";
  // Status and text are joined into one string so that a single comparison checks both, for
  // example "400 Failed to deserialize query string: missing field `id`".
  return std::to_string(read.error().status) + " " + read.error().body;
}

// A text value that the field converts: "1" suits texts and integers, "true" booleans.
template <class T>
std::string value_for(const json::FieldDef<T>& f) {
  // The converted value lands in a throwaway record. Only whether the conversion succeeds matters
  // here, so the record and the error text are reused for the second candidate without a reset.
  T scratch{};
  std::string error;
  // The order matters. Text and integer fields take "1" at once, while a boolean refuses it, since
  // it accepts only `true` or `false`, and so falls through to "true". A field of a new kind that
  // takes neither needs another candidate here.
  for (std::string candidate : {"1", "true"}) {
    if (f.read_text(candidate, scratch, error)) return candidate;
  }
  // ADD_FAILURE records the failure without leaving the function, so the caller goes on with an
  // empty value, and the checks that use it may fail as well. This first message names the real
  // cause.
  ADD_FAILURE() << "no text value converts for " << f.name;
  return {};
}

// The query naming every required field once, except the field at `skip`.
template <class T>
std::string required_query(std::size_t skip) {
  // Works from the field table rather than a hand-written list, so a field that turns required or
  // optional changes the generated queries with it. For EntityQuery<std::int64_t> the result is
  // "id=1" when nothing is skipped and an empty string when `id` is skipped.
  std::string query;
  const auto& fields = json::Codec<T>::desc().fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Optional fields are left out on purpose: a query of required fields alone has to be
    // accepted, which shows that the others may be absent. The index is compared with `skip`
    // whatever the presence, so skipping an optional field changes nothing.
    if (i == skip || fields[i].presence != json::Presence::Required) continue;
    // The separator goes in only once something has been written. Testing the index instead would
    // put a stray ampersand in front when the first fields of the table are optional or skipped.
    if (!query.empty()) query += '&';
    query += std::string(fields[i].name) + "=" + value_for(fields[i]);
  }
  return query;
}

// Derives its checks from the field table of T: the required fields alone are accepted, any field
// given twice is refused by name, and so is any required field left out. It returns void because
// ASSERT_TRUE needs that, and a failed assertion ends the check of this record only, so the next
// records still run.
template <class T>
void check_query_record(std::size_t index) {
  const auto& desc = json::Codec<T>::desc();
  // The catalogue holds several instantiations of the same template, such as the three of
  // EntityQuery, so the position in the tuple is added to tell them apart should their record
  // names be equal.
  SCOPED_TRACE(std::string(desc.name) + " (catalogue entry " + std::to_string(index) + ")");
  // With an empty field table the loop below would run zero times and the record would pass
  // without a single field being checked.
  ASSERT_TRUE(!desc.fields.empty());
  // The largest std::size_t value, which no field index can reach, so required_query leaves
  // nothing out.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string required = required_query<T>(kNone);
  // This has to hold for the later checks to mean anything: if the plain query were refused, a
  // refusal further down could have some other cause than the one it is meant to show. When every
  // field is optional, the query is empty and must still be accepted.
  EXPECT_EQ(query_outcome<T>(required), "ok") << required;
  // Keys that name no field are ignored, repeats included.
  EXPECT_EQ(query_outcome<T>(required + "&page=1&page=2&sort"), "ok");
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    const auto& f = desc.fields[i];
    std::string name(f.name);
    // Leaving field i out of the base query serves both checks below. The repeat check then adds
    // exactly two copies of it, and the missing check has exactly one fault, so the expected
    // message does not depend on the order in which the reader looks at fields.
    std::string others = required_query<T>(i);
    std::string pair = name + "=" + value_for(f);
    // For `id` of EntityQuery<std::int64_t> the other required fields give an empty string, so the
    // query is "id=1&id=1" and the refusal names `id`. Both copies carry the same valid value: a
    // repeat is refused even when the two agree, and conversion cannot be what failed.
    std::string repeated = (others.empty() ? "" : others + "&") + pair + "&" + pair;
    EXPECT_EQ(query_outcome<T>(repeated), "400 " + std::string(kQueryPrefix) + "duplicate field `" + name + "`")
        << repeated;
    // An optional field has no counterpart to check here. Its absence was already accepted by the
    // query of required fields above.
    if (f.presence == json::Presence::Required) {
      EXPECT_EQ(query_outcome<T>(others), "400 " + std::string(kQueryPrefix) + "missing field `" + name + "`");
    }
  }
}

// The fold over the comma operator calls the check once for each tuple position, from left to
// right, so failures appear in the order of the list.
template <std::size_t... I>
void check_all_query_records(std::index_sequence<I...>) {
  (check_query_record<std::tuple_element_t<I, QueryRecords>>(I), ...);
}

TEST(QueryCatalogueTest, EveryRecordRefusesRepeatedAndMissingFields) {
  // QueryRecords is used purely as a list of types and no tuple is ever built. Its size sets the
  // number of checks at compile time, so a record added to the list is covered without any change
  // here.
  check_all_query_records(std::make_index_sequence<std::tuple_size_v<QueryRecords>>());
}

// Complements the generated test, which sends only values that convert: these cases fix the
// refusal of values that do not, and the differences between routes that share a record template.
TEST(QueryCatalogueTest, KindsAndPresencesOfTheRoutes) {
  struct Case {
    // A plain function pointer lets instantiations for different record types sit in one table,
    // since they all take a query and return text.
    std::string (*read)(std::string_view);
    std::string query;
    std::string expected;  // "ok", or the message after the prefix
  };
  // The integer cases sit one step outside the range: 2147483648 is one above the largest 32-bit
  // value, -2147483649 one below the smallest, and 9223372036854775808 one above the largest
  // 64-bit value. For the unsigned quarter, -1 is an invalid digit and not a number too small.
  // Optional means that the key may be absent, not that its value may be empty: `year=` is refused
  // even for an optional integer, whereas `id=` suits optional text. In `id=12%20` the decoded
  // space is not trimmed and counts as a bad digit.
  const Case cases[] = {
      // A year that one route requires and another leaves to its handler.
      {query_outcome<FiscalYearQuery<std::int32_t>>, "company_id=c", "missing field `fiscal_year`"},
      {query_outcome<FiscalYearQuery<std::optional<std::int32_t>>>, "company_id=c", "ok"},
      {query_outcome<FiscalYearQuery<std::int32_t>>, "fiscal_year=2147483648",
       "number too large to fit in target type"},
      {query_outcome<FiscalYearQuery<std::int32_t>>, "fiscal_year=-2147483649",
       "number too small to fit in target type"},
      {query_outcome<YearQuery<std::int32_t>>, "fiscal_year=2024", "missing field `year`"},
      {query_outcome<YearQuery<std::optional<std::int32_t>>>, "year=", "cannot parse integer from empty string"},
      // The quarter is a u8: out of range is refused, 5 is the handler's to judge.
      {query_outcome<IcpQuery>, "year=2024&quarter=300", "number too large to fit in target type"},
      {query_outcome<IcpQuery>, "year=2024&quarter=-1", "invalid digit found in string"},
      {query_outcome<IcpQuery>, "year=2024&quarter=5", "ok"},
      {query_outcome<IcpQuery>, "quarter=1", "missing field `year`"},
      {query_outcome<YearCloseQuery>, "skip_opening_balance=TRUE", "provided string was not `true` or `false`"},
      {query_outcome<YearCloseQuery>, "skip_opening_balance=", "provided string was not `true` or `false`"},
      {query_outcome<CompanyQuery>, "company_id=c&page=2", "ok"},
      // Ids: optional or required, text or integer, by route.
      {query_outcome<EntityQuery<std::optional<std::string>>>, "company_id=c", "ok"},
      {query_outcome<EntityQuery<std::string>>, "company_id=c", "missing field `id`"},
      {query_outcome<EntityQuery<std::int64_t>>, "id=abc", "invalid digit found in string"},
      {query_outcome<EntityQuery<std::int64_t>>, "id=12%20", "invalid digit found in string"},
      {query_outcome<EntityQuery<std::string>>, "id=abc", "ok"},
      {query_outcome<IdQuery<std::int64_t>>, "", "missing field `id`"},
      {query_outcome<IdQuery<std::optional<std::int64_t>>>, "id=", "cannot parse integer from empty string"},
      {query_outcome<IdQuery<std::optional<std::string>>>, "id=", "ok"},
      {query_outcome<SearchQuery>, "company_id=c", "missing field `q`"},
      {query_outcome<ReturnStatusKeyQuery>, "fiscal_year=2024&period_number=1", "missing field `period_type`"},
      {query_outcome<ReturnStatusKeyQuery>, "fiscal_year=2024&period_type=quarter", "missing field `period_number`"},
      {query_outcome<EffectiveRateQuery>, "vat_code_id=21", "missing field `date`"},
      {query_outcome<EffectiveRateQuery>, "vat_code_id=21&date=not-a-date", "ok"},  // the date stays text
      {query_outcome<TimeEntryQuery>, "limit=", "cannot parse integer from empty string"},
      {query_outcome<DraftListQuery>, "limit=9223372036854775808", "number too large to fit in target type"},
      {query_outcome<TransactionRefQuery<std::int64_t>>, "company_id=c", "missing field `transaction_id`"},
      {query_outcome<TransactionRefQuery<std::optional<std::int64_t>>>, "company_id=c", "ok"},
      {query_outcome<ReportQuery>, "fiscal_year=x", "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    // A refusal is written in the table without status or prefix, which are added here, while "ok"
    // has to stay bare to match what query_outcome returns.
    std::string expected = c.expected == "ok" ? "ok" : "400 " + std::string(kQueryPrefix) + c.expected;
    EXPECT_EQ(c.read(c.query), expected) << c.query;
  }
}

// The tests above look only at acceptance and refusal. This one compares the decoded values, so a
// field wired to the wrong member would show here.
TEST(QueryCatalogueTest, ValuesReachTheRecord) {
  auto close = read_query_record<YearCloseQuery>("company_id=&result_account_id=0900");
  ASSERT_TRUE(close.has_value());
  // The absent `skip_opening_balance` reads as false rather than as a missing field.
  EXPECT_EQ(*close, (YearCloseQuery{"", "0900", std::nullopt, false}));  // empty company stays empty
  auto close_skip = read_query_record<YearCloseQuery>("skip_opening_balance=true");
  ASSERT_TRUE(close_skip.has_value());
  EXPECT_TRUE(close_skip->skip_opening_balance);
  // An absent key leaves the optional without a value, unlike the present but empty `company_id=`
  // above, which holds an empty string. Handlers can tell the two apart.
  EXPECT_FALSE(close_skip->company_id);

  // The plus signs decode to spaces and %26 to an ampersand. Pairs have to be split before
  // decoding, or the decoded ampersand would cut the search text off after "Bakker ".
  auto search = read_query_record<SearchQuery>("q=Bakker+%26+Zn&company_id=c");
  ASSERT_TRUE(search.has_value());
  EXPECT_EQ(*search, (SearchQuery{"Bakker & Zn", "c"}));

  // %2B decodes to a plus sign, so the integer text is "+2024", and a leading plus is accepted. A
  // raw plus would decode to a space instead.
  auto report = read_query_record<ReportQuery>("from=2024-01-01&to=2024-03-31&fiscal_year=%2B2024");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, (ReportQuery{std::nullopt, 2024, std::nullopt, "2024-01-01", "2024-03-31"}));

  // The keys come in another order than the members, and a negative period number is kept: the
  // reader checks that it is an integer, not that such a period exists.
  auto key = read_query_record<ReturnStatusKeyQuery>("period_number=-3&fiscal_year=2024&period_type=month");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, (ReturnStatusKeyQuery{std::nullopt, 2024, "month", -3}));

  // 255 is the largest value the quarter can hold. It must arrive unchanged, since judging whether
  // it is a real quarter is not the reader's task.
  auto icp = read_query_record<IcpQuery>("quarter=255&year=2024&company_id=x");
  ASSERT_TRUE(icp.has_value());
  EXPECT_EQ(*icp, (IcpQuery{"x", 2024, 255}));

  // The largest 64-bit value must survive exactly. A detour through floating point would round it
  // to 9223372036854775808.
  auto ubl = read_query_record<EntityQuery<std::int64_t>>("id=9223372036854775807");
  ASSERT_TRUE(ubl.has_value());
  EXPECT_EQ(ubl->id, INT64_MAX);

  auto docs = read_query_record<TransactionRefQuery<std::optional<std::int64_t>>>("");
  ASSERT_TRUE(docs.has_value());
  EXPECT_FALSE(docs->transaction_id);
}

// ---------------------------------------------------------------- body records

constexpr std::string_view kFit = "422 Failed to deserialize the JSON body into the target type: ";
// Not limited to malformed JSON. The table below also expects this prefix for a bare 3 where an
// enum is due, and for a fourth element in an UpdateBody array, although both bodies are valid
// JSON.
constexpr std::string_view kForm = "400 Failed to parse the request body as JSON: ";

// Sends the content type as JSON each time, so a refusal comes from the body itself and not from
// its declared type.
template <class T>
std::string body_outcome(std::string_view body) {
  auto read = read_json_record<T>("application/json", body);
  if (read) return "ok";
  return std::to_string(read.error().status) + " " + read.error().body;
}

// Expected text for a 422. The argument holds the path, reason and position exactly as the reader
// words them, the position included where there is one.
std::string fit(std::string_view text) {
  return std::string(kFit) + std::string(text);
}
// Expected text for a 400, the counterpart of fit.
std::string form(std::string_view text) {
  return std::string(kForm) + std::string(text);
}

// Compares whole refusal texts, so a change in wording, in the order of the listed variants or in
// a column breaks a case here.
TEST(BodyCatalogueTest, RepresentativeBodies) {
  struct Case {
    std::string (*read)(std::string_view);
    std::string body;
    std::string expected;
  };
  // Columns count from 1 and point at the last character read: in `{"id":5}` the 5 is character 7,
  // and in `{"id":"a","id":"b"}` the repeated key closes at 14. Records also accept an array in
  // field order, with trailing optional fields left out; four nulls for the three fields of
  // UpdateBody fail at column 17, where the fourth begins. In a tagged array the tag is not
  // counted, so `["comparison",2024]` has length 1. When a tagged value is the whole body, a 422
  // about its variant's own fields carries no position.
  const Case cases[] = {
      // The one-record request of the delete routes.
      {body_outcome<IdPayload>, R"({"id":"g1"})", "ok"},
      {body_outcome<IdPayload>, R"(["g1"])", "ok"},
      {body_outcome<IdPayload>, R"({})", fit("missing field `id` at line 1 column 2")},
      {body_outcome<IdPayload>, R"({"company_id":"c"})", fit("missing field `id` at line 1 column 18")},
      {body_outcome<IdPayload>, R"({"id":"a","id":"b"})", fit("duplicate field `id` at line 1 column 14")},
      {body_outcome<IdPayload>, R"({"id":5})",
       fit("id: invalid type: integer `5`, expected a string at line 1 column 7")},
      {body_outcome<IdPayload>, R"({"id":)", form("id: EOF while parsing a value at line 1 column 6")},
      // Domain records as whole bodies.
      {body_outcome<Journal>, R"({"company_id":"c","id":"M","description":"d","journal_type":"memorial"})",
       fit("journal_type: unknown variant `memorial`, expected one of `Opening`, `Purchase`, `Sales`, `Bank`, "
           "`Cash`, `Memorial` at line 1 column 70")},
      {body_outcome<Journal>, R"({"company_id":"c","id":"M","description":"d","journal_type":{"Memorial":null}})",
       "ok"},
      {body_outcome<Transaction>, R"({"lines":[{"amount":12.5}]})",
       fit("lines[0].amount: invalid type: floating point `12.5`, expected a Decimal type representing a "
           "fixed-point number at line 1 column 24")},
      {body_outcome<LedgerAccount>, R"({"company_id":"c","id":"1000","description":"Kas","account_type":"balance"})",
       fit("account_type: unknown variant `balance`, expected `Balance` or `ProfitLoss` at line 1 column 74")},
      {body_outcome<Relation>,
       R"({"company_id":"c","id":"r","name":"n","tax_registration_country":"NL","street_address":["s","c","p","NL"]})",
       fit("missing field `bank_accounts` at line 1 column 106")},
      {body_outcome<VatCode>, R"({"company_id":"c","id":"21","description":"hoog","rate":21})",
       fit("rate: invalid type: integer `21`, expected a Decimal type representing a fixed-point number at line 1 "
           "column 58")},
      {body_outcome<VatRatePeriod>, R"({"company_id":"c","vat_code_id":"21","rate":"21","valid_from":"2024-1-1"})",
       "ok"},
      // The draft update: every field may be absent or null; the suggestion is read whole.
      {body_outcome<UpdateBody>, R"({})", "ok"},
      {body_outcome<UpdateBody>, R"({"suggestion":null,"matched_invoice_id":null,"matched_relation_id":null})", "ok"},
      {body_outcome<UpdateBody>, R"([])", "ok"},
      {body_outcome<UpdateBody>, R"([null,"INV-1"])", "ok"},
      {body_outcome<UpdateBody>, R"([null,null,null,null])", form("trailing characters at line 1 column 17")},
      {body_outcome<UpdateBody>, R"({"matched_invoice_id":"a","matched_invoice_id":null})",
       fit("duplicate field `matched_invoice_id` at line 1 column 46")},
      {body_outcome<UpdateBody>, R"({"matched_relation_id":7})",
       fit("matched_relation_id: invalid type: integer `7`, expected a string at line 1 column 24")},
      {body_outcome<UpdateBody>, R"({"suggestion":"x"})",
       fit("suggestion: invalid type: string \"x\", expected struct SuggestedBooking at line 1 column 17")},
      {body_outcome<UpdateBody>,
       R"({"suggestion":{"date":"d","description":"x","lines":[{"account_id":"8000","debit":1}],"issues":[]}})",
       fit("suggestion.lines[0].debit: invalid type: integer `1`, expected a Decimal type representing a "
           "fixed-point number at line 1 column 83")},
      {body_outcome<UpdateBody>, R"({"suggestion":{"date":"d","description":"x","lines":[]}})",
       fit("suggestion: missing field `issues` at line 1 column 55")},
      // Plain enums of custom reports.
      {body_outcome<ReportSortDirection>, R"("ASC")",
       fit("unknown variant `ASC`, expected `asc` or `desc` at line 1 column 5")},
      {body_outcome<ReportSortBy>, R"("Total")",
       fit("unknown variant `Total`, expected one of `label`, `total`, `code` at line 1 column 7")},
      {body_outcome<ReportMeasure>, R"("amount")",
       fit("unknown variant `amount`, expected one of `debit_minus_credit`, `credit_minus_debit`, `debit_total`, "
           "`credit_total`, `line_count` at line 1 column 8")},
      {body_outcome<ReportMeasure>, R"({"line_count":null})", "ok"},
      {body_outcome<ReportGranularity>, R"(3)", form("expected value at line 1 column 1")},
      // Tagged enums: object form.
      {body_outcome<RowSpec>, R"({"level":3,"type":"account_group"})", "ok"},
      {body_outcome<RowSpec>, R"({"type":"account","level":"ignored"})", "ok"},
      {body_outcome<RowSpec>, R"({})", fit("missing field `type` at line 1 column 2")},
      {body_outcome<RowSpec>, R"({"type":"Account"})",
       fit("type: unknown variant `Account`, expected one of `account`, `account_group`, `dimension`, `journal` at "
           "line 1 column 17")},
      {body_outcome<RowSpec>, R"({"type":"total"})",
       fit("type: unknown variant `total`, expected one of `account`, `account_group`, `dimension`, `journal` at "
           "line 1 column 15")},
      {body_outcome<RowSpec>, R"("account")",
       fit("invalid type: string \"account\", expected internally tagged enum RowSpec at line 1 column 9")},
      {body_outcome<RowSpec>, R"({"type":"account","type":"account"})",
       fit("duplicate field `type` at line 1 column 24")},
      {body_outcome<RowSpec>, R"({"type":"account_group"})", fit("missing field `level`")},
      {body_outcome<RowSpec>, R"({"type":"account_group","level":256})",
       fit("invalid value: integer `256`, expected u8")},
      {body_outcome<RowSpec>, R"({"type":"account_group","level":2.0})",
       fit("invalid type: floating point `2.0`, expected u8")},
      {body_outcome<RowSpec>, R"({"type":"account_group","level":"2"})",
       fit("invalid type: string \"2\", expected u8")},
      {body_outcome<RowSpec>, R"({"type":"dimension","dimension_id":"a","dimension_id":"b"})",
       fit("duplicate field `dimension_id`")},
      {body_outcome<ColumnSpec>, R"({"type":"period","granularity":"Month"})",
       fit("unknown variant `Month`, expected one of `month`, `quarter`, `year`")},
      {body_outcome<ColumnSpec>, R"({"type":"comparison","current_year":2024})", fit("missing field `previous_year`")},
      {body_outcome<ColumnSpec>,
       R"({"type":"comparison","current_year":2024,"previous_year":2023,"include_variance":null})",
       fit("invalid type: null, expected a boolean")},
      // Tagged enums: positional form of the report specifications.
      {body_outcome<RowSpec>, R"(["account_group",2])", "ok"},
      {body_outcome<RowSpec>, R"(["account"])", "ok"},
      {body_outcome<RowSpec>, R"([])", fit("missing field `type` at line 1 column 2")},
      {body_outcome<RowSpec>, R"(["account",1])", fit("invalid length 1, expected 0 elements in sequence")},
      {body_outcome<RowSpec>, R"(["dimension"])",
       fit("invalid length 0, expected struct variant RowSpec::Dimension with 1 element")},
      {body_outcome<RowSpec>, R"(["row"])",
       fit("[0]: unknown variant `row`, expected one of `account`, `account_group`, `dimension`, `journal` at line 1 "
           "column 6")},
      {body_outcome<ColumnSpec>, R"(["comparison",2024,2023])", "ok"},
      {body_outcome<ColumnSpec>, R"(["comparison",2024])",
       fit("invalid length 1, expected struct variant ColumnSpec::Comparison with 3 elements")},
      {body_outcome<ColumnSpec>, R"(["comparison",2024,2023,true,1])",
       fit("invalid length 4, expected 3 elements in sequence")},
      {body_outcome<ColumnSpec>, R"(["period_comparison","year",2024])",
       fit("invalid length 2, expected struct variant ColumnSpec::PeriodComparison with 4 elements")},
      {body_outcome<ColumnSpec>, R"(["period",{"x":]])", form("[1].x: expected value at line 1 column 16")},
      // The bulk-edit action: the object form, `type` anywhere, and the positional form.
      {body_outcome<BulkAction>, R"({"type":"recompute_margin"})", "ok"},
      {body_outcome<BulkAction>, R"({"to_vat_code_id":"9","type":"change_vat_code","from_vat_code_id":"21"})", "ok"},
      {body_outcome<BulkAction>, R"({"new_account_id":"8000"})", fit("missing field `type` at line 1 column 25")},
      {body_outcome<BulkAction>, R"({"type":"add_attachment","filename":"a.pdf","mime_type":"application/pdf"})",
       fit("missing field `data_base64`")},
      {body_outcome<BulkAction>, R"(["move_account","8000"])", "ok"},
      {body_outcome<BulkAction>, R"(["recompute_margin"])", "ok"},
      {body_outcome<BulkAction>, R"(["recompute_margin",1])", fit("invalid length 1, expected 0 elements in sequence")},
      {body_outcome<BulkAction>, R"(["move_account"])",
       fit("invalid length 0, expected struct variant BulkAction::MoveAccount with 1 element")},
      {body_outcome<BulkAction>, R"("recompute_margin")",
       fit("invalid type: string \"recompute_margin\", expected internally tagged enum BulkAction at line 1 column "
           "18")},
      {body_outcome<BulkAction>, R"({"type":"Move_account","new_account_id":"1"})",
       fit("type: unknown variant `Move_account`, expected one of `move_account`, `change_vat_code`, "
           "`add_attachment`, `recompute_margin` at line 1 column 22")},
      {body_outcome<BulkAction>, R"({"type":"move_account","new_account_id":8000})",
       fit("invalid type: integer `8000`, expected a string")},
      {body_outcome<BulkAction>, R"({"type":"recompute_margin","extra":[1,2]})", "ok"},
      // Below the top level, a failure inside a variant carries the path of the tagged value and
      // the position where the holding record ends.
      {body_outcome<SpecHolder>, R"({"action":{"type":"move_account"}})",
       fit("action: missing field `new_account_id` at line 1 column 34")},
      {body_outcome<SpecHolder>, R"({"action":{"new_account_id":"8000"}})",
       fit("action: missing field `type` at line 1 column 35")},
      {body_outcome<SpecHolder>, R"({"columns":["comparison",2024]})",
       fit("columns: invalid length 1, expected struct variant ColumnSpec::Comparison with 3 elements at line 1 "
           "column 31")},
      {body_outcome<SpecHolder>, R"({"rows":{"type":"account_group","level":-1}})",
       fit("rows: invalid value: integer `-1`, expected u8 at line 1 column 44")},
  };
  // EXPECT_EQ keeps going after a mismatch, so one run lists every case that differs, each with
  // the body that was sent.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.body), c.expected) << c.body;
}

// Writing gives one canonical form whichever form was read: an object with `type` first, then the
// variant's own fields.
TEST(BodyCatalogueTest, TaggedEnumsReadAndWriteBack) {
  struct Case {
    std::string sent;
    std::string written;
  };
  // `level` means nothing to the account variant, so it is dropped and not echoed. The dimension
  // made of three spaces comes back untouched, which shows that reading neither trims nor refuses
  // blank text.
  const Case rows[] = {
      {R"({"level":3,"type":"account_group"})", R"({"type":"account_group","level":3})"},
      {R"({"type":"account","level":2})", R"({"type":"account"})"},
      {R"(["dimension","   "])", R"({"type":"dimension","dimension_id":"   "})"},
      {R"({"type":"journal"})", R"({"type":"journal"})"},
  };
  for (const Case& c : rows) {
    auto entry = read_json_record<RowSpec>("application/json", c.sent);
    // A failed ASSERT leaves the whole test, which keeps the next line from using a value that is
    // not there. The error text is streamed only on failure, when there is an error to read.
    ASSERT_TRUE(entry.has_value()) << c.sent << ": " << entry.error().body;
    EXPECT_EQ(json::write_to_string(*entry), c.written);
  }
  // A left-out `include_variance` is written as an explicit false. The granularity sent as
  // `{"quarter":null}` comes back as the plain string, and the array form comes back as an object
  // with named fields. The year -1 passes, as the range of years is not checked at this level.
  const Case columns[] = {
      {R"({"type":"total"})", R"({"type":"total"})"},
      {R"({"type":"period","granularity":{"quarter":null}})", R"({"type":"period","granularity":"quarter"})"},
      {R"({"type":"comparison","current_year":2024,"previous_year":2023})",
       R"({"type":"comparison","current_year":2024,"previous_year":2023,"include_variance":false})"},
      {R"(["period_comparison","month",-1,2023,true])",
       R"({"type":"period_comparison","granularity":"month","current_year":-1,"previous_year":2023,"include_variance":true})"},
  };
  for (const Case& c : columns) {
    auto entry = read_json_record<ColumnSpec>("application/json", c.sent);
    ASSERT_TRUE(entry.has_value()) << c.sent << ": " << entry.error().body;
    EXPECT_EQ(json::write_to_string(*entry), c.written);
  }

  // Checks the typed value itself, since equal written text alone would not prove which
  // alternative is held. type_name returns the same tag that the body uses.
  auto group = read_json_record<RowSpec>("application/json", R"(["account_group",2])");
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(*group, (RowSpec{RowSpec::AccountGroup{2}}));
  EXPECT_EQ(json::type_name(*group), "account_group");

  // `filename` arrives before `type`, so the reader meets a field before it knows the variant, and
  // must not lose it. The base64 text is compared as sent: reading does not decode it.
  auto attach = read_json_record<BulkAction>(
      "application/json",
      R"({"filename":"f.pdf","type":"add_attachment","mime_type":"application/pdf","data_base64":"QQ=="})");
  ASSERT_TRUE(attach.has_value());
  EXPECT_EQ(*attach, (BulkAction{BulkAction::AddAttachment{"f.pdf", "application/pdf", "QQ=="}}));
  EXPECT_EQ(json::type_name(*attach), "add_attachment");
}

// Sends two of the three fields, with the last one first, to show that each value lands in its own
// member and that the absent one stays empty.
TEST(BodyCatalogueTest, UpdateBodyKeepsWhatWasSent) {
  auto body = read_json_record<UpdateBody>(
      "application/json",
      R"({"matched_relation_id":"R1","suggestion":{"date":"2024-02-29","description":"Webshop",)"
      R"("lines":[{"account_id":"8000","debit":"0","credit":"12.5","description":"Omzet"}],"issues":["no vat"]}})");
  ASSERT_TRUE(body.has_value()) << body.error().body;
  EXPECT_FALSE(body->matched_invoice_id);
  EXPECT_EQ(body->matched_relation_id, "R1");
  ASSERT_TRUE(body->suggestion);
  EXPECT_EQ(body->suggestion->date, "2024-02-29");
  // ASSERT and not EXPECT, because the next line indexes element 0 and must not run on an empty
  // list.
  ASSERT_EQ(body->suggestion->lines.size(), 1u);
  // The amount travels as a JSON string and keeps its own scale: "12.5" is not padded to "12.50".
  EXPECT_EQ(body->suggestion->lines[0].credit.to_string(), "12.5");
  EXPECT_EQ(body->suggestion->issues, std::vector<std::string>{"no vat"});
  // An empty member is written as null and its key is kept. Reading accepts that same text, as the
  // all-null case of the body table shows.
  EXPECT_EQ(json::write_to_string(UpdateBody{}),
            R"({"suggestion":null,"matched_invoice_id":null,"matched_relation_id":null})");
}

}  // namespace
}  // namespace mendavor
