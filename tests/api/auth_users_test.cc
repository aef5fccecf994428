// User administration under /api/v1/auth: accounts, memberships and the last-Admin guard,
// company lists, profiles, administrator passwords and API keys, through the routes. The rows the
// guard keeps and a removal takes, and the lists replaced whole, are tested on
// users/user_admin_store.h in tests/users/.
#include <regex>
#include <thread>

#include "auth_fixture.h"
#include "users/users_fixture.h"

namespace mendavor::api::testing {
namespace {

class AuthUsersTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    admin_id_ = add_login_user("admin", "admin-pass", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
  }

  // METHOD /api/v1/auth<path> as the administrator (or with `headers`), with a JSON body when
  // one is given.
  http::Response send(std::string_view method, std::string_view path, std::string body = {},
                      std::optional<std::pair<std::string, std::string>> header = std::nullopt) {
    http::Request request =
        make_request(method, "/api/v1/auth" + std::string(path), {header.value_or(admin_)}, std::move(body));
    if (!request.body.empty()) request.headers.add("content-type", "application/json");
    return call(std::move(request));
  }

  std::string group_id(std::string_view company, std::string_view name) {
    return text("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company, name});
  }
  // The entry of `username` in the user list, as JSON text.
  std::string listed(std::string_view username) {
    auto list = send("GET", "/users");
    EXPECT_EQ(list.status, 200) << list.body;
    const json::Value answer = body_json(list);
    for (const json::Value& item : answer.find("items")->as_array()) {
      if (item.find("username")->as_string() == username) return json::to_string(item);
    }
    return "<not listed>";
  }
  std::string memberships(std::string_view user_id) { return users::testing::memberships_of(pool(), user_id); }

  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(AuthUsersTest, CreationNeedsGroupsAndListsTheAccountWithItsCompaniesAndGroups) {
  const std::string boekhouder = group_id("default", "Boekhouder");
  auto refused = send("POST", "/users", R"({"username":"u1","password":"pw","display_name":"U"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.user.groups_required");
  auto empty_groups = send("POST", "/users", R"(["u1","pw","U"])");
  EXPECT_EQ(error_key(empty_groups), "error.user.groups_required");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'u1'"), 0);

  auto created = send("POST", "/users",
                      R"({"username":"u1","password":"pw","display_name":"U","groups":[")" + boekhouder + R"("]})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(created.body, R"({"status":"created","id":")" + id + R"("})");
  const std::string created_at = text("SELECT created_at FROM users WHERE id = ?1", {id});
  EXPECT_EQ(listed("u1"), R"({"id":")" + id + R"(","username":"u1","display_name":"U","active":true,"created_at":")" +
                              created_at + R"(","email":null,"totp_enabled":false,"companies":["default"],)" +
                              R"("groups":[{"id":")" + boekhouder +
                              R"(","name":"Boekhouder","company_id":"default"}]})");
  EXPECT_EQ(text("SELECT company_id || ' ' || action || ' ' || entity_type || ' ' || entity_id || ' ' || details "
                 "FROM audit_log"),
            "system create user " + id + " u1");

  // A user name already taken: AlreadyExists, and nothing of the second account.
  auto taken = send(
      "POST", "/users",
      R"({"username":"u1","password":"x","display_name":"X","groups":[")" + boekhouder + R"("],"companies":["acme"]})");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(error_key(taken), "error.already_exists");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE company_id = 'acme'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  EXPECT_EQ(login("u1", "pw").status, 200);
}

// Each group id is granted only in the companies it belongs to; ids naming no group grant nothing.
TEST_F(AuthUsersTest, CreationGrantsEachGroupOnlyInItsOwnCompany) {
  const std::string acme_klant = group_id("acme", "Klant");
  const std::string default_admin = group_id("default", "Admin");
  auto created = send("POST", "/users",
                      R"({"username":"k","password":"","display_name":"","email":"k@x","active":false,)"
                      R"("companies":["acme","beta","acme"],"groups":[")" +
                          acme_klant + R"(",")" + default_admin + R"(","no-such-group"]})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_EQ(memberships(id), "acme:" + acme_klant);
  EXPECT_EQ(text("SELECT group_concat(company_id) FROM user_companies WHERE user_id = ?1", {id}), "acme,beta");
  EXPECT_EQ(text("SELECT active || '|' || COALESCE(email, 'NULL') FROM users WHERE id = ?1", {id}), "1|NULL");

  // The array form: a null list of companies stands for `default`.
  auto array = send("POST", "/users", R"(["a","pw","A",null,[")" + group_id("default", "Readonly") + R"("]])");
  ASSERT_EQ(array.status, 200) << array.body;
  EXPECT_EQ(memberships(body_json(array).find("id")->as_string()), "default:" + group_id("default", "Readonly"));
}

