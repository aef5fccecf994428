// The fixture of the bank route tests: a bookkeeper of "acme", an installation administrator, the
// built-in CSV profiles, statement uploads, and short ways to look into JSON answers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "api_fixture.h"
#include "json/writer.h"
#include "storage/seeds/seeds.h"

namespace mendavor::api::testing {

// A form of one part per content, each named as a file.
inline std::string form(std::initializer_list<std::string_view> contents, std::string_view filename = "s.sta") {
  std::string body;
  for (std::string_view content : contents) {
    body += "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + std::string(filename) + "\"\r\n\r\n" +
            std::string(content) + "\r\n";
  }
  return body + "--B--\r\n";
}

inline std::string dump(const json::Value* value) {
  if (!value) return "(missing)";
  json::Writer w;
  w.value(*value);
  return std::move(w).take();
}

inline const json::Value* at(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* v = &value;
  for (std::string_view step : path) {
    if (!v) return nullptr;
    if (v->is_array()) {
      std::size_t i = std::stoul(std::string(step));
      v = i < v->as_array().size() ? &v->as_array()[i] : nullptr;
    } else {
      v = v->is_object() ? v->find(step) : nullptr;
    }
  }
  return v;
}

class BankTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(storage::seed_bank_profiles(pool()));  // as every start does
    // The built-in fallback accounts of the suggestions, which name only accounts a company has.
    seed_accounts({"47990", "80002"});
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
  }

  http::Response upload(const std::string& body, const std::string& query = "company_id=acme",
                        const std::pair<std::string, std::string>* who = nullptr) {
    return call("POST", "/api/v1/bank/parse?" + query,
                {who ? *who : clerk_, {"content-type", "multipart/form-data; boundary=B"}}, body);
  }
  std::int64_t staged(std::string_view company = "acme") {
    return count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1", {company});
  }
  std::string error_text(const http::Response& response) { return dump(at(body_json(response), {"error"})); }

  std::pair<std::string, std::string> clerk_;
  std::pair<std::string, std::string> root_;
};

}  // namespace mendavor::api::testing
