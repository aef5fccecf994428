// The bank module's matching and booking in-process: match rules and their routes, the
// suggestions of an import (rules, relations, templates, open items), the booking of staged lines
// and the open-item lists.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bank_fixture.h"

namespace mendavor::api::testing {
namespace {

// One MT940 statement of the given :61:/:86: blocks.
std::string mt940(std::string_view entries) {
  return ":20:MATCH\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:60F:C240101EUR0,00\r\n" + std::string(entries) +
         ":62F:C240131EUR0,00\r\n";
}

class BankMatchingTest : public BankTest {
 protected:
  http::Response create_rule(std::string_view body, std::string_view query = "company_id=acme") {
    return call_json("POST", fmt::format("/api/v1/bank/match-rules?{}", query), {clerk_}, std::string(body));
  }
  json::Value rules(std::string_view company = "acme") {
    auto listed = call("GET", fmt::format("/api/v1/bank/match-rules?company_id={}", company), {root_});
    EXPECT_EQ(listed.status, 200) << listed.body;
    return body_json(listed);
  }
  // The entries of the first statement of an import answer.
  json::Value imported(std::string_view entries) {
    auto answer = upload(form({mt940(entries)}));
    EXPECT_EQ(answer.status, 200) << answer.body;
    const json::Value file = body_json(answer);
    const json::Value* list = at(file, {"statements", "0", "entries"});
    return list ? *list : json::Value();
  }
  http::Response book(std::string_view entries, std::string_view company = "acme",
                      const std::pair<std::string, std::string>* who = nullptr) {
    return call_json("POST", fmt::format("/api/v1/bank/book?company_id={}", company), {who ? *who : clerk_},
                     fmt::format(R"({{"company_id":"{}","journal_id":"BNK","bank_account_id":"1100",)"
                                 R"("fiscal_year":2024,"entries":[{}]}})",
                                 company, entries));
  }
  std::string unbooked(std::string_view company = "acme") {
    return call("GET", fmt::format("/api/v1/bank/staging/count?company_id={}", company), {root_}).body;
  }
  // A posted booking with one debtor or creditor line per (account, relation, invoice, amount,
  // side, date), balanced against 8000.
  void book_line(std::string_view account, std::optional<std::string_view> relation, std::string_view invoice,
                 std::string_view amount, std::string_view side, std::string_view date = "2024-02-01",
                 int period = 2, std::string_view journal = "VRK", std::string_view company = "acme") {
    const std::int64_t id = ++booking_ids_;
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES (?1, ?2, ?3, 'f', ?4, 2024, ?5)",
        {company, id, journal, period, date}));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit, relation_id, invoice_ref) VALUES (?1, ?2, 1, ?3, ?4, 'f', ?5, ?6, ?7, ?8)",
        {company, id, account, date, amount, side, relation, invoice}));
  }
  void add_accounts(std::string_view company = "acme") {
    for (std::string_view account : {"1100", "1300", "1310", "1600", "8000", "8100", "4100"}) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?2, 'Balance')",
          {company, account}));
    }
  }

  std::int64_t booking_ids_ = 1000;
};

TEST_F(BankMatchingTest, ARuleSuggestsItsAccountForTheEntriesItFits) {
  auto created = create_rule(
      R"({"name":"Abo","direction":"credit","description_pattern":"%abonnement%","target_account_id":"8100"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_EQ(created.body, fmt::format(R"({{"id":"{}","status":"created"}})", id));
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 6), std::string::npos);
  EXPECT_EQ(id.substr(0, 6), "brule_");

  auto entries = imported(
      ":61:2401020102C12,50NTRFNONREF\r\n:86:ABONNEMENT maart\r\n"
      ":61:2401030103D12,50NTRFNONREF\r\n:86:ABONNEMENT maart\r\n");
  EXPECT_EQ(dump(at(entries, {"0", "matched_account_id"})), "\"8100\"");
  EXPECT_EQ(dump(at(entries, {"0", "match_confidence"})), "0.949999988079071");
  EXPECT_EQ(dump(at(entries, {"1", "matched_account_id"})), "\"47990\"");
  EXPECT_EQ(dump(at(entries, {"1", "match_confidence"})), "0.10000000149011612");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND suggested_account_id = '8100'"),
            1);

  // Switched off, the rule suggests nothing.
  ASSERT_EQ(call("POST", fmt::format("/api/v1/bank/match-rules/{}/toggle?company_id=acme", id), {clerk_}).status, 200);
  auto again = imported(":61:2401040104C7,00NTRFNONREF\r\n:86:abonnement april\r\n");
  EXPECT_EQ(dump(at(again, {"0", "matched_account_id"})), "\"80002\"");
}

