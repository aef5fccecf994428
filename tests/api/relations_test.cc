// The routes of /api/v1/relations (list, read, create, update, delete) in-process: their answers,
// the refusals of the route itself and what a held change is handed. The rows the changes write
// and keep are tested on master_data/relation_changes.h in tests/master_data/.
#include <gtest/gtest.h>

#include <regex>

#include "api_fixture.h"
#include "master_data/master_data_fixture.h"
#include "support/approval_rules.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kAddress = R"("street_address":{"street":"s","city":"c","postal_code":"p","country":"NL"})";

// A relation body with the required keys; `extra` is spliced in before `bank_accounts`.
std::string relation_body(std::string_view company, std::string_view id, std::string_view name,
                          std::string_view extra = "", std::string_view bank_accounts = "[]") {
  return fmt::format(
      R"({{"company_id":"{}","id":"{}","name":"{}","tax_registration_country":"NL",{},{}"bank_accounts":{}}})", company,
      id, name, kAddress, extra.empty() ? "" : std::string(extra) + ",", bank_accounts);
}

// The same relation as the answers and the approval payloads write it: every key, in order.
std::string written(std::string_view company, std::string_view id, std::string_view name) {
  return fmt::format(
      R"({{"company_id":"{}","id":"{}","name":"{}","contact":null,"telephone":null,"fax":null,"email":null,)"
      R"("website":null,"commerce_nr":null,"tax_registration_country":"NL","tax_ident":null,{},)"
      R"("postal_address":null,"bank_accounts":[]}})",
      company, id, name, kAddress);
}

class RelationsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    clerk_ = add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"});
    session_ = session_header(add_session(clerk_));
  }

  void relation(std::string_view company, std::string_view id, std::string_view name,
                std::optional<std::string> city = std::nullopt, std::optional<std::string> telephone = std::nullopt) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO relations (company_id, id, name, street_address_city, telephone) "
                       "VALUES (?1, ?2, ?3, COALESCE(?4, ''), ?5)",
                       {company, id, name, city, telephone}));
  }

  void rule(std::string_view id, std::string_view operation, std::string_view mode) {
    mendavor::testing::add_entity_change_rule(pool(), "acme", id, "relation", operation, mode);
  }

  // Booking lines naming `relation_id`, one booking each.
  void lines(std::string_view company, std::string_view relation_id, int count) {
    master_data::testing::add_lines_naming(pool(), company, relation_id, count);
  }

  // The query names the caller's own company, so the authentication layer lets the request
  // through; the body's company is checked again by the route.
  http::Response create(const std::string& body) {
    return call_json("POST", "/api/v1/relations?company_id=acme", {session_}, body);
  }
  http::Response update(const std::string& body) {
    return call_json("PUT", "/api/v1/relations/update?company_id=acme", {session_}, body);
  }
  http::Response remove(const std::string& query) {
    return call("DELETE", "/api/v1/relations/delete" + query, {session_});
  }
  http::Response get(const std::string& target) { return call("GET", "/api/v1/relations" + target, {session_}); }

  std::optional<std::string> name_of(std::string_view company, std::string_view id) {
    auto row = pool().fetch_optional("SELECT name FROM relations WHERE company_id = ?1 AND id = ?2", {company, id});
    if (!row || !*row) return std::nullopt;
    return (*row)->lenient_text("name");
  }
  static std::string error_of(const http::Response& response) {
    json::Value answer = body_json(response);
    const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
    return error ? error->as_string() : response.body;
  }
  static std::vector<std::string> ids(const http::Response& response) {
    std::vector<std::string> out;
    const json::Value body = body_json(response);
    for (const json::Value& item : body.find("items")->as_array()) {
      out.push_back(item.find("id")->as_string());
    }
    return out;
  }

  std::string clerk_;
  std::pair<std::string, std::string> session_;
};

TEST_F(RelationsTest, CreateReadUpdateAndDeleteARelation) {
  auto created = create(relation_body("acme", "R1", "Acme", R"("postal_address":null)"));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","id":"R1"})");

  auto again = create(relation_body("acme", "R1", "Acme"));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(json::to_string(*body_json(again).find("error_params")), R"({"entity":"Relation","id":"R1"})");

  auto read = get("/get?company_id=acme&id=R1");
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.body, written("acme", "R1", "Acme"));

  auto updated = update(relation_body("acme", "R1", "Acme BV", R"("email":"info@acme.example")"));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.body, R"({"status":"updated"})");

  auto deleted = remove("?company_id=acme&id=R1");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
}

TEST_F(RelationsTest, UpdateReplacesTheBankAccounts) {
  ASSERT_EQ(create(relation_body("acme", "R1", "Acme")).status, 200);
  auto two = update(
      relation_body("acme", "R1", "Acme", "", R"([{"account_nr":"NL01"},{"account_nr":"NL02","bank_id":"BANK"}])"));
  ASSERT_EQ(two.status, 200) << two.body;
  // Two accounts with one number fail the whole update.
  auto twice = update(relation_body("acme", "R1", "Anders", "", R"([{"account_nr":"NL03"},{"account_nr":"NL03"}])"));
  EXPECT_EQ(twice.status, 409) << twice.body;
  ASSERT_EQ(update(relation_body("acme", "R1", "Acme")).status, 200);
}

