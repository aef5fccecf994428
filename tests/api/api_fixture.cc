// The in-process API fixture and its probe module.
#include "api_fixture.h"

#include <stdexcept>

#include <fmt/format.h>

#include "api/error_response.h"
#include "api/principal.h"
#include "crypto/digest.h"
#include "storage/pool.h"
#include "support/user_rows.h"
#include "users/credential_store.h"

namespace mendavor::json {

// Optional, so a request that names no company still parses and leaves the choice to
// require_company_access.
constexpr FieldDef<api::testing::CompanyProbe> kCompanyProbeFields[] = {
    field<&api::testing::CompanyProbe::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::testing::CompanyProbe, kCompanyProbeFields)

}  // namespace mendavor::json

namespace mendavor::api::testing {
namespace {

// The switch has no default, which lets the compiler warn when a kind is added. Anonymous leaves
// it by break and shares the final return.
std::string_view kind_name(Principal::Kind kind) {
  switch (kind) {
    case Principal::Kind::Session: return "session";
    case Principal::Kind::ApiKey: return "api_key";
    case Principal::Kind::Anonymous: break;
  }
  return "anonymous";
}

// The probes change nothing: they show what the layers let through.
constexpr Permission kProbe = no_key("a probe of the layers");

// One table for all mounts. The company probe is repeated per method, so that reading and changing
// requests can be compared on the same path. "/items/{id}" and "/items/special" share a handler,
// and the presence of "id" in the answer tells which one matched. "/upload" has its own limit of
// 50 MiB, 52,428,800 bytes.
const Route kProbeRoutes[] = {
    {"GET", "/company", probe_company},
    {"POST", "/company", probe_company, kProbe},
    {"PUT", "/company", probe_company, kProbe},
    {"DELETE", "/company", probe_company, kProbe},
    {"PATCH", "/company", probe_company, kProbe},
    {"GET", "/items/{id}", probe_echo},
    {"GET", "/items/special", probe_echo},
    {"POST", "/only-post", probe_echo, kProbe},
    {"GET", "/throw", probe_throw},
    {"GET", "/out-of-memory", probe_out_of_memory},
    {"POST",
     "/upload",
     probe_echo,
     kProbe,
     {.max_bytes = 50 * 1024 * 1024, .exceeded = http::BodyLimit::Exceeded::deliver}},
};

}  // namespace

// Answers with the company that the access check settled on, so a test sees the outcome and not
// just what it sent.
Reply probe_company(RequestContext& ctx) {
  // The company comes from the body when there is one, else from the query.
  std::optional<std::string> named;
  // A body that is present decides alone: if it has no company_id, the query is not consulted and
  // the company counts as not named.
  if (auto body = ctx.optional_body<CompanyProbe>()) {
    named = body->company_id;
  } else {
    named = TRY(ctx.query<CompanyProbe>()).company_id;
  }
  // TRY returns the refusal as the reply, so nothing below runs for a company the caller may not
  // use.
  auto company = TRY(ctx.require_company_access(named));
  json::Value answer = json::Value::object();
  answer.set("company", company);
  return json_response(answer);
}

// Shows the request as the handler receives it: path, parameter and principal.
Reply probe_echo(RequestContext& ctx) {
  json::Value answer = json::Value::object();
  answer.set("path", std::string(ctx.path()));
  // Left out on routes without an {id}, where asking for the parameter would have nothing to
  // convert.
  if (ctx.raw_param("id")) answer.set("id", TRY(ctx.param<std::string>("id")));
  // Without a user the field is null, not missing.
  answer.set("user", ctx.current_user_id() ? json::Value(*ctx.current_user_id()) : json::Value());
  answer.set("kind", kind_name(ctx.principal().kind));
  answer.set("address", ctx.principal().address);
  return json_response(answer);
}

Reply probe_throw(RequestContext&) {
  throw std::runtime_error("probe exploded");
}

// Separate from probe_throw because std::bad_alloc is not a std::runtime_error; the two share only
// std::exception as a base.
Reply probe_out_of_memory(RequestContext&) {
  throw std::bad_alloc();
}

void mount_probes(Router& router) {
  // The paths of the table are relative, so "/company" is reached here as /api/v1/probe/company.
  router.mount("/api/v1/probe", [](Router& r) { r.add(kProbeRoutes); });
  // Paths that the gate treats by their prefix.
  router.mount("/api/v1/auth/probe", [](Router& r) { r.add(kProbeRoutes); });
  router.mount("/api/v1/companies/probe", [](Router& r) { r.add(kProbeRoutes); });
  // Below a public prefix: what a public path gets to see.
  router.mount("/api/v1/oauth/login/probe", [](Router& r) { r.add(Route{"GET", "/echo", probe_echo}); });
}

// The order matters: companies exist before journals are booked under them, and state_ is complete
// before build_router copies it.
void ApiTest::SetUp() {
  MigratedDatabaseTest::SetUp();
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
  auto seeded = storage::run_seeds(pool(), {});
  ASSERT_TRUE(seeded) << seeded.error().message();
  seed_journals();
  state_.pool = ledger::Books(pool_);
  // The server always starts with its master key; a fixed one is enough here.
  state_.integrations =
      std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{state_.pool, {}});
  build_router();
}