TEST_F(BankMatchingTest, RuleBodiesAreValidatedInOrder) {
  struct Case {
    std::string_view body;
    std::string_view key;
  };
  const Case cases[] = {
      {R"({"name":"x","target_account_id":"4100"})", "error.bank_rule.no_condition"},
      {R"({"name":"x","target_account_id":"4100","direction":"Debit"})", "error.bank_rule.invalid_direction"},
      {R"({"name":"x","target_account_id":"4100","direction":" debit"})", "error.bank_rule.invalid_direction"},
      {R"({"name":"   ","target_account_id":""})", "error.bank_rule.name_required"},
      {R"({"name":"x","target_account_id":" ","direction":"up"})", "error.bank_rule.account_required"},
      {R"({"name":"x","target_account_id":"4100","description_pattern":"","amount_max":""})",
       "error.bank_rule.no_condition"},
  };
  for (const Case& c : cases) {
    auto refused = create_rule(c.body);
    EXPECT_EQ(refused.status, 400) << c.body;
    EXPECT_EQ(refused.body, fmt::format(R"({{"error":"{0}","error_key":"{0}","error_params":{{}}}})", c.key))
        << c.body;
  }
  // Bodies of the wrong JSON types are refused by the reader before anything else.
  for (std::string_view body : {R"({"name":"x","target_account_id":"4100","amount_min":100})",
                                R"({"name":"x","target_account_id":"4100","direction":"debit","priority":1.5})",
                                R"({"name":"x","target_account_id":"4100","direction":"debit","priority":"1"})",
                                R"({"name":"x","target_account_id":"4100","direction":"debit","enabled":null})",
                                R"({"name":"x","name":"y","target_account_id":"4100","direction":"debit"})",
                                R"(["acme","x",true,1,null,null,null,null,null,"debit"])"}) {
    auto refused = create_rule(body);
    EXPECT_EQ(refused.status, 422) << body << " " << refused.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_match_rules"), 0);
}

TEST_F(BankMatchingTest, RulesAreStoredListedChangedAndDeleted) {
  ASSERT_EQ(create_rule(R"({"name":"  Zeta  ","direction":"credit","target_account_id":" 4100 ","priority":-5})")
                .status,
            200);
  ASSERT_EQ(create_rule(R"({"name":"beta","description_pattern":" ","amount_min":"veel","confidence_override":"",)"
                        R"("target_account_id":"4100","target_relation_id":"","note":"n"})")
                .status,
            200);
  ASSERT_EQ(create_rule(R"(["acme","Alpha",false,100,"NL%",null,null,null,null,"any","4200","R1"])").status, 200);
  // The body's company wins over the query's, and the key is checked there.
  ASSERT_EQ(call_json("POST", "/api/v1/bank/match-rules?company_id=acme", {root_},
                      R"({"company_id":"beta","name":"B","direction":"debit","target_account_id":"1"})")
                .status,
            200);
  auto listed = rules();
  ASSERT_EQ(at(listed, {"items"})->as_array().size(), 3u);
  const json::Value* zeta = at(listed, {"items", "0"});
  const std::string zeta_id = zeta->find("id")->as_string();
  const std::string created_at = zeta->find("created_at")->as_string();
  EXPECT_EQ(dump(zeta), fmt::format(R"({{"id":"{}","name":"Zeta","enabled":true,"priority":-5,)"
                                    R"("counterparty_iban_pattern":null,"counterparty_name_pattern":null,)"
                                    R"("description_pattern":null,"amount_min":null,"amount_max":null,)"
                                    R"("direction":"credit","target_account_id":"4100","target_relation_id":null,)"
                                    R"("target_vat_code":null,"confidence_override":"0.95","note":null,)"
                                    R"("created_at":"{}","updated_at":"{}"}})",
                                    zeta_id, created_at, created_at));
  // Equal priorities by name in byte order; texts stored as sent, empty texts as null.
  EXPECT_EQ(dump(at(listed, {"items", "1", "name"})), "\"Alpha\"");
  EXPECT_EQ(dump(at(listed, {"items", "1", "enabled"})), "false");
  EXPECT_EQ(dump(at(listed, {"items", "1", "counterparty_iban_pattern"})), "\"NL%\"");
  EXPECT_EQ(dump(at(listed, {"items", "1", "target_vat_code"})), "null");
  EXPECT_EQ(dump(at(listed, {"items", "2", "description_pattern"})), "\" \"");
  EXPECT_EQ(dump(at(listed, {"items", "2", "amount_min"})), "\"veel\"");
  EXPECT_EQ(dump(at(listed, {"items", "2", "confidence_override"})), "\"\"");
  EXPECT_EQ(dump(at(listed, {"items", "2", "target_relation_id"})), "null");
  EXPECT_EQ(at(rules("beta"), {"items"})->as_array().size(), 1u);

  // An update overwrites every column; absent fields take their defaults.
  const std::string alpha = at(listed, {"items", "1", "id"})->as_string();
  auto updated = call_json("PUT", fmt::format("/api/v1/bank/match-rules/{}?company_id=acme", alpha), {clerk_},
                           R"({"name":"Alpha","direction":"debit","target_account_id":"4300"})");
  ASSERT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body, fmt::format(R"({{"id":"{}","status":"updated"}})", alpha));
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_match_rules WHERE id = ?1 AND enabled = 1 AND priority = 100 AND "
                  "confidence_override = '0.95' AND counterparty_iban_pattern IS NULL AND target_relation_id IS NULL",
                  {alpha}),
            1);
  // Two toggles bring it back; an unknown id is answered like a known one.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(call("POST", fmt::format("/api/v1/bank/match-rules/{}/toggle?company_id=acme", alpha), {clerk_}).body,
              fmt::format(R"({{"id":"{}","status":"toggled"}})", alpha));
  }
  EXPECT_EQ(count("SELECT enabled FROM bank_match_rules WHERE id = ?1", {alpha}), 1);
  EXPECT_EQ(call("DELETE", "/api/v1/bank/match-rules/brule_none?company_id=acme", {clerk_}).body,
            R"({"id":"brule_none","status":"deleted"})");
  // Another company's rule is out of reach of this company's routes.
  const std::string beta_rule = at(rules("beta"), {"items", "0", "id"})->as_string();
  ASSERT_EQ(call("DELETE", fmt::format("/api/v1/bank/match-rules/{}?company_id=acme", beta_rule), {clerk_}).status,
            200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_match_rules WHERE id = ?1", {beta_rule}), 1);
  ASSERT_EQ(call("DELETE", fmt::format("/api/v1/bank/match-rules/{}?company_id=acme", alpha), {clerk_}).status, 200);
  EXPECT_EQ(at(rules(), {"items"})->as_array().size(), 2u);
  // A bookkeeper of acme does not reach beta, named in the query or in the body.
  EXPECT_EQ(call_json("POST", "/api/v1/bank/match-rules?company_id=beta", {clerk_},
                      R"({"name":"x","direction":"debit","target_account_id":"1"})")
                .status,
            403);
  EXPECT_EQ(error_key(create_rule(R"({"company_id":"beta","name":"x","direction":"debit","target_account_id":"1"})")),
            "error.access_denied");
}

