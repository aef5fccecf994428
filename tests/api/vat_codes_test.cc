// The VAT codes, their dated rates and the rate in force on a day, under /api/v1/vat, in-process.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

class VatCodesTest : public FiscalApiTest {
 protected:
  http::Response create_code(std::string_view body) {
    return call_json("POST", "/api/v1/vat/codes", {admin_}, std::string(body));
  }
  http::Response update_code(std::string_view body) {
    return call_json("PUT", "/api/v1/vat/codes/update", {admin_}, std::string(body));
  }
  http::Response add_rate(std::string_view code, std::string_view rate, std::string_view from,
                          std::string_view rest = "") {
    return call_json("POST", "/api/v1/vat/rates", {admin_},
                     fmt::format(R"({{"company_id":"default","vat_code_id":"{}","rate":"{}","valid_from":"{}"{}}})",
                                 code, rate, from, rest));
  }
  static std::string params(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* found = body.is_object() ? body.find("error_params") : nullptr;
    return found ? json::to_string(*found) : response.body;
  }
};

TEST_F(VatCodesTest, CreateListUpdateAndDeleteCodes) {
  add_accounts({{"1500", "Balance"}});
  auto created = create_code(R"({"company_id":"default","id":"V21","description":"Hoog","rate":"21.00"})");
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"status":"created","id":"V21"})");

  auto again = create_code(R"({"company_id":"default","id":"V21","description":"Anders","rate":"19"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(error_key(again), "error.already_exists");
  EXPECT_EQ(params(again), R"({"entity":"VatCode","id":"V21"})");

  auto as_number = create_code(R"({"company_id":"default","id":"V6","description":"Laag","rate":21})");
  EXPECT_EQ(as_number.status, 422);
  EXPECT_EQ(as_number.headers.get("content-type").value_or(""), "text/plain; charset=utf-8");
  EXPECT_EQ(create_code(
                R"({"company_id":"default","id":"V9","description":"Laag","rate":"2.1e1","to_pay_account_id":"1500"})")
                .status,
            422);  // plain notation only
  ASSERT_EQ(
      create_code(R"({"company_id":"default","id":"V9","description":"Laag","rate":"21","to_pay_account_id":"1500"})")
          .status,
      200);
  ASSERT_EQ(create_code(R"({"company_id":"default","id":"H","description":"Verlegd","rate":"0"})").status, 200);
  // The same id in another company is another code.
  ASSERT_EQ(create_code(R"({"company_id":"acme","id":"V21","description":"Acme","rate":"21"})").status, 200);

  EXPECT_EQ(
      get("/api/v1/vat/codes").body,
      R"([{"company_id":"default","id":"H","description":"Verlegd","rate":"0","to_pay_account_id":null,"to_claim_account_id":null},)"
      R"({"company_id":"default","id":"V21","description":"Hoog","rate":"21.00","to_pay_account_id":null,"to_claim_account_id":null},)"
      R"({"company_id":"default","id":"V9","description":"Laag","rate":"21","to_pay_account_id":"1500","to_claim_account_id":null}])");

  // An update without an account clears it; one of a code the company lacks is not found.
  auto updated = update_code(R"({"company_id":"default","id":"V9","description":"Laag","rate":"9.00"})");
  EXPECT_EQ(updated.body, R"({"status":"updated"})");
  auto missing = update_code(R"({"company_id":"default","id":"V0","description":"Nul","rate":"0"})");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(params(missing), R"({"entity":"VatCode","id":"V0"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes WHERE company_id = 'default' AND id = 'V0'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes WHERE id = 'V9' AND rate = '9.00' AND to_pay_account_id IS NULL"), 1);

  auto no_id = call("DELETE", "/api/v1/vat/codes/delete", {admin_});
  EXPECT_EQ(no_id.status, 404);
  EXPECT_EQ(params(no_id), R"({"entity":"VatCode","id":""})");
  ASSERT_EQ(add_rate("V21", "19", "2001-01-01").status, 200);
  EXPECT_EQ(call("DELETE", "/api/v1/vat/codes/delete?id=V21", {admin_}).body, R"({"status":"deleted"})");
  EXPECT_EQ(get("/api/v1/vat/rates").body, R"({"items":[]})");  // the code's rates went with it
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes WHERE company_id = 'acme'"), 1);
}

