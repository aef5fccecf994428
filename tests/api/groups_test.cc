// The groups module through the router: the list, the detail and the caller's own keys, and the
// changes (create, update, set-permissions, add-user, remove-user, delete) with their answers,
// their refusals, their company rule and what they hand to the store. The rows the store writes
// and keeps are tested on users/group_store.h in tests/users/.
#include <gtest/gtest.h>

#include <regex>

#include "api_fixture.h"
#include "core/permission_catalogue.h"
#include "users/users_fixture.h"

namespace mendavor::api::testing {
namespace {

// The fixture for the groups routes. Requests go out as an administrator unless a test passes
// another session, and the helpers that look up ids and keys read the database directly, so a test
// can compare what was answered with what was stored.
class GroupsTest : public ApiTest {
 protected:
  // The base class has to set up first: adding the user and the session needs its database.
  void SetUp() override {
    ApiTest::SetUp();
    // Keys count per company: the administrator holds Admin in each company the tests use.
    root_ = add_user("root", {{"default", "Admin"}, {"acme", "Admin"}, {"beta", "Admin"}});
    admin_ = add_session(root_);
  }

  http::Response get(const std::string& target, const std::string& session) {
    return call("GET", target, {session_header(session)});
  }
  http::Response get(const std::string& target) { return get(target, admin_); }
  // The body is sent as written, so a test can also send JSON that the route must refuse.
  http::Response post(std::string_view route, std::string body, const std::string& session) {
    return call_json("POST", "/api/v1/groups/" + std::string(route), {session_header(session)}, std::move(body));
  }
  http::Response post(std::string_view route, std::string body) { return post(route, std::move(body), admin_); }

  // Gives an empty string when the company has no group of that name. The tests of refused changes
  // rely on this to show that nothing was created.
  std::string group_id(std::string_view company, std::string_view name) {
    return users::testing::group_id_of(pool(), company, name);
  }
  std::vector<std::string> keys_of(std::string_view company, std::string_view group) {
    return users::testing::keys_of(pool(), company, group);
  }
  // Goes through the route and not the store, and gives the new group exactly one key,
  // `report.view`; the counts in the list test build on that. The name is pasted into the JSON
  // unescaped, so it must hold no quotes or backslashes.
  std::string create(std::string_view company, std::string_view name) {
    auto created = post("create", R"({"company_id":")" + std::string(company) + R"(","name":")" + std::string(name) +
                                      R"(","permissions":["report.view"]})");
    // This check does not stop the test. After a failed create the lookup below may return an
    // empty id, and the failures that follow are then only consequences.
    EXPECT_EQ(created.status, 200) << created.body;
    return group_id(company, name);
  }
  // Never fails by itself: without a string `error_key` it returns the body in a marked text, so
  // the comparison that fails shows what was really answered.
  static std::string error_key(const http::Response& response) {
    // The parsed body needs a name here because `key` points into it; a temporary would be gone
    // before the pointer is read.
    const json::Value body = body_json(response);
    const json::Value* key = body.find("error_key");
    return key && key->is_string() ? key->as_string() : "(none: " + response.body + ")";
  }

  // The user's id, as opposed to the session id in `admin_` that goes into the header.
  std::string root_;
  std::string admin_;
};

TEST_F(GroupsTest, TheListShowsSystemGroupsFirstWithTheirCounts) {
  // Created in reverse alphabetical order, so the expected order cannot come from insertion.
  create("default", "Auditors");
  create("default", "Accountants");
  auto listed = get("/api/v1/groups/list");
  ASSERT_EQ(listed.status, 200) << listed.body;
  // Kept in a variable because `items` refers into it for the rest of the test.
  const json::Value list = body_json(listed);
  const auto& items = list.find("items")->as_array();
  struct Expected {
    std::string_view name;
    bool is_system;
    std::int64_t permissions;
    std::int64_t members;
  };
  // System groups come first, each part sorted by name. `Accountants` would sort before `Admin` in
  // a single list but stands after `Readonly`. The one member of `Admin` is the fixture's own
  // user; the custom groups have the single key that `create` gives them.
  const Expected expected[] = {
      {"Admin", true, 27, 1},   {"Api", true, 6, 0},          {"Boekhouder", true, 21, 0}, {"Klant", true, 5, 0},
      {"Readonly", true, 2, 0}, {"Accountants", false, 1, 0}, {"Auditors", false, 1, 0},
  };
  // Stops the test on a different length, as the loop indexes `expected` by the position in
  // `items`.
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json::Value& item = items[i];
    EXPECT_EQ(item.find("name")->as_string(), expected[i].name);
    EXPECT_EQ(item.find("is_system")->as_bool(), expected[i].is_system) << expected[i].name;
    EXPECT_EQ(item.find("permission_count")->as_i64(), expected[i].permissions) << expected[i].name;
    EXPECT_EQ(item.find("member_count")->as_i64(), expected[i].members) << expected[i].name;
  }
  std::vector<std::string> fields;
  for (const auto& [name, value] : items[0].as_object()) fields.push_back(name);
  // The vector is compared in order, so this pins the sequence of the fields as well as their
  // names.
  EXPECT_EQ(fields, (std::vector<std::string>{"id", "name", "description", "is_system", "created_at", "member_count",
                                              "permission_count"}));
}

