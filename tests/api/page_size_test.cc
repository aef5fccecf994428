// Every list route holds a page to at most 1000 rows: a larger page size, 0 or a negative one is
// refused with 400 before anything is read, and 1000 itself is answered.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class PageSizeTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  std::pair<std::string, std::string> admin_;
};

TEST_F(PageSizeTest, EveryListRouteRefusesAPageAboveTheMaximumOrBelowOne) {
  struct Route {
    std::string_view target;  // ends in the size's field and "="
  };
  const Route routes[] = {
      {"/api/v1/transactions?per_page="},
      {"/api/v1/ledger?per_page="},
      {"/api/v1/ledger/entries?id=1000&per_page="},
      {"/api/v1/relations?per_page="},
      {"/api/v1/audit?per_page="},
      {"/api/v1/time-entries?limit="},
      {"/api/v1/integrations/drafts?company_id=default&limit="},
  };
  for (const Route& route : routes) {
    const std::string field = route.target.ends_with("limit=") ? "limit" : "per_page";
    for (std::string_view size : {"100000000", "1001", "0"}) {
      auto refused = call("GET", fmt::format("{}{}", route.target, size), {admin_});
      EXPECT_EQ(refused.status, 400) << route.target << size << ": " << refused.body;
      EXPECT_EQ(error_key(refused), "error.page_size") << route.target << size;
      EXPECT_NE(refused.body.find(fmt::format(R"("field":"{}","value":"{}","max":"1000")", field, size)),
                std::string::npos)
          << route.target << size << ": " << refused.body;
    }
    // A negative size is no page size at all.
    EXPECT_EQ(call("GET", fmt::format("{}-1", route.target), {admin_}).status, 400) << route.target;
    auto largest = call("GET", fmt::format("{}1000", route.target), {admin_});
    EXPECT_EQ(largest.status, 200) << route.target << ": " << largest.body;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