TEST_F(VatCodesTest, TheCompanyOfTheBodyIsTheOneChecked) {
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  auto refused = call_json("POST", "/api/v1/vat/codes?company_id=acme", {clerk},
                           R"({"company_id":"beta","id":"V21","description":"Hoog","rate":"21"})");
  EXPECT_EQ(refused.status, 403);
  auto rate = call_json("POST", "/api/v1/vat/rates?company_id=acme", {clerk},
                        R"({"company_id":"beta","vat_code_id":"V21","rate":"21","valid_from":"2024-01-01"})");
  EXPECT_EQ(rate.status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes") + count("SELECT COUNT(*) FROM vat_rate_periods"), 0);
}

TEST_F(VatCodesTest, DatedRatesAndTheRateInForce) {
  ASSERT_EQ(create_code(R"({"company_id":"default","id":"V9","description":"Laag","rate":"21"})").status, 200);
  ASSERT_EQ(create_code(R"({"company_id":"acme","id":"V9","description":"Laag","rate":"21"})").status, 200);
  ASSERT_EQ(add_rate("V9", "9", "2019-01-01").body, R"({"status":"saved"})");
  ASSERT_EQ(add_rate("V9", "6", "2020-01-01", R"(,"description":"Verlaagd")").status, 200);
  ASSERT_EQ(add_rate("V9", "12.5", "2023-01-01", R"(,"valid_to":"2023-12-31")").status, 200);

  const ExpectedAnswer answers[] = {
      {"GET", "/api/v1/vat/rates/effective?vat_code_id=V9&date=2019-12-31", 200,
       R"({"vat_code_id":"V9","date":"2019-12-31","rate":"9","valid_from":"2019-01-01","valid_to":null})"},
      {"GET", "/api/v1/vat/rates/effective?vat_code_id=V9&date=2020-01-01", 200,
       R"({"vat_code_id":"V9","date":"2020-01-01","rate":"6","valid_from":"2020-01-01","valid_to":null})"},
      {"GET", "/api/v1/vat/rates/effective?vat_code_id=V9&date=2023-12-31", 200,
       R"({"vat_code_id":"V9","date":"2023-12-31","rate":"12.5","valid_from":"2023-01-01","valid_to":"2023-12-31"})"},
      {"GET", "/api/v1/vat/rates/effective?vat_code_id=V9&date=2018-12-31", 200,
       R"({"vat_code_id":"V9","date":"2018-12-31","rate":"21","valid_from":"fallback"})"},
      // A day in another form than YYYY-MM-DD, or none, is refused rather than compared as text.
      {"GET", "/api/v1/vat/rates/effective?vat_code_id=V9&date=2024-1-5", 400,
       R"({"error":"error.query_value|field=date&value=2024-1-5&allowed=YYYY-MM-DD","error_key":"error.query_value",)"
       R"("error_params":{"field":"date","value":"2024-1-5","allowed":"YYYY-MM-DD"}})"},
      {"GET", "/api/v1/vat/rates/effective?company_id=acme&vat_code_id=V9&date=", 400,
       R"({"error":"error.query_value|field=date&value=&allowed=YYYY-MM-DD","error_key":"error.query_value",)"
       R"("error_params":{"field":"date","value":"","allowed":"YYYY-MM-DD"}})"},
      {"GET", "/api/v1/vat/rates?vat_code_id=V9", 200,
       R"({"items":[{"id":3,"company_id":"default","vat_code_id":"V9","rate":"12.5","valid_from":"2023-01-01","valid_to":"2023-12-31","description":null},)"
       R"({"id":2,"company_id":"default","vat_code_id":"V9","rate":"6","valid_from":"2020-01-01","valid_to":null,"description":"Verlaagd"},)"
       R"({"id":1,"company_id":"default","vat_code_id":"V9","rate":"9","valid_from":"2019-01-01","valid_to":null,"description":null}]})"},
      {"GET", "/api/v1/vat/rates?vat_code_id=", 200, R"({"items":[]})"},
      {"GET", "/api/v1/vat/rates?company_id=acme", 200, R"({"items":[]})"},
      // Another company's rate is not found and not deleted; an id that is no number never reaches
      // the route.
      {"DELETE", "/api/v1/vat/rates/delete?company_id=acme&id=1", 404,
       R"({"error":"VatRatePeriod '1' not found","error_key":"error.not_found",)"
       R"("error_params":{"entity":"VatRatePeriod","id":"1"}})"},
      {"DELETE", "/api/v1/vat/rates/delete", 404,
       R"({"error":"VatRatePeriod '0' not found","error_key":"error.not_found",)"
       R"("error_params":{"entity":"VatRatePeriod","id":"0"}})"},
  };
  expect_answers(answers);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_rate_periods"), 3);
  EXPECT_EQ(call("DELETE", "/api/v1/vat/rates/delete?id=abc", {admin_}).status, 400);
  EXPECT_EQ(call("DELETE", "/api/v1/vat/rates/delete?id=1", {admin_}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_rate_periods"), 2);

  auto unknown = get("/api/v1/vat/rates/effective?vat_code_id=V0&date=2024-01-01");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(params(unknown), R"({"entity":"VatCode","id":"V0"})");
  EXPECT_EQ(get("/api/v1/vat/rates/effective?vat_code_id=V9").status, 400);  // no date
}

TEST_F(VatCodesTest, ABadRateBodyStoresNothing) {
  ASSERT_EQ(create_code(R"({"company_id":"default","id":"V9","description":"Laag","rate":"9"})").status, 200);
  const std::string_view rests[] = {
      R"(,"valid_to":"2024-02-30")",                  // no such day
      R"(,"valid_to":"31-12-2024")",                  // day first
      R"(,"rate":"10")",                              // a key given twice
      R"(,"valid_to":"2024-12-31","description":5)",  // a wrong type
  };
  for (std::string_view rest : rests) {
    auto refused = add_rate("V9", "9", "2024-01-01", rest);
    EXPECT_EQ(refused.status, 422) << rest << ": " << refused.body;
  }
  // A code the company does not have: the table's reference refuses the row.
  auto unknown = add_rate("V0", "9", "2024-01-01");
  EXPECT_EQ(unknown.status, 409);
  EXPECT_EQ(error_key(unknown), "error.conflict.reference");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_rate_periods"), 0);
}

TEST_F(VatCodesTest, EachPathAnswersOnlyItsMethods) {
  ASSERT_EQ(create_code(R"({"company_id":"default","id":"V9","description":"Laag","rate":"9"})").status, 200);
  EXPECT_EQ(get("/api/v1/vat/codes/update").status, 405);
  EXPECT_EQ(call("DELETE", "/api/v1/vat/codes", {admin_}).status, 405);
  EXPECT_EQ(call("POST", "/api/v1/vat/rates/effective", {admin_}).status, 405);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