TEST_F(GroupsTest, ReadingFollowsTheCompanyRuleAndTheDetailNeedsAdminGroups) {
  std::string session = add_session(add_user("bo", {{"acme", "Boekhouder"}}, {"acme"}));
  EXPECT_EQ(get("/api/v1/groups/list?company_id=acme", session).status, 200);  // no key needed to list
  auto detail = get("/api/v1/groups/get?company_id=acme&id=" + group_id("acme", "Readonly"), session);
  // A missing key answers 400 with an error key, while a company out of reach answers 403 below.
  // The two refusals differ, and clients can tell them apart by status.
  EXPECT_EQ(detail.status, 400);
  EXPECT_EQ(error_key(detail), "error.permission_denied");
  EXPECT_EQ(get("/api/v1/groups/list?company_id=beta", session).status, 403);  // another company

  // A company that has no groups lists none.
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('gamma', 'Gamma')"));
  // The company is inserted by SQL, without the groups the other companies have. The answer is an
  // empty list and not a 404.
  EXPECT_EQ(get("/api/v1/groups/list?company_id=gamma").body, R"({"items":[]})");
}

TEST_F(GroupsTest, TheDetailHoldsKeysAndMembersByDisplayName) {
  const std::string readonly = group_id("default", "Readonly");
  // Names that differ only in case, added in an order that is not the expected one.
  for (std::string_view name : {"bob", "Bob", "alice"}) {
    std::string user = add_user(std::string(name) + "-user");
    ASSERT_TRUE(pool().execute("UPDATE users SET display_name = ?1 WHERE id = ?2", {name, user}));
    ASSERT_TRUE(pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, ?2)",
                               {user, readonly}));
  }
  // A membership whose user row is gone is counted by the list but not shown as a member.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', 'gone-user', ?1)", {readonly}));

  auto detail = get("/api/v1/groups/get?id=" + readonly);
  ASSERT_EQ(detail.status, 200) << detail.body;
  json::Value group = body_json(detail);
  EXPECT_EQ(group.find("name")->as_string(), "Readonly");
  EXPECT_TRUE(group.find("is_system")->as_bool());
  // The keys come back sorted by text, `report.export` before `report.view`.
  EXPECT_EQ(json::to_string(*group.find("permissions")), R"(["report.export","report.view"])");
  std::vector<std::string> members;
  for (const auto& member : group.find("members")->as_array())
    members.push_back(member.find("display_name")->as_string());
  // `B` is byte 0x42 and `a` is 0x61, so `Bob` comes first. A comparison that ignores case would
  // put `alice` there.
  EXPECT_EQ(members, (std::vector<std::string>{"Bob", "alice", "bob"}));  // byte order
  auto listed = body_json(get("/api/v1/groups/list"));
  for (const auto& item : listed.find("items")->as_array()) {
    if (item.find("name")->as_string() == "Readonly") {
      // Three users joined above plus the membership of `gone-user` make 4, while the detail shows
      // three. The two numbers may differ, so neither can stand in for the other.
      EXPECT_EQ(item.find("member_count")->as_i64(), 4);
    }
  }

  std::string empty = create("default", "Empty");
  // `create` gave the group `report.view`; the empty list has to take it away again.
  ASSERT_TRUE(post("set-permissions", R"({"group_id":")" + empty + R"(","permissions":[]})").status == 200);
  json::Value bare = body_json(get("/api/v1/groups/get?id=" + empty));
  // An empty group answers with empty arrays, not with null or missing fields.
  EXPECT_EQ(json::to_string(*bare.find("permissions")), "[]");
  EXPECT_EQ(json::to_string(*bare.find("members")), "[]");

  auto missing_id = get("/api/v1/groups/get");
  EXPECT_EQ(missing_id.status, 400);
  // This refusal is plain text from the reading of the query and has no error key, unlike the 404
  // below.
  EXPECT_EQ(missing_id.body, "Failed to deserialize query string: missing field `id`");
  auto elsewhere = get("/api/v1/groups/get?company_id=acme&id=" + readonly);  // default's group, asked in acme
  // The caller is `Admin` in acme too, so rights are not the reason. A group of another company
  // gives the same 404 as one that does not exist.
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(error_key(elsewhere), "error.not_found");
  EXPECT_EQ(body_json(elsewhere).find("error_params")->find("entity")->as_string(), "Group");
}

