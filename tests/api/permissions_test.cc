// The request-context and permission helpers on a resolved principal.
#include <gtest/gtest.h>

#include "api/principal.h"
#include "api_fixture.h"
#include "users/access_rules.h"

namespace mendavor::api::testing {
namespace {

// Each test creates users with groups and companies in the fixture's database, puts a ready-made
// principal into a request and calls the access helpers directly, so no route or login takes part.
// The helpers get their data from `state_` and `pool()`, and a test that changes either does so
// after the checks that need it unchanged. Refusals are mostly compared as whole errors, because
// the kind and the key together tell one cause from another.
class PermissionsTest : public ApiTest {
 protected:
  // Inserting the principal as a request extension stands in for authentication, which is why any
  // kind and user id can be tried, even ids with no user behind them. `key_company` is filled only
  // where a test needs a key bound to one company.
  http::Request as(Principal::Kind kind, std::string user_id, std::string key_company = "") {
    http::Request request = make_request("GET", "/api/v1/x");
    Principal principal;
    principal.kind = kind;
    principal.user_id = std::move(user_id);
    principal.key_company = std::move(key_company);
    request.extensions.insert(principal);
    return request;
  }
};

TEST_F(PermissionsTest, RequireCompanyAccessTrimsAndDefaults) {
  // `beta` is absent from both the groups and the company list, which makes it the refused company
  // below.
  std::string user = add_user("ann", {{"acme", "Boekhouder"}}, {"acme", "default"});
  http::Request request = as(Principal::Kind::Session, user);
  // The result is the trimmed name, not the text as sent; a value of spaces alone counts as absent
  // and gives `default`.
  EXPECT_EQ(require_company_access(state_, request, "  acme\t"), "acme");
  EXPECT_EQ(require_company_access(state_, request, std::nullopt), "default");
  EXPECT_EQ(require_company_access(state_, request, "   "), "default");
  auto refused = require_company_access(state_, request, "beta");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::AccessDenied));
  EXPECT_EQ(refused.error().text(), "error.access_denied.company");
  EXPECT_FALSE(require_company_access(state_, make_request("GET", "/"), "default"));  // no principal

  // A database failure reading the company list is a storage error, not a refusal.
  ASSERT_TRUE(pool().execute("DROP TABLE user_companies"));
  // The same company was accepted above, so only the dropped table can explain this error. The
  // drop comes last because the earlier checks need the table.
  auto failed = require_company_access(state_, request, "acme");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(DomainError::Kind::Storage));
}

TEST_F(PermissionsTest, PermissionKeysComeFromTheGroupsOfThatCompany) {
  // Admin is held in `beta` only, while the two `acme` groups overlap, so both mixing of companies
  // and double counting would show up.
  std::string user = add_user("bo", {{"acme", "Readonly"}, {"acme", "Klant"}, {"beta", "Admin"}});
  auto keys = users::user_permission_keys(pool(), "acme", user);
  EXPECT_EQ(keys, (std::set<std::string>{"client.tag_private", "client.upload", "client.view", "report.export",
                                         "report.view"}));  // report.* granted twice, listed once
  EXPECT_TRUE(users::user_has_permission(pool(), "beta", user, "admin.groups"));
  EXPECT_FALSE(users::user_has_permission(pool(), "acme", user, "admin.groups"));

  http::Request request = as(Principal::Kind::Session, user);
  EXPECT_TRUE(require_permission(state_, request, "beta", "admin.groups"));
  // Both refusals are validation errors; the key alone separates a known user without the
  // permission from a request without a principal.
  EXPECT_EQ(require_permission(state_, request, "acme", "admin.groups").error(),
            DomainError::validation("error.permission_denied"));
  EXPECT_EQ(require_permission(state_, make_request("GET", "/"), "acme", "report.view").error(),
            DomainError::validation("error.unauthorized"));

  // A key bound to acme grants nothing in beta, whatever its user holds there.
  http::Request key = as(Principal::Kind::ApiKey, user, "acme");
  // The session of this same user passed the `beta` check above, so the second refusal comes from
  // the key's company.
  EXPECT_TRUE(require_permission(state_, key, "acme", "report.view"));
  EXPECT_FALSE(require_permission(state_, key, "beta", "admin.groups"));

  // In single-user mode a request without a principal passes, though the same kind of request was
  // refused above. Setting the flag earlier would hide those refusals.
  state_.single_user = true;
  EXPECT_TRUE(require_permission(state_, make_request("GET", "/"), "beta", "admin.users"));
  EXPECT_TRUE(require_company_member(state_, make_request("GET", "/"), "beta"));
}

TEST_F(PermissionsTest, RequireCompanyMemberFollowsTheCompanyRule) {
  // One user has no groups or companies and still gets into `default`; the other is listed for
  // `acme` without a group, so membership does not depend on holding a permission.
  std::string unlisted = add_user("uma");
  std::string acme = add_user("al", {}, {"acme"});
  EXPECT_TRUE(require_company_member(state_, as(Principal::Kind::Session, unlisted), "default"));
  EXPECT_EQ(require_company_member(state_, as(Principal::Kind::Session, unlisted), "acme").error(),
            DomainError::validation("error.permission_denied"));
  EXPECT_TRUE(require_company_member(state_, as(Principal::Kind::Session, acme), "acme"));
  EXPECT_EQ(require_company_member(state_, make_request("GET", "/"), "acme").error(),
            DomainError::validation("error.unauthorized"));
}

TEST_F(PermissionsTest, GlobalPermissionsComeFromCompanyDefaultOnly) {
  std::string root = add_user("root", {{"default", "Admin"}});
  std::string acme_admin = add_user("ada", {{"acme", "Admin"}});
  // Success yields the acting user's id, not just a yes.
  EXPECT_EQ(require_global_permission(state_, as(Principal::Kind::Session, root), "admin.users"), root);
  // Being Admin of `acme` gives no global right. The three refusals stay distinct: too few rights,
  // a key instead of a session, and no principal.
  EXPECT_EQ(require_global_permission(state_, as(Principal::Kind::Session, acme_admin), "admin.users").error(),
            DomainError::access_denied("error.access_denied.admin_only"));
  // API keys never administer users or keys, not even a key of an administrator.
  EXPECT_EQ(require_global_permission(state_, as(Principal::Kind::ApiKey, root), "admin.users").error(),
            DomainError::auth_failed("error.auth.invalid_session"));
  EXPECT_EQ(require_global_permission(state_, make_request("GET", "/"), "admin.users").error(),
            DomainError::auth_failed("error.auth.no_session"));
  EXPECT_TRUE(users::is_installation_admin(pool(), root));
  EXPECT_FALSE(users::is_installation_admin(pool(), acme_admin));
}

TEST_F(PermissionsTest, TheActingUser) {
  EXPECT_EQ(current_user_id(as(Principal::Kind::Session, "u1")), "u1");
  EXPECT_EQ(current_user_id(as(Principal::Kind::ApiKey, "u2")), "u2");
  // `current_user_id` accepts both kinds, but a key yields no session user even though it names
  // `u2`.
  EXPECT_EQ(session_user_id(as(Principal::Kind::ApiKey, "u2")), std::nullopt);
  http::Request anonymous = make_request("GET", "/", {{"x-session-id", "forged"}});
  EXPECT_EQ(current_user_id(anonymous), std::nullopt);  // headers alone name no one
}

}  // namespace
}  // namespace mendavor::api::testing
