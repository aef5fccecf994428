// Reading JSON request bodies into the shared records: the status and exact text of every refusal.
#include <gtest/gtest.h>

#include <string>

#include "api/records/shared_records.h"
#include "api/request_readers.h"
#include "records/domain_records.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kJson = "application/json";
// In the table below this prefix goes with status 400 and the next one with 422: text that fails
// as JSON against JSON that does not fit the record.
const std::string kSyntax = "Failed to parse the request body as JSON: ";
const std::string kData = "Failed to deserialize the JSON body into the target type: ";

// Folds success and failure into one type so that a test can compare either with a Refusal. A body
// that was read shows up as status 200 with the text "(read)", which no expected refusal uses.
template <class T>
Refusal refusal_of(std::string_view body, std::optional<std::string_view> content_type = kJson) {
  auto read = read_json_record<T>(content_type, body);
  if (read) return Refusal{200, "(read)"};
  return read.error();
}

const std::string kLine =
    R"({"line_nr":1,"account_id":"4000","effective_date":"2024-01-31","description":"d","amount":"12.50","debit_credit":"Debit"})";

// The line goes in as raw text, so the caller can leave out fields or break it. Expected columns
// count from this prefix, which is 128 characters long up to and including the opening bracket:
// changing it shifts them.
std::string booking_with_line(std::string_view line) {
  return R"({"company_id":"c","id":0,"journal_id":"MEM","description":"x","period_number":1,"fiscal_year":2024,)"
         R"("date":"2024-01-31","lines":[)" +
         std::string(line) + "]}";
}

// One row of the refusal table. The reader is a plain function pointer, so rows for different
// record types can share one array.
struct Case {
  const char* what;
  Refusal (*read)(std::string_view);
  // Owned strings, because some bodies and the expected texts are put together at run time.
  std::string body;
  int status;
  std::string text;
};

// Gives refusal_of the one-argument shape that Case::read needs; a function pointer cannot carry
// the default content type.
template <class T>
Refusal read_as(std::string_view body) {
  return refusal_of<T>(body);
}