TEST_F(AuthUsersTest, TheListShowsEveryAccountInByteOrder) {
  add_user("Zed", {}, {}, false);
  const std::string both = add_user("both", {{"default", "Admin"}, {"acme", "Admin"}}, {"acme"});
  ASSERT_TRUE(
      pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('beta', ?1, 'gone')", {both}));
  auto list = send("GET", "/users?company_id=whatever");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.body, send("GET", "/users").body);
  std::vector<std::string> names;
  const json::Value answer = body_json(list);
  for (const json::Value& item : answer.find("items")->as_array()) {
    names.push_back(item.find("username")->as_string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "admin", "both"}));
  EXPECT_NE(listed("Zed").find(R"("active":false,)"), std::string::npos);
  EXPECT_NE(listed("Zed").find(R"("companies":[],"groups":[])"), std::string::npos);
  EXPECT_NE(listed("both").find(R"("companies":["acme"],"groups":[{"id":")" + group_id("acme", "Admin") +
                                R"(","name":"Admin","company_id":"acme"},{"id":")" + group_id("default", "Admin") +
                                R"(","name":"Admin","company_id":"default"}]})"),
            std::string::npos)
      << listed("both");
  EXPECT_EQ(list.body.find("password_hash"), std::string::npos);
}

// The guard keeps the last active member of `Admin` of company `default`: an administrator of
// another company cannot administer the installation, so they do not count.
TEST_F(AuthUsersTest, TheLastAdministratorOfDefaultCannotBeRemovedSwitchedOffOrDemoted) {
  const std::string acme_admin = add_user("acme-admin", {{"acme", "Admin"}});
  const std::string default_admin_group = group_id("default", "Admin");

  auto removed = send("DELETE", "/users/delete?id=" + admin_id_);
  EXPECT_EQ(removed.status, 400);
  EXPECT_EQ(error_key(removed), "error.auth.last_admin_delete");
  auto switched = send("PUT", "/users/update", R"({"id":")" + admin_id_ + R"(","display_name":"Gone","active":false})");
  EXPECT_EQ(switched.status, 400);
  EXPECT_EQ(error_key(switched), "error.auth.last_admin");
  for (const std::string& groups : {std::string("[]"), "[\"" + group_id("default", "Boekhouder") + "\"]",
                                    "[\"" + group_id("acme", "Admin") + "\"]"}) {
    auto demoted = send("PUT", "/users/groups", R"({"user_id":")" + admin_id_ + R"(","groups":)" + groups + "}");
    EXPECT_EQ(demoted.status, 400) << groups;
    EXPECT_EQ(error_key(demoted), "error.auth.last_admin_demote") << groups;
  }

  // Lists for other companies, and lists that keep the group, pass.
  EXPECT_EQ(
      send("PUT", "/users/groups", R"({"user_id":")" + admin_id_ + R"(","company_id":"acme","groups":[]})").status,
      200);
  auto kept = send("PUT", "/users/groups",
                   R"({"user_id":")" + admin_id_ + R"(","groups":[")" + default_admin_group + R"(","x"]})");
  EXPECT_EQ(kept.body, R"({"status":"updated","groups":2})");
  // The administrator of acme alone is not guarded.
  EXPECT_EQ(send("DELETE", "/users/delete?id=" + acme_admin).body, R"({"status":"deleted"})");

  // With a second active administrator of `default` the first may go, and its sessions with it.
  const std::string second = add_user("second", {{"default", "Admin"}}, {"default"});
  const std::string second_session = add_session(second);
  add_api_key(second, "");
  EXPECT_EQ(send("PUT", "/users/update", R"({"id":")" + second + R"(","active":false})").body,
            R"({"status":"updated"})");
  EXPECT_EQ(error_key(send("DELETE", "/users/delete?id=" + admin_id_)), "error.auth.last_admin_delete");
  EXPECT_EQ(send("PUT", "/users/update", R"({"id":")" + second + R"(","active":true})").status, 200);
  EXPECT_EQ(send("DELETE", "/users/delete?id=" + second).body, R"({"status":"deleted"})");
  EXPECT_EQ(call("GET", "/api/v1/auth/me", {session_header(second_session)}).status, 401);
  EXPECT_EQ(send("DELETE", "/users/delete").status, 404);
  EXPECT_EQ(
      send("DELETE", "/users/delete?id=nobody").body,
      R"({"error":"User 'nobody' not found","error_key":"error.not_found","error_params":{"entity":"User","id":"nobody"}})");
}