TEST_F(GroupsTest, TheDetailOfAGroupTheCompanyDoesNotHaveIsNotFoundForItsAdministrator) {
  // An administrator of acme only, without rights in `default`. The right to see groups is checked
  // in the company asked for, so this caller gets as far as the 404.
  std::string session = add_session(add_user("beheer", {{"acme", "Admin"}}, {"acme"}));
  auto missing = get("/api/v1/groups/get?company_id=acme&id=987654", session);
  EXPECT_EQ(missing.status, 404) << missing.body;
  // The whole body is pinned: the readable sentence, the key, and the parameters from which a
  // client can build a sentence of its own.
  EXPECT_EQ(missing.body, R"({"error":"Group '987654' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"Group","id":"987654"}})");
}

TEST_F(GroupsTest, MyPermissionsAreTheCallersOwnKeysSorted) {
  // Two groups in acme, whose keys are merged, and `Admin` in beta, whose keys must not show up in
  // an answer about acme.
  std::string user = add_user("kim", {{"acme", "Readonly"}, {"acme", "Klant"}, {"beta", "Admin"}}, {"acme", "beta"});
  auto mine = get("/api/v1/groups/my-permissions?company_id=acme", add_session(user));
  ASSERT_EQ(mine.status, 200) << mine.body;
  // `Klant` has five keys and `Readonly` two, yet the answer holds five: `report.export` and
  // `report.view` are in both groups and appear once.
  EXPECT_EQ(mine.body, R"({"permissions":["client.tag_private","client.upload","client.view","report.export",)"
                       R"("report.view"],"user_id":"user-kim"})");

  auto by_key = call("GET", "/api/v1/groups/my-permissions?company_id=acme", {bearer(add_api_key(user, "acme"))});
  // A caller with an API key gets an empty answer with status fields intact, although the key
  // belongs to a user who has groups.
  EXPECT_EQ(by_key.body, R"({"permissions":[],"user_id":""})");

  // The mode is switched on and the router built again, so that the following request is answered
  // under it.
  state_.single_user = true;
  build_router();
  json::Value all = body_json(get("/api/v1/groups/my-permissions"));
  const auto& keys = all.find("permissions")->as_array();
  ASSERT_EQ(keys.size(), ALL_PERMISSIONS.size());
  // In single-user mode the keys come in the order of the catalogue and not sorted by text as
  // above, so the comparison goes index by index.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].as_string(), ALL_PERMISSIONS[i].key);
  EXPECT_TRUE(all.find("single_user")->as_bool());
  // There is no user to name in this mode; the field is left out and not sent empty, unlike the
  // answer to an API key.
  EXPECT_EQ(all.find("user_id"), nullptr);
}