// Clients see these texts, so they are compared in full, position included. A fault inside a
// nested value is preceded by its path, as in lines[0].amount, while a missing or repeated field
// of the outer record has no path. A field missing from a booking line names the line alone:
// lines[0].
TEST(JsonBodyTest, RefusalTexts) {
  // Columns start at 1 and mostly sit on the last character read. In {"id":"5"} the closing quote
  // is the ninth character, so column 9; a repeated key is reported at the end of that key, before
  // its value. The line without effective_date is 87 characters after a prefix of 128, so its
  // closing brace is column 215. An empty body gives column 0, and columns start again on a new
  // row. Changing any body here means recounting.
  const Case cases[] = {
      {"single bracket", read_as<Transaction>, "[", 400, kSyntax + "EOF while parsing a list at line 1 column 1"},
      {"empty body", read_as<Transaction>, "", 400, kSyntax + "EOF while parsing a value at line 1 column 0"},
      {"amount as number", read_as<Transaction>, R"({"lines":[{"amount":12.5}]})", 422,
       kData + "lines[0].amount: invalid type: floating point `12.5`, expected a Decimal type representing a "
               "fixed-point number at line 1 column 24"},
      {"amount as zero", read_as<TransactionLine>, R"({"amount":0})", 422,
       kData + "amount: invalid type: integer `0`, expected a Decimal type representing a fixed-point number at line "
               "1 column 11"},
      {"amount not a number", read_as<TransactionLine>, R"({"amount":"12,50"})", 422,
       kData + "amount: invalid value: string \"12,50\", expected a Decimal type representing a fixed-point number at "
               "line 1 column 17"},
      {"journal type in lower case", read_as<Journal>,
       R"({"company_id":"c","id":"M","description":"d","journal_type":"memorial"})", 422,
       kData + "journal_type: unknown variant `memorial`, expected one of `Opening`, `Purchase`, `Sales`, `Bank`, "
               "`Cash`, `Memorial` at line 1 column 70"},
      {"journal type as number", read_as<Journal>, R"({"journal_type":3})", 400,
       kSyntax + "journal_type: expected value at line 1 column 17"},
      {"debit in lower case", read_as<TransactionLine>, R"({"debit_credit":"debit"})", 422,
       kData + "debit_credit: unknown variant `debit`, expected `Debit` or `Credit` at line 1 column 23"},
      {"account type in lower case", read_as<LedgerAccount>, R"({"account_type":"balance"})", 422,
       kData + "account_type: unknown variant `balance`, expected `Balance` or `ProfitLoss` at line 1 column 25"},
      {"id twice", read_as<IdPayload>, R"({"id":"a","id":"b"})", 422,
       kData + "duplicate field `id` at line 1 column 14"},
      {"id missing", read_as<IdPayload>, R"({"company_id":"x"})", 422,
       kData + "missing field `id` at line 1 column 18"},
      {"empty object", read_as<IdPayload>, "{}", 422, kData + "missing field `id` at line 1 column 2"},
      {"integer as string", read_as<Transaction>, R"({"id":"5"})", 422,
       kData + "id: invalid type: string \"5\", expected i64 at line 1 column 9"},
      {"u8 over range", read_as<Transaction>, R"({"period_number":256})", 422,
       kData + "period_number: invalid value: integer `256`, expected u8 at line 1 column 20"},
      {"u8 far over range", read_as<Transaction>, R"({"period_number":300})", 422,
       kData + "period_number: invalid value: integer `300`, expected u8 at line 1 column 20"},
      {"u8 negative", read_as<Transaction>, R"({"period_number":-1})", 422,
       kData + "period_number: invalid value: integer `-1`, expected u8 at line 1 column 19"},
      {"i32 as float", read_as<Transaction>, R"({"fiscal_year":2024.0})", 422,
       kData + "fiscal_year: invalid type: floating point `2024.0`, expected i32 at line 1 column 21"},
      {"bad date", read_as<Transaction>, R"({"date":"2024-13-01"})", 422,
       kData + "date: input is out of range at line 1 column 20"},
      {"date with letters", read_as<Transaction>, R"({"date":"x2024-01-31"})", 422,
       kData + "date: input contains invalid characters at line 1 column 21"},
      {"date as number", read_as<Transaction>, R"({"date":20240131})", 422,
       kData + "date: invalid type: integer `20240131`, expected a formatted date string at line 1 column 16"},
      {"line without effective date", read_as<Transaction>,
       booking_with_line(R"({"line_nr":1,"account_id":"4000","description":"d","amount":"1","debit_credit":"Debit"})"),
       422, kData + "lines[0]: missing field `effective_date` at line 1 column 215"},
      {"company id null", read_as<Journal>, R"({"company_id":null})", 422,
       kData + "company_id: invalid type: null, expected a string at line 1 column 18"},
      {"lines not a list", read_as<Transaction>, R"({"lines":{}})", 422,
       kData + "lines: invalid type: map, expected a sequence at line 1 column 9"},
      {"record as string", read_as<Transaction>, R"("x")", 422,
       kData + "invalid type: string \"x\", expected struct Transaction at line 1 column 3"},
      {"array one short", read_as<Journal>, R"(["c","M","d"])", 422,
       kData + "invalid length 3, expected struct Journal with 4 elements at line 1 column 13"},
      {"array one long", read_as<Journal>, R"(["c","M","d","Bank","x"])", 400,
       kSyntax + "trailing characters at line 1 column 21"},
      {"transaction of 7 elements", read_as<Transaction>, R"(["c",1,"J","d",1,2024,"2024-01-31"])", 422,
       kData + "invalid length 7, expected struct Transaction with 11 elements at line 1 column 35"},
      {"vat code of 5 elements", read_as<VatCode>, R"(["c","21","d","21",null])", 422,
       kData + "invalid length 5, expected struct VatCode with 6 elements at line 1 column 24"},
      {"relation without bank accounts", read_as<Relation>,
       R"({"company_id":"c","id":"r","name":"n","tax_registration_country":"NL","street_address":["s","c","p","NL"]})",
       422, kData + "missing field `bank_accounts` at line 1 column 106"},
      {"address of three", read_as<Relation>, R"({"street_address":["s","c","p"]})", 422,
       kData + "street_address: invalid length 3, expected struct Address with 4 elements at line 1 column 31"},
      {"unterminated string in key", read_as<IdPayload>, R"({"id)", 400,
       kSyntax + "EOF while parsing a string at line 1 column 4"},
      {"second line on second row", read_as<IdPayload>, "{\n  \"id\": 5\n}", 422,
       kData + "id: invalid type: integer `5`, expected a string at line 2 column 9"},
      {"escaped key matches", read_as<IdPayload>, R"({"i\u0064":"a","id":"b"})", 422,
       kData + "duplicate field `id` at line 1 column 19"},
  };
  // EXPECT and not ASSERT, so a failing row does not hide the rows after it; the what text tells
  // which one failed.
  for (const Case& c : cases) {
    Refusal r = c.read(c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body, c.text) << c.what;
  }
}

TEST(JsonBodyTest, ContentTypeAndSizeAreCheckedFirst) {
  const std::string body = R"({"id":"a"})";
  // The flag says whether the type is accepted. The rows fix these rules: the type must be
  // application, compared without regard to case; the subtype is json or a name ending in +json
  // with something before the plus. Blanks around the whole value are dropped, but a blank before
  // the semicolon or inside the type is refused. A bare trailing semicolon passes, while a
  // parameter without a value does not. The last row stands for a request without the header.
  const std::pair<std::optional<std::string_view>, bool> types[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON;charset=\"utf-8\"", true},
      {"application/vnd.api+json", true},
      {"application/problem+json; q=1", true},
      {" application/json ", true},
      {"text/plain", false},
      {"application/jsonx", false},
      {"application/+json", false},
      {"application/json;", true},
      {"application/json; charset", false},
      {"application/json ; charset=utf-8", false},
      {"application/ json", false},
      {"application", false},
      {"text/json", false},
      {"application/json\x01", false},
      {std::nullopt, false},
  };
  for (const auto& [type, accepted] : types) {
    Refusal r = refusal_of<IdPayload>(body, type);
    if (accepted) {
      EXPECT_EQ(r.status, 200) << type.value_or("(none)");
    } else {
      // The whole Refusal is compared, so an absent header, a malformed one and a wrong type must
      // give the same answer.
      EXPECT_EQ(r, (Refusal{415, "Expected request with `Content-Type: application/json`"})) << type.value_or("(none)");
    }
  }
  // Valid JSON under a text type is still refused; an over-long body under a wrong type is 415.
  EXPECT_EQ(refusal_of<IdPayload>(std::string(kMaxBodyBytes + 1, ' '), "text/plain").status, 415);
}