TEST_F(RelationsTest, RefusedChangesStoreNothing) {
  relation("acme", "R1", "Bestaand");
  struct Case {
    std::string name;
    http::Response response;
    int status;
    std::string error;  // the JSON `error`, or the whole plain-text body
  };
  const Case cases[] = {
      {"blank name", create(relation_body("acme", "R2", " \\t")), 400, "Relation name cannot be empty"},
      {"blank id", create(relation_body("acme", "\u3000", "Nieuw")), 400, "Relation ID cannot be empty"},
      {"both blank", create(relation_body("acme", "", "")), 400, "Relation name cannot be empty"},
      {"update with blank name", update(relation_body("acme", "R1", "")), 400, "Relation name cannot be empty"},
      {"update of an unknown id", update(relation_body("acme", "NOPE", "Nieuw")), 404, "Relation 'NOPE' not found"},
      {"no tax country",
       create(R"({"company_id":"acme","id":"R3","name":"Acme",)" + std::string(kAddress) + R"(,"bank_accounts":[]})"),
       422,
       "Failed to deserialize the JSON body into the target type: missing field `tax_registration_country` at line 1 "
       "column 140"},
      {"address without country",
       create(R"({"company_id":"acme","id":"R3","name":"A","tax_registration_country":"NL",)"
              R"("street_address":{"street":"s","city":"c","postal_code":"p"},"bank_accounts":[]})"),
       422,
       "Failed to deserialize the JSON body into the target type: street_address: missing field `country` at line 1 "
       "column 134"},
      {"not JSON", call("POST", "/api/v1/relations?company_id=acme", {session_}, relation_body("acme", "R4", "A")), 415,
       "Expected request with `Content-Type: application/json`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name << ": " << c.response.body;
    EXPECT_EQ(error_of(c.response), c.error) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 1);
  EXPECT_EQ(name_of("acme", "R1"), "Bestaand");
}

TEST_F(RelationsTest, ListFiltersSortsAndPages) {
  relation("acme", "AB-01", "Zeeman", "Utrecht", "030");
  relation("acme", "C2", "Labo", "Almere", "010");
  relation("acme", "B7", "bakker", "Zwolle");
  relation("beta", "AB-02", "Elders");
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    std::uint64_t total;
  };
  // Each parameter reaches the list; what the search, sorts and pages select is tested on
  // relations/relation_store.h in tests/relations/.
  const Case cases[] = {
      {"", {"AB-01", "B7", "C2"}, 3},
      {"search=ab", {"AB-01", "C2"}, 2},
      {"search=%25k", {"B7"}, 1},
      {"sort_by=city&sort_dir=desc", {"B7", "AB-01", "C2"}, 3},
      {"sort_by=telephone&sort_dir=desc", {"AB-01", "C2", "B7"}, 3},
      {"page=2&per_page=2", {"C2"}, 3},
      {"page=0&per_page=2", {"AB-01", "B7"}, 3},
      {"page=4294967295&per_page=1000", {}, 3},
  };
  for (const Case& c : cases) {
    auto response = get("?company_id=acme&" + c.query);
    ASSERT_EQ(response.status, 200) << c.query << " " << response.body;
    EXPECT_EQ(ids(response), c.ids) << c.query;
    EXPECT_EQ(body_json(response).find("total")->as_u64(), c.total) << c.query;
  }
  // A sort the list does not know is refused, not read as the default order.
  for (std::string_view bad : {"sort_by=city&sort_dir=DESC", "sort_by=Name"}) {
    EXPECT_EQ(error_key(get(fmt::format("?company_id=acme&{}", bad))), "error.query_value") << bad;
  }
  auto first = body_json(get("?company_id=acme&page=0"));
  EXPECT_EQ(first.find("page")->as_u64(), 1u);
  EXPECT_EQ(first.find("per_page")->as_u64(), 50u);

  const std::pair<std::string, std::string> refused[] = {
      {"?company_id=acme&page=-1", "Failed to deserialize query string: invalid digit found in string"},
      {"?company_id=acme&page=x", "Failed to deserialize query string: invalid digit found in string"},
      {"?company_id=acme&per_page=1.5", "Failed to deserialize query string: invalid digit found in string"},
      {"?company_id=acme&page=1&page=2", "Failed to deserialize query string: duplicate field `page`"},
  };
  for (const auto& [query, text] : refused) {
    auto response = get(query);
    EXPECT_EQ(response.status, 400) << query;
    EXPECT_EQ(response.body, text) << query;
  }
}

TEST_F(RelationsTest, ReadAndDeleteOfAnUnknownIdAreNotFound) {
  relation("beta", "R1", "Van een ander");
  const http::Response responses[] = {get("/get?company_id=acme&id=R1"), get("/get?company_id=acme"),
                                      remove("?company_id=acme&id=R1")};
  const std::string expected_ids[] = {"R1", "", "R1"};
  for (std::size_t i = 0; i < std::size(responses); ++i) {
    EXPECT_EQ(responses[i].status, 404) << responses[i].body;
    EXPECT_EQ(json::to_string(*body_json(responses[i]).find("error_params")),
              R"({"entity":"Relation","id":")" + expected_ids[i] + R"("})");
  }
}

