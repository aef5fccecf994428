// The payroll integrations through the integrations routes, against stub services on loopback:
// a Loket sync from the stored cursor into the review queue, a month the service has no totals
// for, and an Employes configuration that the connection test refuses before any request.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/clock.h"
#include "provider_api_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

class PayrollApiTest : public ProviderApiTest {
 protected:
  void SetUp() override {
    ProviderApiTest::SetUp();
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 10)));
  }
  void TearDown() override {
    clock::set_for_testing(std::nullopt);
    ProviderApiTest::TearDown();
  }

  // An integration `id` of `provider` with the key sealed, the stub as its base and `members`.
  void add_payroll(std::string_view id, std::string_view provider, const StubHttpServer& stub, std::string_view members,
                   std::optional<std::string> cursor = std::nullopt) {
    add_integration(id, provider, R"({"api_key":"payroll-key"})",
                    fmt::format(R"({{"mock_base_url":"{}",{}}})", stub.url(), members), {.last_cursor = cursor});
  }
};

TEST_F(PayrollApiTest, ALoketSyncAsksTheNextMonthAndQueuesItsDraft) {
  StubHttpServer stub(StubReply{.body = R"({"employeeCount":12,"grossSalary":"1000.00","netSalary":"1000.00"})"});
  add_payroll("l1", "loket", stub, R"("salary_administration_id":"SA-9")", "2024-12");
  auto synced = post("/api/v1/integrations/sync?id=l1");
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.body, R"({"events_processed":1,"events_skipped":0,"new_cursor":"2025-01","note":null})");
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/salaryadministrations/SA-9/monthly-totals?year=2025&month=01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'l1' AND last_cursor = '2025-01' "
                  "AND last_sync_status = 'ok'"),
            1);

  // The draft waits for review, whatever the auto-confirm mode: it carries no confidence.
  auto queue = call("GET", "/api/v1/integrations/drafts?status=pending_review", {admin_});
  ASSERT_EQ(queue.status, 200) << queue.body;
  EXPECT_NE(queue.body.find(R"x("description":"Loonjournaal loket 01/2025 (12 werknemers)")x"), std::string::npos)
      << queue.body;
  EXPECT_NE(queue.body.find(R"("date":"2025-01-31")"), std::string::npos) << queue.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE external_id = 'SA-9-2025-01' "
                  "AND match_confidence IS NULL AND match_status = 'pending_review'"),
            1);
}

TEST_F(PayrollApiTest, AMonthWithoutTotalsKeepsTheCursorForTheNextRun) {
  StubHttpServer stub(StubReply{.status = 404, .body = R"({"error":"not found"})"});
  add_payroll("l1", "loket", stub, R"("salary_administration_id":"SA-9")", "2025-03");
  auto synced = post("/api/v1/integrations/sync?id=l1");
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.body, R"({"events_processed":0,"events_skipped":0,"new_cursor":"2025-03",)"
                         R"("note":"integrations.payroll.period_not_available"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'l1' AND last_cursor = '2025-03' "
                  "AND last_sync_status = 'no_changes'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events"), 0);
}

TEST_F(PayrollApiTest, AnEmployesCompanyGivenAsANumberIsRefusedBeforeAnyRequest) {
  StubHttpServer stub(StubReply{.body = "{}"});
  add_payroll("e1", "employes", stub, R"("company_id":42)");
  auto tested = post("/api/v1/integrations/test?id=e1");
  EXPECT_EQ(tested.status, 400) << tested.body;
  EXPECT_EQ(error_key(tested), "error.integrations.config");

  add_payroll("e2", "employes", stub, R"("company_id":"acme/nl")", "2025-02");
  auto synced = post("/api/v1/integrations/sync?id=e2");
  ASSERT_EQ(synced.status, 200) << synced.body;
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/companies/acme%2Fnl/payruns/2025-03/totals");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE external_id = 'acme/nl-2025-03'"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