TEST(JsonBodyTest, BodyLimitIsTwoMebibytes) {
  std::string body = R"({"id":"a"})";
  // Padding with blanks after the object brings the body to exactly the limit while the JSON stays
  // readable. That size is still accepted; one more byte is refused.
  body.resize(kMaxBodyBytes, ' ');
  EXPECT_EQ(refusal_of<IdPayload>(body).status, 200);
  body.push_back(' ');
  EXPECT_EQ(refusal_of<IdPayload>(body), (Refusal{413, "Failed to buffer the request body: length limit exceeded"}));
}

TEST(JsonBodyTest, ReadsTheFirstValueAndIgnoresUnknownKeys) {
  // Reading a request stops after the first complete value, so the broken text behind it goes
  // unnoticed. Stored JSON is held to a stricter rule, tested below.
  auto id = read_json_record<IdPayload>(kJson, R"({"extra":[1,{"a":[]}],"id":"x"} trailing [)");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->id, "x");
  EXPECT_FALSE(id->company_id);
  // A key that names no field is not checked for repeats.
  EXPECT_TRUE(read_json_record<IdPayload>(kJson, R"({"x":1,"x":2,"id":"y"})").has_value());
  // An array fills the fields by position. A missing element is accepted here because company_id
  // is optional; the three-element Journal in the refusal table lacks a required one and fails.
  auto from_array = read_json_record<IdPayload>(kJson, R"(["x"])");
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(from_array->id, "x");
  EXPECT_FALSE(from_array->company_id);
}

TEST(JsonBodyTest, OptionalBodyGivesNothingOnAnyRefusal) {
  // Three different causes give the same empty result: a body that is no JSON, an absent content
  // type and a missing required field. The caller cannot tell them apart.
  EXPECT_FALSE(read_optional_json_record<IdPayload>(kJson, ""));
  EXPECT_FALSE(read_optional_json_record<IdPayload>(std::nullopt, R"({"id":"a"})"));
  EXPECT_FALSE(read_optional_json_record<IdPayload>(kJson, "{}"));
  EXPECT_EQ(read_optional_json_record<IdPayload>(kJson, R"({"id":"a"})")->id, "a");
}

TEST(JsonBodyTest, StoredJsonIsReadWithoutStatus) {
  // Two faults at once: issues is missing and text follows the object. The missing field wins,
  // since the record is finished at its closing brace, column 50, before anything behind it is
  // looked at.
  auto stored = read_stored_json_record<SuggestedBooking>(R"({"date":"2024-01-31","description":"d","lines":[]} x)");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().describe(), "missing field `issues` at line 1 column 50");

  // With a complete record the leftover text is refused: the object ends at column 10 and the x
  // stands at 12. Blanks and a newline around the value are accepted.
  auto trailing = read_stored_json_record<IdPayload>(R"({"id":"a"} x)");
  ASSERT_FALSE(trailing.has_value());
  EXPECT_EQ(trailing.error().describe(), "trailing characters at line 1 column 12");
  EXPECT_TRUE(read_stored_json_record<IdPayload>("  {\"id\":\"a\"}\n").has_value());

  json::Value value = json::Value::object();
  value.set("lines", json::Value::array());
  // The empty line object fails while lines is being read, so account_id is reported although the
  // booking itself lacks other fields too. A value already in memory has no text position, so the
  // message ends without line and column.
  value.find("lines")->push_back(json::Value::object());
  auto from_value = read_stored_json_record<SuggestedBooking>(value);
  ASSERT_FALSE(from_value.has_value());
  EXPECT_EQ(from_value.error().describe(), "missing field `account_id`");
}

TEST(JsonBodyTest, ReceiveFailureAndLimitRefusals) {
  // The same refusal that read_json_record gives for an over-long body; the two must stay equal.
  EXPECT_EQ(body_too_large(), (Refusal{413, "Failed to buffer the request body: length limit exceeded"}));
  // The given reason is appended to the same opening words, but with status 400 and not 413.
  EXPECT_EQ(body_receive_failure("connection reset"),
            (Refusal{400, "Failed to buffer the request body: connection reset"}));
}

}  // namespace
}  // namespace mendavor::api