// The guard runs inside the change it protects: of two administrators removed at the same moment,
// one stays.
TEST_F(AuthUsersTest, TwoAdministratorsRemovedAtOnceLeaveOne) {
  // The remover administers users through a group of its own, so it is no administrator itself.
  ASSERT_TRUE(pool().execute("INSERT INTO groups (id, company_id, name) VALUES ('grp-users', 'default', 'Users')"));
  ASSERT_TRUE(
      pool().execute("INSERT INTO group_permissions (company_id, group_id, permission_key) "
                     "VALUES ('default', 'grp-users', 'admin.users')"));
  const auto remover = session_header(add_session(add_user("remover", {{"default", "Users"}})));
  std::string kept = admin_id_;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string other_admin = add_user("other" + std::to_string(round), {{"default", "Admin"}});
    std::vector<http::Response> answers(2);
    std::thread in_parallel([&] { answers[0] = send("DELETE", "/users/delete?id=" + kept, {}, remover); });
    answers[1] = send("DELETE", "/users/delete?id=" + other_admin, {}, remover);
    in_parallel.join();
    EXPECT_EQ((answers[0].status == 200) + (answers[1].status == 200), 1) << answers[0].body << answers[1].body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id IN (?1, ?2)", {kept, other_admin}), 1);
    if (count("SELECT COUNT(*) FROM users WHERE id = ?1", {kept}) == 0) kept = other_admin;
  }
}

TEST_F(AuthUsersTest, MembershipsAreReplacedPerCompanyWithGroupsOfThatCompanyOnly) {
  const std::string u1 = add_user("u1", {{"default", "Boekhouder"}, {"acme", "Klant"}});
  const std::string g = group_id("default", "Readonly");
  auto twice = send("PUT", "/users/groups", R"({"user_id":")" + u1 + R"(","groups":[")" + g + R"(",")" + g + R"("]})");
  EXPECT_EQ(twice.body, R"({"status":"updated","groups":2})");
  EXPECT_EQ(memberships(u1), "acme:" + group_id("acme", "Klant") + ",default:" + g);

  auto foreign =
      send("PUT", "/users/groups", R"([")" + u1 + R"(","acme",[")" + group_id("default", "Admin") + R"(","nope"]])");
  EXPECT_EQ(foreign.body, R"({"status":"updated","groups":2})");
  EXPECT_EQ(memberships(u1), "default:" + g);
  EXPECT_EQ(send("PUT", "/users/groups", R"({"user_id":")" + u1 + R"(","groups":[]})").body,
            R"({"status":"updated","groups":0})");
  EXPECT_EQ(memberships(u1), "");
}

TEST_F(AuthUsersTest, CompanyListsAreReplacedWhole) {
  const std::string u1 = add_user("u1", {}, {"acme", "beta"});
  auto companies = [&] {
    return text(
        "SELECT COALESCE(group_concat(company_id), '') FROM "
        "(SELECT company_id FROM user_companies WHERE user_id = ?1 ORDER BY company_id)",
        {u1});
  };
  // A company that does not exist is refused.
  auto unknown = send("PUT", "/users/companies", R"({"user_id":")" + u1 + R"(","companies":["default","x"]})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(
      unknown.body,
      R"({"error":"Company 'x' not found","error_key":"error.not_found","error_params":{"entity":"Company","id":"x"}})");
  EXPECT_EQ(
      send("PUT", "/users/companies", R"({"user_id":")" + u1 + R"(","companies":["default","beta","default"]})").body,
      R"({"status":"updated","companies":3})");
  EXPECT_EQ(companies(), "beta,default");
  EXPECT_EQ(send("PUT", "/users/companies", R"({"user_id":")" + u1 + R"(","companies":[]})").body,
            R"({"status":"updated","companies":0})");
  EXPECT_EQ(companies(), "");
  EXPECT_EQ(send("PUT", "/users/companies", R"({"user_id":"nobody","companies":["acme"]})").status, 404);
}