void ApiTest::seed_journals() {
  // A booking names only journals that exist: the tests book in these without making them first.
  for (std::string_view company : {"default", "acme", "beta"}) {
    // The single bound company fills ?1 in all nine rows. OR REPLACE lets these rows win over
    // journals with the same key that are already there.
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES (?1, 'MEMO', 'Memoriaal', "
        "'Memorial'), (?1, 'MEM', 'Memoriaal', 'Memorial'), (?1, 'INK', 'Inkoop', 'Purchase'), (?1, 'INKOOP', "
        "'Inkoop', 'Purchase'), (?1, 'VERKOOP', 'Verkoop', 'Sales'), (?1, 'VERKAE', 'Verkoop marge', 'Sales'), "
        "(?1, 'BANK', 'Bank', 'Bank'), (?1, 'BNK', 'Bank', 'Bank'), (?1, 'AFS', 'Afschrijving', 'Memorial')",
        {company}));
  }
}

void ApiTest::seed_accounts(std::initializer_list<std::string_view> accounts) {
  for (std::string_view company : {"default", "acme", "beta"}) {
    for (std::string_view account : accounts) {
      // "4000" becomes ProfitLoss and "1300" Balance; "800" is Balance too, having fewer than four
      // characters. The length is tested first, so front() is never called on an empty id.
      const bool profit_loss = account.size() >= 4 && account.front() >= '4';
      // OR IGNORE keeps an account that exists, with its own description and type.
      ASSERT_TRUE(pool().execute(
          "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?3, ?4)",
          {company, account, fmt::format("Rekening {}", account), profit_loss ? "ProfitLoss" : "Balance"}));
    }
  }
}

// The router gets its own copy of state_. A test that changes state_ or cors_ afterwards has to
// call this again for the change to take effect.
void ApiTest::build_router() {
  Router routes;
  mount_api_routes(routes);
  mount_probes(routes);
  auto fallback = [this](http::Request&) {
    // Counted so that a test can tell a request that reached the front end from a 404 given by the
    // API itself.
    ++fallback_calls_;
    return http::Response::text(404, "front end");
  };
  router_ =
      std::make_shared<const ApiRouter>(std::make_shared<const AppState>(state_), cors_, std::move(routes), fallback);
}

http::Response ApiTest::call_json(std::string_view method, std::string_view target,
                                  std::initializer_list<std::pair<std::string, std::string>> headers,
                                  std::string body) {
  http::Request request = make_request(method, target, headers, std::move(body));
  request.headers.add("content-type", "application/json");
  return call(std::move(request));
}

// Memberships and listed companies are stored separately, so a test can give a user one without
// the other. The user row comes first, since both refer to its id.
std::string ApiTest::add_user(std::string_view username, std::initializer_list<Grant> groups,
                              std::initializer_list<std::string_view> companies, bool active) {
  std::string id = mendavor::testing::insert_user_row(pool(), username, active);
  for (const Grant& grant : groups) mendavor::testing::add_membership(pool(), id, grant.company, grant.group);
  for (std::string_view company : companies) mendavor::testing::add_listed_company(pool(), id, company);
  return id;
}

// Returns the plain id for the caller to send, while the table holds only its digest. The counter
// is shared with add_api_key and keeps ids distinct for one user.
std::string ApiTest::add_session(std::string_view user_id, std::string expires_at, bool verified) {
  std::string id = "session-" + std::to_string(++next_id_) + "-" + std::string(user_id);
  // EXPECT, as ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(pool().execute("INSERT INTO sessions (id, user_id, expires_at, verified) VALUES (?1, ?2, ?3, ?4)",
                             {users::session_digest(id), user_id, expires_at, verified}));
  return id;
}

std::string ApiTest::add_api_key(std::string_view user_id, std::string_view company, bool store_prefix, bool active) {
  // Counting from 100000 keeps the number at six digits, for example "mdk100001-...", so tokens
  // differ early on and have the same length.
  std::string token = "mdk" + std::to_string(100000 + ++next_id_) + "-secret-part-of-the-key";
  auto hash = crypto::hash_password(token);
  EXPECT_TRUE(hash);
  // Stays empty without store_prefix and is then stored as NULL, which gives a key that has only
  // its hash.
  std::optional<std::string> prefix;
  if (store_prefix) prefix = token.substr(0, users::kApiKeyPrefixLength);
  // The company trigger refuses an unknown company; a key bound to none is written past it.
  EXPECT_TRUE(
      pool().execute("INSERT INTO api_keys (id, name, key_hash, user_id, company_id, active, key_prefix) "
                     "VALUES (?1, 'test key', ?2, ?3, 'default', ?4, ?5)",
                     {"key-" + std::to_string(next_id_), *hash, user_id, active, prefix}));
  // next_id_ has not moved since the insert, so this names the same row.
  EXPECT_TRUE(pool().execute("UPDATE api_keys SET company_id = ?1 WHERE id = ?2",
                             {company, "key-" + std::to_string(next_id_)}));
  return token;
}

}  // namespace mendavor::api::testing
