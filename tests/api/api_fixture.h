// A seeded database in a temporary folder with the API built on it, called in-process (no
// socket), plus the rows the API core reads: users, their groups and companies, sessions and API
// keys. Companies: `default`, `system`, `acme` and `beta`, each with the five system groups.
//
// Besides the real route table, a probe module answers under /api/v1/probe (and a few other
// prefixes whose paths the gate treats specially), so the layers can be tested on routes whose
// handlers show what reached them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/api_router.h"
#include "api/authenticate.h"
#include "api/permissions.h"
#include "api/request_context.h"
#include "core/clock.h"
#include "crypto/password.h"
#include "http/request.h"
#include "json/json.h"
#include "json/record.h"
#include "storage/seeds/seeds.h"
#include "support/migrated_database.h"

namespace mendavor::api::testing {

// The company a probe request names in its query or body.
struct CompanyProbe {
  std::optional<std::string> company_id;
};

}  // namespace mendavor::api::testing

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::testing::CompanyProbe);
}  // namespace mendavor::json

namespace mendavor::api::testing {

struct Grant {
  std::string_view company;
  std::string_view group;
};

inline http::Request make_request(std::string_view method, std::string_view target,
                                  std::initializer_list<std::pair<std::string, std::string>> headers = {},
                                  std::string body = {}) {
  http::Request request;
  request.method = std::string(method);
  request.target = std::string(target);
  auto parts = http::split_target(request.target);
  request.path = std::string(parts.path);
  request.query = std::string(parts.query);
  for (const auto& [name, value] : headers) request.headers.add(name, value);
  request.body = std::move(body);
  request.peer_address = "127.0.0.1";
  request.peer_port = 50000;
  return request;
}

// The probe handlers: what the layers let through, and what the context helpers make of it.
Reply probe_company(RequestContext& ctx);        // {"company": the company require_company_access allows}
Reply probe_echo(RequestContext& ctx);           // {"path": ..., "id": ..., "user": ..., "kind": ...}
Reply probe_throw(RequestContext& ctx);          // throws std::runtime_error("probe exploded")
Reply probe_out_of_memory(RequestContext& ctx);  // throws std::bad_alloc, as an allocation that failed
void mount_probes(Router& router);

class ApiTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override;
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  // (Re)builds the router on the current state (after changing state_ or cors_).
  void build_router();
  // The journals the tests book in, in companies default, acme and beta (made by SetUp).
  void seed_journals();
  // Ledger rows for `accounts` in companies default, acme and beta (those that exist stay as they
  // are): accounts from 4000 on are profit-and-loss accounts, the others balance accounts.
  void seed_accounts(std::initializer_list<std::string_view> accounts);

  // The answer as it goes out: a streamed body (a large download) is read into `body`.
  http::Response call(http::Request request) {
    http::Response response = router_->handle(request);
    (void)http::collect_body(response);
    return response;
  }
  http::Response call(std::string_view method, std::string_view target,
                      std::initializer_list<std::pair<std::string, std::string>> headers = {}, std::string body = {}) {
    return call(make_request(method, target, headers, std::move(body)));
  }
  // The same with a JSON body.
  http::Response call_json(std::string_view method, std::string_view target,
                           std::initializer_list<std::pair<std::string, std::string>> headers, std::string body);

  // A user with its group memberships and its `user_companies` rows; the user id.
  std::string add_user(std::string_view username, std::initializer_list<Grant> groups = {},
                       std::initializer_list<std::string_view> companies = {}, bool active = true);
  // A session of the user stored as the login stores it (under its digest); the id to present.
  std::string add_session(std::string_view user_id, std::string expires_at = "2999-01-01T00:00:00+00:00",
                          bool verified = true);
  // An API key of the user bound to `company` ("" for none); the token to present. With
  // `store_prefix` false the key is stored as keys were before the prefix column existed.
  std::string add_api_key(std::string_view user_id, std::string_view company, bool store_prefix = true,
                          bool active = true);

  // The `error_key` of a JSON error answer, else the plain body.
  static std::string error_key(const http::Response& response) {
    auto body = body_json(response);
    const json::Value* key = body.is_object() ? body.find("error_key") : nullptr;
    return key && key->is_string() ? key->as_string() : response.body;
  }

  static std::pair<std::string, std::string> session_header(const std::string& id) { return {"x-session-id", id}; }
  static std::pair<std::string, std::string> bearer(const std::string& token) {
    return {"authorization", "Bearer " + token};
  }
  static json::Value body_json(const http::Response& response) {
    auto value = json::parse(response.body);
    return value ? *value : json::Value();
  }

  AppState state_{.pool = ledger::Books(nullptr)};
  CorsPolicy cors_ = *CorsPolicy::from_env(std::nullopt);  // the local origins
  std::shared_ptr<const ApiRouter> router_;
  int fallback_calls_ = 0;
  int next_id_ = 0;
};

}  // namespace mendavor::api::testing