TEST_F(AuthUsersTest, ProfileChangesWriteWhatIsGiven) {
  const std::string u1 = add_user("u1", {{"default", "Boekhouder"}});
  auto profile = [&] {
    return text("SELECT display_name || '|' || active || '|' || COALESCE(email, 'NULL') FROM users WHERE id = ?1",
                {u1});
  };
  const std::string before = profile();
  EXPECT_EQ(send("PUT", "/users/update", R"({"id":")" + u1 + R"("})").body, R"({"status":"updated"})");
  EXPECT_EQ(send("PUT", "/users/update", R"([")" + u1 + R"(",null,null,null])").body, R"({"status":"updated"})");
  EXPECT_EQ(profile(), before);
  EXPECT_EQ(send("PUT", "/users/update",
                 R"({"id":")" + u1 + R"(","display_name":"","active":false,"email":"","username":"x"})")
                .status,
            200);
  EXPECT_EQ(profile(), "|0|");
  EXPECT_EQ(text("SELECT username FROM users WHERE id = ?1", {u1}), "u1");
  EXPECT_EQ(error_key(send("PUT", "/users/update", R"({"id":"nobody","active":false})")), "error.not_found");
}

TEST_F(AuthUsersTest, AnUnreadableBodyIsRefusedByTheReaderAndWritesNothing) {
  const std::string u1 = add_user("u1", {{"default", "Boekhouder"}});
  const std::string g = group_id("default", "Boekhouder");
  struct Case {
    std::string_view method;
    std::string_view path;
    std::string body;
  };
  const Case cases[] = {
      {"POST", "/users",
       R"({"username":"n","password":"p","display_name":"N","companies":"default","groups":[")" + g + R"("]})"},
      {"POST", "/users",
       R"({"username":"n","username":"m","password":"p","display_name":"N","groups":[")" + g + R"("]})"},
      {"POST", "/users", R"(["n","p","N",null,[")" + g + R"("],"extra"])"},
      {"PUT", "/users/update", R"({"id":")" + u1 + R"(","active":"false"})"},
      {"PUT", "/users/update", R"([")" + u1 + R"(","Name",false])"},
      {"PUT", "/users/groups", R"({"user_id":")" + u1 + R"(","company_id":null,"groups":[]})"},
      {"PUT", "/users/companies", R"({"user_id":")" + u1 + R"(","companies":["acme",1]})"},
      {"PUT", "/users/password", R"({"user_id":1,"new_password":"x"})"},
      {"POST", "/api-keys", R"({"name":"k","company_id":null})"},
  };
  const std::string users_before =
      text("SELECT group_concat(id || display_name || active || password_hash) FROM users");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = send(c.method, c.path, c.body);
    EXPECT_TRUE(refused.status == 400 || refused.status == 422) << refused.status;
    EXPECT_FALSE(refused.body.starts_with("{")) << refused.body;
    // Even a caller without the key hears the reader first.
    auto other = send(c.method, c.path, c.body, session_header(add_session(u1)));
    EXPECT_EQ(other.status, refused.status);
  }
  EXPECT_EQ(text("SELECT group_concat(id || display_name || active || password_hash) FROM users"), users_before);
  EXPECT_EQ(memberships(u1), "default:" + g);
  EXPECT_EQ(count("SELECT COUNT(*) FROM api_keys"), 0);
}

TEST_F(AuthUsersTest, PasswordsAreSetAndResetByTheAdministrator) {
  const std::string u1 = add_login_user("u1", "old", {{"default", "Boekhouder"}});
  EXPECT_EQ(send("PUT", "/users/password", R"({"user_id":")" + u1 + R"(","new_password":" new "})").body,
            R"({"status":"password_changed"})");
  // Five logins in all: the login limiter allows no more per user name.
  EXPECT_EQ(login("u1", "old").status, 401);
  EXPECT_EQ(login("u1", " new ").status, 200);

  std::string previous;
  for (int round = 0; round < 2; ++round) {
    auto reset = send("PUT", "/users/reset-password", R"({"user_id":")" + u1 + R"("})");
    ASSERT_EQ(reset.status, 200) << reset.body;
    const std::string temporary = body_json(reset).find("temporary_password")->as_string();
    EXPECT_TRUE(std::regex_match(temporary, std::regex("[0-9a-f]{12}"))) << temporary;
    EXPECT_EQ(reset.body, R"({"status":"password_reset","temporary_password":")" + temporary +
                              R"(","message":"Give this temporary password to the user. They should change it )"
                              R"(immediately."})");
    EXPECT_NE(temporary, previous);
    if (!previous.empty()) {
      EXPECT_EQ(login("u1", previous).status, 401);
    }
    EXPECT_EQ(login("u1", temporary).status, 200);
    EXPECT_EQ(text("SELECT COUNT(*) FROM users WHERE password_hash LIKE '%' || ?1 || '%'", {temporary}), "0");
    previous = temporary;
  }
  EXPECT_EQ(text("SELECT group_concat(company_id || ' ' || entity_type || ' ' || entity_id || ' ' || details, ';') "
                 "FROM audit_log WHERE action = 'admin_reset_password'"),
            "system user " + u1 + " by admin " + admin_id_ + ";system user " + u1 + " by admin " + admin_id_);
}

