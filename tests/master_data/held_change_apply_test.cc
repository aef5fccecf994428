// The carrying out of an approved held master-data change, called directly: the applier's
// refusals in the order it checks, the changes it makes, and the deletes it refuses while other
// rows name the record.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"
#include "master_data/held_change_apply.h"
#include "master_data_fixture.h"
#include "records/domain_records.h"
#include "relations/relation_store.h"

namespace mendavor::master_data::testing {
namespace {

// Accounts 4000 and 1500 and the journal VK of acme, a box of the VAT return that lists 1500, and
// a template (journal VK, one line on account 4000) that names the account and the journal.
constexpr std::string_view kAccountsJournalAndTemplate =
    "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
    "('acme', '4000', 'Huur', 'ProfitLoss'), ('acme', '1500', 'Btw', 'Balance');"
    "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'VK', 'Verkoop', 'Sales');"
    "INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id) VALUES ('acme', '1a', '1500');"
    "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'acme', 'Maandhuur', "
    "'VK', '[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"1\",\"debit_credit\":\"Debit\"}]');";

constexpr std::string_view kAccount4000 =
    "SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'acme' AND id = '4000'";
constexpr std::string_view kJournalVk = "SELECT COUNT(*) FROM journals WHERE company_id = 'acme' AND id = 'VK'";

class HeldChangeApplyTest : public MasterDataTest {
 protected:
  // The text the query answers as `v`: "<null>" for a null, "<none>" when no row comes back.
  std::string text(std::string_view sql, const storage::Params& params = {}) {
    auto row = pool().fetch_one(sql, params);
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }
};

// The applier on changes no route would hold as they stand: its refusals, in the order it
// checks, and the changes it makes.
TEST_F(HeldChangeApplyTest, TheApplierRefusesWithItsReasonAndMakesNothingThen) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO relations (company_id, id, name, contact) VALUES ('default', 'R1', 'Jansen', 'Piet'); "
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('default', '8001', 'Oud', "
      "'Balance'); INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('default', "
      "'MEMO', 'Memoriaal', 'Memorial')"));
  const std::string relation_body =
      R"("tax_registration_country":"NL","street_address":{"street":"s","city":"c","postal_code":"p","country":"NL"},)"
      R"("bank_accounts":[])";
  struct Case {
    std::string_view entity_type;
    std::string_view operation;
    std::optional<std::string> entity_id;
    std::string payload;
    std::string_view refusal;  // the start of the error text; empty: carried out
    std::string check;
    std::string_view expected;
  };
  const std::string relation_r1 = "SELECT name || '|' || IFNULL(contact, '-') AS v FROM relations WHERE id = 'R1'";
  const Case cases[] = {
      {"Relation", "create", std::nullopt, "{}", "unknown entity/operation: Relation/create", relation_r1,
       "Jansen|Piet"},
      {"relation", "any", "R1", "{}", "unknown entity/operation: relation/any", relation_r1, "Jansen|Piet"},
      {"relation", "update", std::nullopt, "no json", "missing entity_id", relation_r1, "Jansen|Piet"},
      {"relation", "create", std::nullopt, R"({"id":7,"name":"Zeven"})", "missing id in payload",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM relations", "1"},
      {"relation", "create", std::nullopt, R"(["R7"])", "missing id in payload",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM relations", "1"},
      {"relation", "create", std::nullopt, "{", "payload: ", "SELECT CAST(COUNT(*) AS TEXT) AS v FROM relations", "1"},
      {"relation", "create", std::nullopt,
       R"({"company_id":"default","id":"R1","name":"Dubbel",)" + relation_body + "}",
       "insert relation: Already exists: Relation with id 'R1'", relation_r1, "Jansen|Piet"},
      // An update without a name keeps the stored one; the row is the change's, whatever the payload's id.
      {"relation", "update", "R1", R"({"company_id":"default","id":"R9","contact":"Klaas",)" + relation_body + "}", "",
       relation_r1, "Jansen|Klaas"},
      // So does a null name; a name given replaces it. The array form holds every field, the name a text.
      {"relation", "update", "R1",
       R"({"name":null,"company_id":"default","id":"R1","contact":"Kees",)" + relation_body + "}", "", relation_r1,
       "Jansen|Kees"},
      {"relation", "update", "R1",
       R"(["default","R1",null,"Joop",null,null,null,null,null,"NL",null,)"
       R"({"street":"s","city":"c","postal_code":"p","country":"NL"},null,[]])",
       "payload: invalid type: null, expected a string", relation_r1, "Jansen|Kees"},
      {"relation", "update", "R1", R"({"company_id":"default","id":"R1","name":"Jansen BV",)" + relation_body + "}", "",
       relation_r1, "Jansen BV|-"},
      {"relation", "update", "R5", R"({"company_id":"default","id":"R5","contact":"Klaas",)" + relation_body + "}",
       "update relation: Not found: Relation with id 'R5'", "SELECT CAST(COUNT(*) AS TEXT) AS v FROM relations", "1"},
      {"relation", "delete", "weg", "not read", "", "SELECT CAST(COUNT(*) AS TEXT) AS v FROM relations", "1"},
      {"ledger_account", "update", "8001", R"({"company_id":"default","id":"8001","description":"Nieuw"})",
       "payload: missing field `account_type` at line 1 column ",
       "SELECT description AS v FROM ledger_accounts WHERE id = '8001'", "Oud"},
      {"ledger_account", "update", "8001",
       R"({"company_id":"default","id":"9999","description":"Nieuw","account_type":"ProfitLoss"})", "",
       "SELECT GROUP_CONCAT(id || '|' || description || '|' || account_type) AS v FROM ledger_accounts "
       "WHERE id IN ('8001', '9999')",
       "8001|Nieuw|ProfitLoss"},
      {"journal", "create", std::nullopt,
       R"({"company_id":"default","id":"MEMO","description":"Dubbel","journal_type":"Memorial"})",
       "insert journal: Journal 'MEMO' already exists in company 'default'",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM journals WHERE company_id = 'default' AND id = 'MEMO'", "1"},
      {"journal", "create", std::nullopt,
       R"({"company_id":"default","id":"OMZ","description":"Omzet","journal_type":"Revenue"})",
       "payload: ", "SELECT CAST(COUNT(*) AS TEXT) AS v FROM journals WHERE id = 'OMZ'", "0"},
      {"company", "create", std::nullopt, R"({"id":" spatie","name":"Spatie"})",
       "insert company: error.company.invalid_id",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM companies WHERE id = ' spatie'", "0"},
      {"company", "update", "default", R"({"id":"x","name":"Hoofdkantoor"})", "",
       "SELECT name AS v FROM companies WHERE id = 'default'", "Hoofdkantoor"},
      // A company goes with its books only through the purge.
      {"company", "delete", "default", "", "delete company: Cannot delete company 'default': table ",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM companies WHERE id = 'default'", "1"},
  };
  for (const Case& c : cases) {
    approvals::HeldChange change{.id = "pc_test",
                                 .entity_type = std::string(c.entity_type),
                                 .operation = std::string(c.operation),
                                 .entity_id = c.entity_id,
                                 .payload_json = c.payload};
    auto tx = pool().begin_immediate();
    ASSERT_TRUE(tx);
    auto applied = apply_held_change(*tx, "default", change);
    if (c.refusal.empty()) {
      EXPECT_TRUE(applied) << c.entity_type << "/" << c.operation << ": " << applied.error();
    } else {
      ASSERT_FALSE(applied) << c.entity_type << "/" << c.operation << " " << c.payload;
      EXPECT_EQ(applied.error().rfind(c.refusal, 0), 0u) << applied.error();
    }
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(text(c.check), c.expected) << c.entity_type << "/" << c.operation << " " << c.payload;
  }
}

// The held update reads a relation's own JSON form with the name left optional: every field a
// relation has, written as the relation route writes it, arrives whole, and a payload without the
// name keeps the stored one.
TEST_F(HeldChangeApplyTest, AHeldRelationUpdateCarriesEveryFieldOfTheRelation) {
  ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Jansen')"));
  const Relation changed{.company_id = "default",
                         .id = "R1",
                         .name = "Jansen & Zn",
                         .contact = "Piet",
                         .telephone = "010-1234567",
                         .fax = "010-7654321",
                         .email = "piet@jansen.example",
                         .website = "https://jansen.example",
                         .commerce_nr = "12345678",
                         .tax_registration_country = "BE",
                         .tax_ident = "BE0123456789",
                         .street_address = {"Kerkstraat 1", "Gent", "9000", "BE"},
                         .postal_address = Address{"Postbus 9", "Gent", "9001", "BE"},
                         .bank_accounts = {{"BE68539007547034", "GKCCBEBB"}, {"NL91ABNA0417164300", std::nullopt}}};
  std::string without_name = json::write_to_string(changed);
  const std::string name_field = R"("name":"Jansen & Zn",)";
  ASSERT_NE(without_name.find(name_field), std::string::npos) << without_name;
  without_name.erase(without_name.find(name_field), name_field.size());

  const struct {
    std::string payload;
    std::string name;
  } cases[] = {{json::write_to_string(changed), "Jansen & Zn"}, {without_name, "Jansen"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(pool().execute("UPDATE relations SET name = 'Jansen', contact = NULL WHERE id = 'R1'"));
    approvals::HeldChange change{.id = "pc_test",
                                 .entity_type = "relation",
                                 .operation = "update",
                                 .entity_id = "R1",
                                 .payload_json = c.payload};
    auto tx = pool().begin_immediate();
    ASSERT_TRUE(tx);
    auto applied = apply_held_change(*tx, "default", change);
    ASSERT_TRUE(applied) << applied.error() << " " << c.payload;
    ASSERT_TRUE(tx->commit());
    auto stored = relations::get_relation(pool(), "default", "R1");
    ASSERT_TRUE(stored && *stored) << c.payload;
    Relation expected = changed;
    expected.name = c.name;
    EXPECT_EQ(**stored, expected) << c.payload;
  }
}

// An approved held delete passes the same rule as the direct route: refused while rows name the
// account or the journal, made when nothing does.
TEST_F(HeldChangeApplyTest, AnApprovedHeldDeleteIsRefusedOrMadeByTheSameRule) {
  ASSERT_TRUE(pool().execute_batch(kAccountsJournalAndTemplate));
  struct Case {
    std::string_view entity_type;
    std::string_view entity_id;
    std::string_view refusal;  // the whole reason; empty: made
    std::string_view check;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"ledger_account", "4000",
       "delete ledger: Account '4000' is still used by booking templates: Maandhuur. Change or remove them first.",
       kAccount4000, 1},
      {"journal", "VK",
       "delete journal: Journal 'VK' is still used by booking templates: Maandhuur. Change or remove them first.",
       kJournalVk, 1},
      {"ledger_account", "1500", "", "SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'acme' AND id = '1500'",
       0},
  };
  for (const Case& c : cases) {
    approvals::HeldChange change{.id = "pc_test",
                                 .entity_type = std::string(c.entity_type),
                                 .operation = "delete",
                                 .entity_id = std::string(c.entity_id),
                                 .payload_json = "{}"};
    auto tx = pool().begin_immediate();
    ASSERT_TRUE(tx);
    auto applied = apply_held_change(*tx, "acme", change);
    if (c.refusal.empty()) {
      EXPECT_TRUE(applied) << c.entity_id << ": " << applied.error();
    } else {
      ASSERT_FALSE(applied) << c.entity_id;
      EXPECT_EQ(applied.error(), c.refusal);
    }
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(count(c.check), c.expected) << c.entity_id;
  }
  // The box that listed 1500 lost it with the account.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ob_rubriek_mapping WHERE company_id = 'acme'"), 0);
}

// A held delete of a company is refused while one of its scenarios is there, and names it.
TEST_F(HeldChangeApplyTest, AHeldDeleteOfACompanyIsRefusedWhileItHasAScenario) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO companies (id, name) VALUES ('leeg', 'Leeg');"
      "INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES ('leeg__scn_1', 'Leeg — plan', 'leeg', "
      "1);"));
  approvals::HeldChange change{
      .id = "pc_test", .entity_type = "company", .operation = "delete", .entity_id = "leeg", .payload_json = "{}"};
  {
    auto tx = pool().begin_immediate();
    ASSERT_TRUE(tx);
    auto applied = apply_held_change(*tx, "leeg", change);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(),
              "delete company: Company 'leeg' is still used by scenarios: leeg__scn_1. Change or remove them first.");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id LIKE 'leeg%'"), 2);
}

}  // namespace
}  // namespace mendavor::master_data::testing