TEST_F(GroupsTest, CreateTrimsTheNameAndStoresEachCatalogueKeyOnce) {
  // In these raw strings `\t` and `\n` are JSON escapes, so the name arrives with a real tab and
  // newline. The name is trimmed; the description keeps its spaces.
  auto created = post("create", R"({"name":" \tReviewers \n","description":"  kept  ",)"
                                R"("permissions":["admin.groups","no.such_key","Admin.groups","admin.groups"]})");
  ASSERT_EQ(created.status, 200) << created.body;
  json::Value answer = body_json(created);
  const std::string id = answer.find("id")->as_string();
  // `regex_match` covers the whole text: the prefix and exactly 32 lower-case hex digits, nothing
  // before or after.
  EXPECT_TRUE(std::regex_match(id, std::regex("grp_[0-9a-f]{32}"))) << id;
  EXPECT_EQ(answer.find("status")->as_string(), "created");
  // The body's name, description and keys reach the store.
  EXPECT_EQ(group_id("default", "Reviewers"), id);
  // Four keys were sent and one is stored. The unknown key and `Admin.groups`, wrong in its
  // capital, are dropped without an error, and the repeated `admin.groups` is kept once.
  EXPECT_EQ(keys_of("default", id), (std::vector<std::string>{"admin.groups"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = '  kept  '", {id}), 1);

  // Only the name is required. A description left out is stored as an empty string, and
  // permissions left out mean none.
  auto plain = post("create", R"({"name":"Plain"})");
  ASSERT_EQ(plain.status, 200);
  const std::string plain_id = body_json(plain).find("id")->as_string();
  EXPECT_NE(plain_id, id);
  EXPECT_TRUE(keys_of("default", plain_id).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = ''", {plain_id}), 1);
}

TEST_F(GroupsTest, CreateRefusesBlankAndTakenNamesAndWritesNothing) {
  // Counted before the refusals and again after them, so a group that slipped in with a refused
  // request would show.
  const std::int64_t before = count("SELECT COUNT(*) FROM groups");
  // The doubled backslashes put the escapes `\t\n` into the JSON text. The last name is a no-break
  // space, which counts as blank like the others.
  for (std::string_view name : {"", "   ", "\\t\\n", "\u00a0"}) {
    auto refused = post("create", R"({"name":")" + std::string(name) + R"(","permissions":["report.view"]})");
    EXPECT_EQ(refused.status, 400) << name;
    EXPECT_EQ(error_key(refused), "error.group.name_required") << name;
  }
  // The taken name is that of a system group: system and custom groups share one set of names in a
  // company.
  auto taken = post("create", R"({"name":"Readonly","permissions":["report.view"]})");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(error_key(taken), "error.already_exists");

  EXPECT_EQ(post("create", R"({"description":"no name"})").status, 422);  // the body reader's refusal
  // Null is not the same as leaving the field out: without `permissions` a create succeeds, with
  // null it is refused.
  EXPECT_EQ(post("create", R"({"name":"X","permissions":null})").status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), before);

  // A company that does not exist (only single-user mode gets this far) is not found.
  state_.single_user = true;
  build_router();
  // The company is looked up by the store's side of the work here, since no gate turns the request
  // away first. The answer names the missing company and not the group.
  auto ghost = post("create", R"({"company_id":"ghost","name":"X"})");
  EXPECT_EQ(ghost.status, 404);
  EXPECT_EQ(body_json(ghost).find("error")->as_string(), "Company 'ghost' not found");

  // The same name in another company is another group.
  EXPECT_EQ(post("create", R"({"company_id":"acme","name":"Auditors"})").status, 200);
  EXPECT_EQ(post("create", R"({"company_id":"beta","name":"Auditors"})").status, 200);
}

TEST_F(GroupsTest, ChangesActOnTheBodysCompanyOnlyWhereTheCallerReachesIt) {
  // The body's company wins over the query's.
  auto created = call_json("POST", "/api/v1/groups/create?company_id=beta", {session_header(admin_)},
                           R"({"company_id":"acme","name":"Body wins"})");
  // The administrator may write in both companies, so either could have been used. Where the group
  // turns up shows which one was.
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_FALSE(group_id("acme", "Body wins").empty());
  EXPECT_TRUE(group_id("beta", "Body wins").empty());

  // An administrator of acme passes the gate on the query's acme, but not into beta by the body.
  std::string acme_admin = add_session(add_user("ada", {{"acme", "Admin"}}, {"acme"}));
  const std::string beta_readonly = group_id("beta", "Readonly");
  struct Case {
    std::string_view route;
    std::string body;
  };
  // One body for each route that changes something. The ids are real ones from beta, so a missing
  // group cannot be the cause of a refusal.
  const Case cases[] = {
      {"create", R"({"company_id":"beta","name":"Intruders"})"},
      {"update", R"({"company_id":"beta","id":")" + beta_readonly + R"(","description":"x"})"},
      {"set-permissions", R"({"company_id":"beta","group_id":")" + beta_readonly + R"(","permissions":[]})"},
      {"add-user", R"({"company_id":"beta","group_id":")" + beta_readonly + R"(","user_id":"user-ada"})"},
      {"remove-user", R"({"company_id":"beta","group_id":")" + beta_readonly + R"(","user_id":"user-ada"})"},
      {"delete", R"({"company_id":"beta","id":")" + beta_readonly + R"("})"},
  };
  for (const Case& c : cases) {
    auto refused = call_json("POST", "/api/v1/groups/" + std::string(c.route) + "?company_id=acme",
                             {session_header(acme_admin)}, c.body);
    EXPECT_EQ(refused.status, 403) << c.route << ": " << refused.body;
    // The reason is the company and nothing later. Deleting a system group would be refused anyway
    // with `error.group.system_protected`, so this key also shows that the company is judged
    // first.
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.company") << c.route;
  }
  EXPECT_TRUE(group_id("beta", "Intruders").empty());
  // `Readonly` still has its two keys; the refused `set-permissions` with an empty list would have
  // left none.
  EXPECT_EQ(keys_of("beta", beta_readonly).size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE company_id = 'beta' AND user_id = 'user-ada'"), 0);

  // Reaching the company is not enough: the changes need admin.groups there.
  std::string bookkeeper = add_session(add_user("bo", {{"acme", "Boekhouder"}}, {"acme"}));
  auto denied =
      call_json("POST", "/api/v1/groups/create?company_id=acme", {session_header(bookkeeper)}, R"({"name":"Mine"})");
  // The bookkeeper reaches acme, so this is the 400 for a missing key and not the 403 for a
  // company out of reach.
  EXPECT_EQ(denied.status, 400);
  EXPECT_EQ(error_key(denied), "error.permission_denied");
  // The counterpart: the session refused six times for beta succeeds in its own company.
  auto allowed =
      call_json("POST", "/api/v1/groups/create?company_id=acme", {session_header(acme_admin)}, R"({"name":"Ours"})");
  EXPECT_EQ(allowed.status, 200);
  EXPECT_FALSE(group_id("acme", "Ours").empty());
}

TEST_F(GroupsTest, UpdateChangesAnExistingGroupAndRefusesWhatWouldBreakIt) {
  const std::string custom = create("default", "Auditors");
  const std::string readonly = group_id("default", "Readonly");
  struct Case {
    std::string body;
    int status;
    std::string_view key;  // the error key, or the answer's status
  };
  // The cases run in order on the same two groups. Renaming a system group is refused, but sending
  // its present name with a new description is accepted, so a form that sends all fields back
  // works. The last case sends the id alone and leaves the name as the case before set it.
  const Case cases[] = {
      {R"({"id":"grp_missing","name":"X"})", 404, "error.not_found"},
      {R"({"id":")" + custom + R"(","name":"Readonly"})", 409, "error.already_exists"},
      {R"({"id":")" + custom + R"(","name":"  "})", 400, "error.group.name_required"},
      {R"({"id":")" + readonly + R"(","name":"Viewers"})", 400, "error.group.system_protected"},
      {R"({"id":")" + readonly + R"(","name":"Readonly","description":"Kijken"})", 200, "updated"},
      {R"({"id":")" + custom + R"(","name":" Reviewers "})", 200, "updated"},
      {R"({"id":")" + custom + R"("})", 200, "updated"},
  };
  for (const Case& c : cases) {
    auto answer = post("update", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body << " -> " << answer.body;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, R"({"status":"updated"})");
    } else {
      // The refusals are told apart by key because two of them share status 400: a blank name and
      // a protected group.
      EXPECT_EQ(error_key(answer), c.key) << c.body;
    }
  }
  // The body's name and description reach the store.
  EXPECT_EQ(group_id("default", "Reviewers"), custom);
  // The new description is stored on a system group, whose protection covers its name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = 'Kijken'", {readonly}), 1);
}

TEST_F(GroupsTest, SetPermissionsReplacesTheKeysOfAnExistingGroup) {
  const std::string custom = create("default", "Auditors");
  // The answer counts the keys sent, not those stored.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["report.view","not.a_key"])", R"({"status":"updated","count":2})"},
      {R"(["admin.audit","admin.audit"])", R"({"status":"updated","count":2})"},
      {R"([])", R"({"status":"updated","count":0})"},
  };
  // Each round replaces what the one before it set. An unknown key and a repeated one both count,
  // so the first two answers say 2, and a caller cannot take `count` for the number of keys the
  // group now has.
  for (const auto& [permissions, expected] : cases) {
    auto answer = post("set-permissions", R"({"group_id":")" + custom + R"(","permissions":)" + permissions + "}");
    EXPECT_EQ(answer.status, 200) << permissions;
    EXPECT_EQ(answer.body, expected);
  }

  auto missing = post("set-permissions", R"({"group_id":"grp_missing","permissions":["report.view"]})");
  EXPECT_EQ(missing.status, 404);

  const std::string readonly = group_id("default", "Readonly");
  // System groups accept new keys, although they refuse a new name and deletion.
  EXPECT_EQ(post("set-permissions", R"({"group_id":")" + readonly + R"(","permissions":["booking.create"]})").status,
            200);
  // The two keys the group started with are gone: the list replaces the old one and is not added
  // to it.
  EXPECT_EQ(keys_of("default", readonly), (std::vector<std::string>{"booking.create"}));
}

TEST_F(GroupsTest, AddUserJoinsOnlyUsersOfTheCompanyToItsGroups) {
  const std::string acme_group = create("acme", "Auditors");
  // The groups list is empty for all three users, so whether they can join depends only on the
  // companies they are listed for.
  add_user("al", {}, {"acme"});
  add_user("bea", {}, {"beta"});
  add_user("uma");  // listed for no company: belongs to default only
  struct Case {
    std::string company;
    std::string group;
    std::string user;
    int status;
    std::string_view entity;  // of the 404
  };
  // `entity` tells which of the two ids was not found. A user of another company gives the same
  // 404 as one that does not exist, so the answer does not reveal that the user is there. The
  // group is held to the company too: beta's `Readonly` is not found in acme.
  const Case cases[] = {
      {"acme", acme_group, "user-al", 200, ""},
      {"acme", acme_group, "user-al", 200, ""},  // again: still one membership
      {"acme", acme_group, "user-bea", 404, "User"},
      {"acme", acme_group, "user-uma", 404, "User"},
      {"acme", acme_group, "user-nobody", 404, "User"},
      {"acme", group_id("beta", "Readonly"), "user-al", 404, "Group"},
      {"default", group_id("default", "Readonly"), "user-uma", 200, ""},
      {"acme", acme_group, "user-root", 200, ""},  // an installation administrator reaches every company
  };
  for (const Case& c : cases) {
    auto answer = post("add-user", R"({"company_id":")" + c.company + R"(","group_id":")" + c.group +
                                       R"(","user_id":")" + c.user + R"("})");
    EXPECT_EQ(answer.status, c.status) << c.user << " -> " << answer.body;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, R"({"status":"added"})");
    } else {
      EXPECT_EQ(body_json(answer).find("error_params")->find("entity")->as_string(), c.entity);
    }
  }
  // The body's group and user reach the store: al and root joined.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE company_id = 'acme' AND group_id = ?1", {acme_group}), 2);

  // Removing is repeatable, just like adding: the second call finds no membership and still
  // answers `removed`. A group that does not exist is a 404 all the same.
  auto removed = post("remove-user", R"({"company_id":"acme","group_id":")" + acme_group + R"(","user_id":"user-al"})");
  EXPECT_EQ(removed.body, R"({"status":"removed"})");
  auto again = post("remove-user", R"({"company_id":"acme","group_id":")" + acme_group + R"(","user_id":"user-al"})");
  EXPECT_EQ(again.body, R"({"status":"removed"})");
  EXPECT_EQ(post("remove-user", R"({"company_id":"acme","group_id":"grp_missing","user_id":"user-al"})").status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = 'user-al'"), 0);
}

TEST_F(GroupsTest, DeleteRemovesACustomGroupWithItsKeysAndMemberships) {
  const std::string readonly = group_id("default", "Readonly");
  // Sent by an administrator with full rights, so the refusal comes from the group being a system
  // group.
  auto system = post("delete", R"({"id":")" + readonly + R"("})");
  EXPECT_EQ(system.status, 400);
  EXPECT_EQ(error_key(system), "error.group.system_protected");

  auto unknown = post("delete", R"({"id":"grp_missing"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(body_json(unknown).find("error")->as_string(), "Group 'grp_missing' not found");

  const std::string custom = create("default", "Auditors");
  std::string member = add_user("mo", {{"default", "Readonly"}});
  // The group now has a key from `create` and a member, so the delete has to cope with rows that
  // point at the group. ASSERT is used because without the member the rest would prove less.
  ASSERT_EQ(post("add-user", R"({"group_id":")" + custom + R"(","user_id":")" + member + R"("})").status, 200);
  auto deleted = post("delete", R"({"id":")" + custom + R"("})");
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1", {custom}), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
