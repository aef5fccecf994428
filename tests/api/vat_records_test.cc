// Reading the bodies of the VAT and KOR routes: what each accepts, and the exact refusal texts
// that name the field and the record.
#include <gtest/gtest.h>

#include <string>

#include "api/records/shared_records.h"
#include "api/records/vat_records.h"
#include "api/request_readers.h"
#include "json/record.h"
#include "records/domain_records.h"

namespace mendavor::api {
namespace {

const std::string kData = "Failed to deserialize the JSON body into the target type: ";

// The record read back as JSON, or the refusal's status and text.
template <class T>
std::string read_as(std::string_view body) {
  auto read = read_json_record<T>("application/json", body);
  if (!read) return std::to_string(read.error().status) + " " + read.error().body;
  return json::write_to_string(*read);
}

struct Case {
  std::string_view what;
  std::string (*read)(std::string_view);
  std::string_view body;
  std::string answer;  // the record written back, or "status text"
};

TEST(VatRecordsTest, BodiesAndTheirRefusals) {
  const Case cases[] = {
      // KOR switch: every field optional; the array form may end after the company.
      {"empty enable", read_as<EnableBody>, "{}", R"({"company_id":null,"start_date":null,"threshold":null})"},
      {"enable as an array of one", read_as<EnableBody>, R"(["acme"])",
       R"({"company_id":"acme","start_date":null,"threshold":null})"},
      {"unknown keys are skipped", read_as<EnableBody>, R"({"threshold":"20000","x":[1]})",
       R"({"company_id":null,"start_date":null,"threshold":"20000"})"},
      {"empty array", read_as<EnableBody>, "[]",
       "422 " + kData + "invalid length 0, expected struct EnableBody with 3 elements at line 1 column 2"},
      {"threshold as a number", read_as<EnableBody>, R"({"threshold":20000})",
       "422 " + kData + "threshold: invalid type: integer `20000`, expected a string at line 1 column 18"},
      {"enable as a string", read_as<EnableBody>, R"("x")",
       "422 " + kData + "invalid type: string \"x\", expected struct EnableBody at line 1 column 3"},
      {"repeated company", read_as<DisableBody>, R"({"company_id":"a","company_id":"b"})",
       "422 " + kData + "duplicate field `company_id` at line 1 column 30"},
      {"disable without reason", read_as<DisableBody>, "[null]", R"({"company_id":null,"reason":null})"},
      // Filed returns: the array form may leave off the reference only.
      {"mark as an array", read_as<MarkFiledBody>, R"(["acme",2024,"quarter",1])",
       R"({"company_id":"acme","fiscal_year":2024,"period_type":"quarter","period_number":1,"reference":null})"},
      {"mark short of the period number", read_as<MarkFiledBody>, R"(["acme",2024,"quarter"])",
       "422 " + kData + "invalid length 3, expected struct MarkFiledBody with 5 elements at line 1 column 23"},
      {"year as a string", read_as<MarkFiledBody>, R"({"fiscal_year":"2024","period_type":"year","period_number":1})",
       "422 " + kData + "fiscal_year: invalid type: string \"2024\", expected i32 at line 1 column 21"},
      {"year beyond 32 bits", read_as<MarkFiledBody>,
       R"({"fiscal_year":3000000000,"period_type":"year","period_number":1})",
       "422 " + kData + "fiscal_year: invalid value: integer `3000000000`, expected i32 at line 1 column 25"},
      {"mark without a type", read_as<MarkFiledBody>, R"({"fiscal_year":2024,"period_number":1})",
       "422 " + kData + "missing field `period_type` at line 1 column 38"},
      // Box mapping: all four values in the array form; the accounts a list of texts.
      {"empty account list", read_as<SaveObMappingBody>, R"({"rubriek":"1a","account_ids":[]})",
       R"({"company_id":null,"rubriek":"1a","account_ids":[],"description":null})"},
      {"accounts as one string", read_as<SaveObMappingBody>, R"({"rubriek":"1a","account_ids":"8000"})",
       "422 " + kData + "account_ids: invalid type: string \"8000\", expected a sequence at line 1 column 36"},
      {"an account as a number", read_as<SaveObMappingBody>, R"({"rubriek":"1a","account_ids":["8000",8001]})",
       "422 " + kData + "account_ids[1]: invalid type: integer `8001`, expected a string at line 1 column 42"},
      {"mapping of three", read_as<SaveObMappingBody>, R"(["c","1a",[]])",
       "422 " + kData + "invalid length 3, expected struct SaveObMappingBody with 4 elements at line 1 column 13"},
      // VAT codes and dated rates: decimals in strings, real dates.
      {"rate in scientific notation", read_as<VatCode>,
       R"({"company_id":"c","id":"V","description":"d","rate":"2.1e1"})",
       "422 " + kData +
           R"(rate: invalid value: string "2.1e1", expected a Decimal type representing a fixed-point number at line 1 )"
           "column 59"},
      {"rate as a number", read_as<VatCode>, R"({"company_id":"c","id":"V","description":"d","rate":21})",
       "422 " + kData +
           "rate: invalid type: integer `21`, expected a Decimal type representing a fixed-point number at line 1 "
           "column 54"},
      {"no such day", read_as<VatRatePeriod>,
       R"({"company_id":"c","vat_code_id":"V","rate":"9","valid_from":"2024-02-30"})",
       "422 " + kData + "valid_from: input is out of range at line 1 column 72"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.body), c.answer) << c.what;
}

}  // namespace
}  // namespace mendavor::api