TEST_F(RelationsTest, ARelationNamedByBookingLinesStays) {
  relation("acme", "R1", "Acme");
  relation("beta", "R2", "Beta");
  lines("acme", "R1", 3);
  lines("beta", "R2", 2);
  auto response = remove("?company_id=acme&id=R1");
  EXPECT_EQ(response.status, 400) << response.body;
  EXPECT_EQ(error_of(response), "Cannot delete relation 'R1': 3 transaction lines reference it");

  // Lines of another company with the same relation id do not count.
  relation("acme", "R2", "Acme twee");
  EXPECT_EQ(remove("?company_id=acme&id=R2").status, 200);
}

// The held change carries the relation as the answers write it (or {"id"}) and the caller as its
// requester.
TEST_F(RelationsTest, AHardRuleHoldsEachChangeAndRecordsWhoAskedAndWhat) {
  relation("acme", "R1", "Acme");
  rule("r-hard", "any", "hard");
  const http::Response held[] = {create(relation_body("acme", "R2", "Nieuw")),
                                 update(relation_body("acme", "R1", "Veranderd")), remove("?company_id=acme&id=R1")};
  const std::string expected_payloads[] = {written("acme", "R2", "Nieuw"), written("acme", "R1", "Veranderd"),
                                           R"({"id":"R1"})"};
  for (std::size_t i = 0; i < std::size(held); ++i) {
    ASSERT_EQ(held[i].status, 200) << held[i].body;
    std::string id = body_json(held[i]).find("pending_change_id")->as_string();
    EXPECT_TRUE(std::regex_match(id, std::regex("pc_[0-9a-f]{32}"))) << id;
    EXPECT_EQ(held[i].body, R"({"status":"pending_approval","pending_change_id":")" + id + R"("})");
    auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {id});
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->lenient_text("requested_by"), clerk_);
    EXPECT_EQ(change->lenient_text("payload_json"), expected_payloads[i]);
  }
}

// What an approver is asked to decide is carried out later without these checks, so a change
// they refuse is refused before any rule can hold it: the route's own check of the name here, the
// checks of the relation changes in tests/master_data/.
TEST_F(RelationsTest, ChangesTheRoutesRefuseAreNeverHeld) {
  relation("acme", "R1", "Acme");
  lines("acme", "R1", 1);
  rule("r-hard", "any", "hard");
  EXPECT_EQ(create(relation_body("acme", "R2", "  ")).status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests"), 0);

  const std::pair<http::Response, int> refused[] = {
      {create(relation_body("acme", "R1", "Dubbel")), 409},
      {update(relation_body("acme", "NOPE", "Nieuw")), 404},
      {remove("?company_id=acme&id=NOPE"), 404},
      {remove("?company_id=acme&id=R1"), 400},
  };
  for (const auto& [response, status] : refused) EXPECT_EQ(response.status, status) << response.body;
}

TEST_F(RelationsTest, ASoftRuleRecordsTheChangeAndLetsItThrough) {
  rule("r-soft", "create", "soft");
  auto created = create(relation_body("acme", "R1", "Acme"));
  EXPECT_EQ(created.body, R"({"status":"created","id":"R1"})");
}

TEST_F(RelationsTest, AFailingGateRefusesTheChange) {
  relation("acme", "R1", "Acme");
  rule("r-soft", "any", "soft");
  ASSERT_TRUE(pool().execute_batch("DROP TABLE approval_requests"));
  EXPECT_EQ(create(relation_body("acme", "R2", "Nieuw")).status, 500);
  EXPECT_EQ(update(relation_body("acme", "R1", "Veranderd")).status, 500);
  EXPECT_EQ(remove("?company_id=acme&id=R1").status, 500);
}

TEST_F(RelationsTest, ChangesStayInsideTheCompaniesTheCallerMayManage) {
  relation("beta", "R1", "Van beta");
  EXPECT_EQ(create(relation_body("beta", "R2", "Nieuw")).status, 403);
  EXPECT_EQ(update(relation_body("beta", "R1", "Overgenomen")).status, 403);
  EXPECT_EQ(remove("?company_id=beta&id=R1").status, 403);
  EXPECT_EQ(get("/get?company_id=beta&id=R1").status, 403);
  EXPECT_EQ(name_of("beta", "R1"), "Van beta");

  // The body's company, trimmed, is the one acted on, whatever the query names.
  auto created = create(relation_body(" acme ", "R1", "Eigen"));
  EXPECT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(name_of("acme", "R1"), "Eigen");

  auto client = session_header(add_session(add_user("client", {{"acme", "Klant"}}, {"acme"})));
  auto by_client = call_json("POST", "/api/v1/relations?company_id=acme", {client}, relation_body("acme", "R3", "K"));
  EXPECT_EQ(error_of(by_client), "error.permission_denied");
  EXPECT_EQ(name_of("acme", "R3"), std::nullopt);
}

}  // namespace
}  // namespace mendavor::api::testing
