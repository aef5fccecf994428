// The caller and request helpers of the annual report module's API tests: an installation
// administrator calling the routes under /api/v1/annual-report.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {

// The label of the section `account_id` of `company` is placed in: "" when none, several joined by
// "," (which the one-section rule never leaves).
inline std::string placed_label(storage::Pool& pool, std::string_view company, std::string_view account_id) {
  auto row = pool.fetch_optional(
      "SELECT group_concat(s.label, ',') AS labels FROM annual_report_section_accounts sa "
      "JOIN annual_report_sections s ON s.id = sa.section_id WHERE sa.company_id = ?1 AND sa.account_id = ?2",
      {company, account_id});
  EXPECT_TRUE(row);
  return row && *row ? (*row)->lenient_text("labels").value_or("") : "";
}

class AnnualReportApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response get(std::string_view path) {
    return call("GET", fmt::format("/api/v1/annual-report{}", path), {admin_});
  }
  http::Response del(std::string_view path) {
    return call("DELETE", fmt::format("/api/v1/annual-report{}", path), {admin_});
  }
  http::Response post(std::string_view path, std::string_view body) {
    return call_json("POST", fmt::format("/api/v1/annual-report{}", path), {admin_}, std::string(body));
  }
  http::Response put(std::string_view path, std::string_view body) {
    return call_json("PUT", fmt::format("/api/v1/annual-report{}", path), {admin_}, std::string(body));
  }

  // The `error` text of a JSON error answer, else the plain body.
  static std::string error_text(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return error && error->is_string() ? error->as_string() : response.body;
  }

  std::pair<std::string, std::string> admin_;
};

}  // namespace mendavor::api::testing