// A password the administrator sets or resets ends every session of that user, pending second
// factors included; the administrator's own session and the user's API keys stay.
TEST_F(AuthUsersTest, APasswordSetOrResetByTheAdministratorEndsEverySessionOfTheUser) {
  for (std::string_view path : {"/users/password", "/users/reset-password"}) {
    SCOPED_TRACE(path);
    const std::string user = add_login_user(path.substr(7), "old-pass", {{"default", "Boekhouder"}});
    const std::string sessions[] = {add_session(user), add_session(user),
                                    add_session(user, "2999-01-01T00:00:00+00:00", /*verified=*/false)};
    const std::string key = add_api_key(user, "default");
    auto changed = send("PUT", path, R"({"user_id":")" + user + R"(","new_password":"new-pass"})");
    ASSERT_EQ(changed.status, 200) << changed.body;
    for (const std::string& session : sessions) EXPECT_EQ(get("/me", {session_header(session)}).status, 401);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE user_id = ?1", {user}), 0);
    EXPECT_EQ(get("/me", {admin_}).status, 200);
    EXPECT_EQ(call("GET", "/api/v1/settings/get?key=currency", {bearer(key)}).status, 200);
  }
}

TEST_F(AuthUsersTest, AnApiKeyIsShownOnceReadsItsCompanyAndStopsWhenRevoked) {
  auto created = send("POST", "/api-keys", R"({"name":"k","company_id":"default"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const json::Value answer = body_json(created);
  const std::string key = answer.find("api_key")->as_string();
  const std::string id = answer.find("id")->as_string();
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}-[0-9a-f]{8}(-[0-9a-f]{4}){3}-"
                                               "[0-9a-f]{12}")))
      << key;
  EXPECT_EQ(created.body, R"({"status":"created","id":")" + id + R"(","api_key":")" + key +
                              R"(","name":"k","company_id":"default",)"
                              R"("warning":"Store this API key safely! It will not be shown again."})");
  EXPECT_EQ(text("SELECT key_prefix || ' ' || user_id FROM api_keys WHERE id = ?1", {id}),
            key.substr(0, 8) + " " + admin_id_);
  EXPECT_TRUE(crypto::verify_password(key, text("SELECT key_hash FROM api_keys WHERE id = ?1", {id})));
  EXPECT_EQ(audit_rows(), (std::vector<std::string>{"create " + id + " k"}));

  EXPECT_EQ(call("GET", "/api/v1/journals?company_id=default", {bearer(key)}).status, 200);
  auto by_key = call("GET", "/api/v1/auth/api-keys", {bearer(key)});
  EXPECT_EQ(by_key.status, 401);
  EXPECT_EQ(error_key(by_key), "error.auth.invalid_session");
  auto list = send("GET", "/api-keys");
  EXPECT_EQ(list.body, R"({"items":[{"id":")" + id +
                           R"(","name":"k","company_id":"default","active":true,"created_at":")" +
                           text("SELECT created_at FROM api_keys") + R"(","username":"admin"}]})");
  EXPECT_EQ(list.body.find(key.substr(0, 8)), std::string::npos);
  EXPECT_EQ(send("GET", "/api-keys?company_id=").body, R"({"items":[]})");

  EXPECT_EQ(send("DELETE", "/api-keys/revoke?id=" + id).body, R"({"status":"revoked"})");
  EXPECT_EQ(send("DELETE", "/api-keys/revoke?id=" + id).body, R"({"status":"revoked"})");  // again: no change
  EXPECT_EQ(send("DELETE", "/api-keys/revoke").status, 404);
  EXPECT_EQ(error_key(send("DELETE", "/api-keys/revoke?id=key-none")), "error.not_found");
  auto after = call("GET", "/api/v1/journals?company_id=default", {bearer(key)});
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(error_key(after), "error.auth.api_key_inactive");
  EXPECT_NE(send("GET", "/api-keys").body.find(R"("active":false)"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
}

// A key acts as its user: minting one for somebody else needs the right to administer users, and
// the key's company must be one that user reaches.
TEST_F(AuthUsersTest, AKeyForAnotherUserNeedsAdminUsersAndACompanyThatUserReaches) {
  const std::string u1 = add_user("u1", {{"acme", "Boekhouder"}}, {"acme"});
  ASSERT_TRUE(pool().execute("INSERT INTO groups (id, company_id, name) VALUES ('grp-keys', 'default', 'Keys')"));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES ('default', 'grp-keys', "
      "'admin.api_keys')"));
  const std::string keeper = add_user("keeper", {{"default", "Keys"}}, {"acme"});
  const auto keeper_session = session_header(add_session(keeper));

  struct Case {
    std::string body;
    std::optional<std::pair<std::string, std::string>> caller;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {R"({"name":"k","company_id":"acme","user_id":")" + admin_id_ + R"("})", keeper_session, 403,
       "error.access_denied.admin_only"},
      {R"({"name":"k","company_id":"beta"})", keeper_session, 403, "error.access_denied.company"},
      {R"({"name":"k","company_id":"default","user_id":")" + u1 + R"("})", std::nullopt, 403,
       "error.access_denied.company"},
      {R"({"name":"k","company_id":"nope"})", std::nullopt, 404, "Company 'nope' not found"},
      {R"({"name":"k","company_id":"default","user_id":"nobody"})", std::nullopt, 409,
       "The change refers to a record that does not exist, or removes one that other records still use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = send("POST", "/api-keys", c.body, c.caller);
    EXPECT_EQ(refused.status, c.status) << refused.body;
    EXPECT_EQ(error_of(refused), c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM api_keys"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);

  EXPECT_EQ(send("POST", "/api-keys", R"({"name":"mine","company_id":"acme"})", keeper_session).status, 200);
  EXPECT_EQ(send("POST", "/api-keys", R"(["theirs","acme",")" + u1 + R"("])").status, 200);
  EXPECT_EQ(text("SELECT group_concat(name || ':' || user_id) FROM (SELECT * FROM api_keys ORDER BY name)"),
            "mine:" + keeper + ",theirs:" + u1);
}

// Every administration route refuses a caller whose groups of `default` do not grant its key, and
// a request without a session.
TEST_F(AuthUsersTest, EveryRouteNeedsItsKeyThroughCompanyDefault) {
  const std::string u1 = add_user("u1", {{"default", "Boekhouder"}, {"acme", "Admin"}});
  const auto u1_session = session_header(add_session(u1));
  const std::string g = group_id("default", "Boekhouder");
  const std::string key_id = "key-1";
  struct Case {
    std::string_view method;
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/users", ""},
      {"POST", "/users", R"({"username":"n","password":"p","display_name":"N","groups":[")" + g + R"("]})"},
      {"PUT", "/users/update", R"({"id":")" + admin_id_ + R"(","display_name":"X"})"},
      {"PUT", "/users/groups", R"({"user_id":")" + u1 + R"(","groups":[")" + group_id("default", "Admin") + R"("]})"},
      {"DELETE", "/users/delete?id=" + admin_id_, ""},
      {"PUT", "/users/password", R"({"user_id":")" + admin_id_ + R"(","new_password":"x"})"},
      {"PUT", "/users/reset-password", R"({"user_id":")" + admin_id_ + R"("})"},
      {"PUT", "/users/companies", R"({"user_id":")" + u1 + R"(","companies":[]})"},
      {"GET", "/api-keys", ""},
      {"POST", "/api-keys", R"({"name":"k","company_id":"acme"})"},
      {"DELETE", "/api-keys/revoke?id=" + key_id, ""},
  };
  const std::string users_before =
      text("SELECT group_concat(id || display_name || active || password_hash) FROM users");
  const std::string memberships_before = memberships(u1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto refused = send(c.method, c.path, c.body, u1_session);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(error_of(refused), "error.access_denied.admin_only");
    auto anonymous = send(c.method, c.path, c.body, std::pair<std::string, std::string>{"x-other", "1"});
    EXPECT_EQ(anonymous.status, 401);
  }
  EXPECT_EQ(text("SELECT group_concat(id || display_name || active || password_hash) FROM users"), users_before);
  EXPECT_EQ(memberships(u1), memberships_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM api_keys"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(call("PATCH", "/api/v1/auth/users", {admin_}).status, 405);
}

}  // namespace
}  // namespace mendavor::api::testing