TEST_F(BankMatchingTest, AnImportSuggestsRelationsTemplatesAndOpenItems) {
  add_accounts();
  auto relation = call_json(
      "POST", "/api/v1/relations?company_id=acme", {clerk_},
      R"({"company_id":"acme","id":"R1","name":"Bakkerij Jansen","tax_registration_country":"NL","street_address":)"
      R"({"street":"s","city":"c","postal_code":"p","country":"NL"},"bank_accounts":[{"account_nr":"NL12RABO0123456789"}]})");
  ASSERT_EQ(relation.status, 200) << relation.body;
  book_line("1300", "R1", "2024-015", "121.00", "Debit");
  book_line("1300", "R1", "2024-016", "60.50", "Debit");
  book_line("1300", "R1", "2024-017", "80.00", "Debit");
  book_line("1300", "R1", "2024-017", "80.00", "Credit");  // paid
  book_line("1600", "R1", "I-9", "45.00", "Credit");        // a creditor item of the same relation
  ASSERT_TRUE(pool().execute(
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, match_name_contains) VALUES "
      "('t1', 'acme', 'Energie', 'BNK', '[{\"account_id\":\"4100\"}]', 'ENERGIE'), "
      "('t0', 'acme', 'Leeg', 'BNK', '[]', 'energie')"));

  auto entries = imported(
      ":61:2402050205C121,00NTRFNONREF\r\n:86:Betaling factuur 2024-015\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402060206C60,50NTRFNONREF\r\n:86:Overboeking\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402070207D45,00NTRFNONREF\r\n:86:Betaling\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402080208D80,00NTRFNONREF\r\n:86:Factuur 2024-017\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402090209D33,00NTRFNONREF\r\n:86:voorschot\r\n/NAME/Groene Energie BV\r\n");
  ASSERT_EQ(entries.as_array().size(), 5u) << dump(&entries);
  EXPECT_EQ(dump(at(entries, {"0", "matched_relation_id"})), "\"R1\"");
  EXPECT_EQ(dump(at(entries, {"0", "matched_account_id"})), "\"80002\"");
  EXPECT_EQ(dump(at(entries, {"0", "matched_invoice_ref"})), "\"2024-015\"");
  EXPECT_EQ(dump(at(entries, {"0", "match_open_item_reason"})), "\"Factuur 2024-015 in omschrijving\"");
  EXPECT_EQ(dump(at(entries, {"0", "match_confidence"})), "0.949999988079071");
  EXPECT_EQ(dump(at(entries, {"1", "match_open_item_reason"})), "\"Exacte bedrag-match op factuur 2024-016\"");
  EXPECT_EQ(dump(at(entries, {"1", "match_confidence"})), "0.8999999761581421");  // 0.9 by IBAN stays
  // The side plays no part: a payment finds the relation's creditor item by its amount.
  EXPECT_EQ(dump(at(entries, {"2", "matched_invoice_ref"})), "\"I-9\"");
  // A paid invoice is no open item: the amount finds nothing, the relation stays at 0.9.
  EXPECT_EQ(dump(at(entries, {"3", "matched_invoice_ref"})), "(missing)");
  EXPECT_EQ(dump(at(entries, {"3", "match_confidence"})), "0.8999999761581421");
  // No relation by IBAN or name; the template with usable lines gives its account.
  EXPECT_EQ(dump(at(entries, {"4", "matched_relation_id"})), "null");
  EXPECT_EQ(dump(at(entries, {"4", "matched_account_id"})), "\"4100\"");
  EXPECT_EQ(dump(at(entries, {"4", "match_confidence"})), "0.699999988079071");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND suggested_relation_id = 'R1' "
                  "AND suggested_invoice_ref = '2024-015' AND suggested_account_id = '80002'"),
            1);
}

TEST_F(BankMatchingTest, FallbackAccountsComeFromTheSettings) {
  ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES "
                             "('acme', 'default_debit_account', '4999'), ('default', 'default_credit_account', '8999')"));
  auto entries = imported(":61:2402050205C1,00NTRFNONREF\r\n:86:a\r\n:61:2402050205D1,00NTRFNONREF\r\n:86:b\r\n");
  EXPECT_EQ(dump(at(entries, {"0", "matched_account_id"})), "\"8999\"");
  EXPECT_EQ(dump(at(entries, {"1", "matched_account_id"})), "\"4999\"");
}

}  // namespace
}  // namespace mendavor::api::testing
