// The register of filed VAT returns and the mapping of the return boxes, under /api/v1/vat.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

class VatReturnsTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    clock::set_for_testing(*clock::parse_rfc3339("2025-04-02T09:15:00+00:00"));
  }
  http::Response mark(std::string_view body, std::pair<std::string, std::string> caller) {
    return call_json("POST", "/api/v1/vat/return-status", {caller}, std::string(body));
  }
  http::Response mark(std::string_view body) { return mark(body, admin_); }
  http::Response save(std::string_view body) {
    return call_json("POST", "/api/v1/vat/ob-mapping", {admin_}, std::string(body));
  }
};

TEST_F(VatReturnsTest, MarkListAndWithdrawFiledPeriods) {
  EXPECT_EQ(get("/api/v1/vat/return-status?fiscal_year=2024").body, R"({"fiscal_year":2024,"filed":[]})");

  ASSERT_EQ(mark(R"({"fiscal_year":2024,"period_type":"quarter","period_number":1,"reference":"OB-1"})").body,
            R"({"status":"filed"})");
  // Marked again without a reference: the row is replaced whole.
  clock::set_for_testing(*clock::parse_rfc3339("2025-04-03T10:00:00+00:00"));
  ASSERT_EQ(mark(R"({"fiscal_year":2024,"period_type":"quarter","period_number":1})").status, 200);
  // Through an API key nobody is recorded as the filer.
  auto key = bearer(add_api_key(add_user("robot", {{"default", "Boekhouder"}}, {"default"}), "default"));
  ASSERT_EQ(mark(R"({"company_id":" default ","fiscal_year":2024,"period_type":"year","period_number":1})", key).status,
            200);
  ASSERT_EQ(mark(R"({"fiscal_year":2024,"period_type":"month","period_number":13})").status, 400);  // no month
  ASSERT_EQ(mark(R"({"fiscal_year":2024,"period_type":"month","period_number":12})").status, 200);
  ASSERT_EQ(mark(R"({"fiscal_year":2024,"period_type":"month","period_number":2})").status, 200);
  ASSERT_EQ(mark(R"({"fiscal_year":2023,"period_type":"month","period_number":1})").status, 200);

  const std::string admin = "user-admin";
  EXPECT_EQ(
      get("/api/v1/vat/return-status?fiscal_year=2024").body,
      fmt::format(
          R"({{"fiscal_year":2024,"filed":[)"
          R"({{"period_type":"month","period_number":2,"filed_at":"2025-04-03 10:00:00","filed_by":"{0}","reference":null}},)"
          R"({{"period_type":"month","period_number":12,"filed_at":"2025-04-03 10:00:00","filed_by":"{0}","reference":null}},)"
          R"({{"period_type":"quarter","period_number":1,"filed_at":"2025-04-03 10:00:00","filed_by":"{0}","reference":null}},)"
          R"({{"period_type":"year","period_number":1,"filed_at":"2025-04-03 10:00:00","filed_by":null,"reference":null}}]}})",
          admin));

  // The answer says whether the period was marked; a second withdrawal finds no mark.
  const std::pair<std::string_view, std::string_view> withdrawals[] = {
      {"/api/v1/vat/return-status?fiscal_year=2024&period_type=quarter&period_number=1", "true"},
      {"/api/v1/vat/return-status?fiscal_year=2024&period_type=quarter&period_number=1", "false"},
      {"/api/v1/vat/return-status?fiscal_year=2024&period_type=week&period_number=1", "false"}};
  for (const auto& [target, removed] : withdrawals) {
    EXPECT_EQ(call("DELETE", target, {admin_}).body, fmt::format(R"({{"status":"unmarked","removed":{}}})", removed))
        << target;
  }
  EXPECT_EQ(call("DELETE", "/api/v1/vat/return-status?fiscal_year=2024&period_type=quarter", {admin_}).status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_return_status WHERE company_id = 'default'"), 4);
}

TEST_F(VatReturnsTest, AnUnknownPeriodTypeIsRefusedBeforeAnythingElse) {
  // Even a company the caller cannot reach is not looked at first.
  const std::string_view bodies[] = {
      R"({"fiscal_year":2024,"period_type":"Quarter","period_number":1})",
      R"({"fiscal_year":2024,"period_type":"week","period_number":1})",
      R"({"company_id":"nope","fiscal_year":2024,"period_type":"","period_number":1})",
  };
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  for (std::string_view body : bodies) {
    auto refused = call_json("POST", "/api/v1/vat/return-status?company_id=acme", {clerk}, std::string(body));
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(error_key(refused), "error.invalid_period_type") << body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_return_status"), 0);
}

TEST_F(VatReturnsTest, SavingABoxReplacesItsAccounts) {
  add_accounts({{"1500", "Balance"},
                {"1510", "Balance"},
                {"1520", "Balance"},
                {"8000", "ProfitLoss"},
                {"8001", "ProfitLoss"},
                {"8002", "ProfitLoss"}});
  EXPECT_EQ(get("/api/v1/vat/ob-mapping").body, R"({"items":[]})");
  EXPECT_EQ(save(R"({"rubriek":"1a","account_ids":["8001","8000"],"description":"Hoog tarief"})").body,
            R"({"status":"saved","rubriek":"1a","accounts":2})");
  ASSERT_EQ(save(R"({"rubriek":"2a","account_ids":["8000"]})").status, 200);
  ASSERT_EQ(save(R"({"rubriek":"5b","account_ids":["1500"],"description":"x"})").status, 200);
  ASSERT_EQ(save(R"({"rubriek":"3a","account_ids":["1510"]})").status, 200);
  ASSERT_EQ(save(R"({"rubriek":"1b","account_ids":["1520"]})").status, 200);
  EXPECT_EQ(get("/api/v1/vat/ob-mapping").body,
            R"({"items":[{"rubriek":"1a","account_ids":["8000","8001"],"description":"Hoog tarief"},)"
            R"({"rubriek":"1b","account_ids":["1520"],"description":""},)"
            R"({"rubriek":"2a","account_ids":["8000"],"description":""},)"
            R"({"rubriek":"3a","account_ids":["1510"],"description":""},)"
            R"({"rubriek":"5b","account_ids":["1500"],"description":"x"}]})");

  // A new list replaces the old one; an account named twice is stored once; an empty list removes
  // the box.
  EXPECT_EQ(save(R"({"rubriek":"1a","account_ids":["8002","8002"],"description":"Nieuw"})").body,
            R"({"status":"saved","rubriek":"1a","accounts":2})");
  EXPECT_EQ(save(R"({"rubriek":"5b","account_ids":[]})").body, R"({"status":"saved","rubriek":"5b","accounts":0})");
  EXPECT_EQ(get("/api/v1/vat/ob-mapping").body,
            R"({"items":[{"rubriek":"1a","account_ids":["8002"],"description":"Nieuw"},)"
            R"({"rubriek":"1b","account_ids":["1520"],"description":""},)"
            R"({"rubriek":"2a","account_ids":["8000"],"description":""},)"
            R"({"rubriek":"3a","account_ids":["1510"],"description":""}]})");
  EXPECT_EQ(get("/api/v1/vat/ob-mapping?company_id=acme").body, R"({"items":[]})");
}

// A failing insert leaves the box as it was, never emptied.
TEST_F(VatReturnsTest, ABoxIsReplacedWholeOrNotAtAll) {
  add_accounts({{"8000", "ProfitLoss"}, {"8001", "ProfitLoss"}, {"8002", "ProfitLoss"}});
  ASSERT_EQ(save(R"({"rubriek":"1a","account_ids":["8000"],"description":"Oud"})").status, 200);
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_8002 BEFORE INSERT ON ob_rubriek_mapping WHEN NEW.account_id = '8002' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  auto failed = save(R"({"rubriek":"1a","account_ids":["8001","8002"],"description":"Nieuw"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(get("/api/v1/vat/ob-mapping").body,
            R"({"items":[{"rubriek":"1a","account_ids":["8000"],"description":"Oud"}]})");
}

}  // namespace
}  // namespace mendavor::api::testing
