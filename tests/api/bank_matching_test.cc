// The bank module's matching and booking in-process: match rules and their routes, the
// suggestions of an import (rules, relations, templates, open items), the booking of staged lines
// and the open-item lists.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <thread>

#include "bank/staging_store.h"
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
    EXPECT_TRUE(
        pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                       "VALUES (?1, 'BNK', 'Bank', 'Bank')",
                       {company}));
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
                 std::string_view amount, std::string_view side, std::string_view date = "2024-02-01", int period = 2,
                 std::string_view journal = "VRK", std::string_view company = "acme") {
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
    for (std::string_view account : {"1100", "1300", "1310", "1600", "8000", "8100", "4100", "4200", "4300"}) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?2, 'Balance')",
          {company, account}));
    }
  }
  // The relation the entries name.
  void add_relation() {
    ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant')"));
  }

  std::int64_t booking_ids_ = 1000;
};

TEST_F(BankMatchingTest, ARuleSuggestsItsAccountForTheEntriesItFits) {
  add_accounts();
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
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND suggested_account_id = '8100'"), 1);

  // Switched off, the rule suggests nothing.
  ASSERT_EQ(call("POST", fmt::format("/api/v1/bank/match-rules/{}/toggle?company_id=acme", id), {clerk_}).status, 200);
  auto again = imported(":61:2401040104C7,00NTRFNONREF\r\n:86:abonnement april\r\n");
  EXPECT_EQ(dump(at(again, {"0", "matched_account_id"})), "\"80002\"");

  // Amount and confidence texts that do not read are no bound and 0.95.
  ASSERT_EQ(create_rule(R"({"name":"Vreemd","direction":"debit","amount_min":"veel","amount_max":"1,00",)"
                        R"("confidence_override":"hoog","target_account_id":"4100"})")
                .status,
            200);
  ASSERT_EQ(create_rule(R"({"name":"Laag","direction":"credit","confidence_override":"0.5","priority":200,)"
                        R"("target_account_id":"4200"})")
                .status,
            200);
  auto odd = imported(":61:2401050105D99,00NTRFNONREF\r\n:86:x\r\n:61:2401050105C99,00NTRFNONREF\r\n:86:x\r\n");
  EXPECT_EQ(dump(at(odd, {"0", "matched_account_id"})), "\"4100\"");
  EXPECT_EQ(dump(at(odd, {"0", "match_confidence"})), "0.949999988079071");
  EXPECT_EQ(dump(at(odd, {"1", "matched_account_id"})), "\"4200\"");
  EXPECT_EQ(dump(at(odd, {"1", "match_confidence"})), "0.5");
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
    EXPECT_EQ(refused.body, fmt::format(R"({{"error":"{0}","error_key":"{0}","error_params":{{}}}})", c.key)) << c.body;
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
  add_accounts();
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Verhuurder');"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('beta', '1', '1', 'Balance');"));
  ASSERT_EQ(
      create_rule(R"({"name":"  Zeta  ","direction":"credit","target_account_id":" 4100 ","priority":-5})").status,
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
            R"({"error":"BankMatchRule 'brule_none' not found","error_key":"error.not_found",)"
            R"("error_params":{"entity":"BankMatchRule","id":"brule_none"}})");
  // Another company's rule is out of reach of this company's routes.
  const std::string beta_rule = at(rules("beta"), {"items", "0", "id"})->as_string();
  ASSERT_EQ(call("DELETE", fmt::format("/api/v1/bank/match-rules/{}?company_id=acme", beta_rule), {clerk_}).status,
            404);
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
  book_line("1600", "R1", "I-9", "45.00", "Credit");       // a creditor item of the same relation
  // Lines that are no open items: period 0, an opening journal, an account the ledger lacks.
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', "
                     "'OPN', 'Opening', 'Opening')"));
  book_line("1300", "R1", "P0", "33.33", "Debit", "2024-01-01", 0);
  book_line("1300", "R1", "OP", "33.33", "Debit", "2024-01-01", 1, "OPN");
  book_line("1399", "R1", "NA", "33.33", "Debit");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, match_name_contains) VALUES "
      "('t1', 'acme', 'Energie', 'BNK', '[{\"account_id\":\"4100\"}]', 'ENERGIE'), "
      "('t0', 'acme', 'Leeg', 'BNK', '[]', 'energie')"));

  auto entries = imported(
      ":61:2402050205C121,00NTRFNONREF\r\n:86:Betaling factuur 2024-015\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402060206C60,50NTRFNONREF\r\n:86:Overboeking\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402070207D45,00NTRFNONREF\r\n:86:Betaling\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402080208D80,00NTRFNONREF\r\n:86:Factuur 2024-017\r\n/IBAN/NL12RABO0123456789\r\n"
      ":61:2402090209D33,00NTRFNONREF\r\n:86:voorschot\r\n/NAME/Groene Energie BV\r\n"
      ":61:2402100210C33,33NTRFNONREF\r\n:86:Betaling P0 OP NA\r\n/IBAN/NL12RABO0123456789\r\n");
  ASSERT_EQ(entries.as_array().size(), 6u) << dump(&entries);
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
  // Neither the references nor the amount of the lines that are no open items are found.
  EXPECT_EQ(dump(at(entries, {"5", "matched_relation_id"})), "\"R1\"");
  EXPECT_EQ(dump(at(entries, {"5", "matched_invoice_ref"})), "(missing)");
  EXPECT_EQ(dump(at(entries, {"5", "match_open_item_reason"})), "(missing)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND suggested_relation_id = 'R1' "
                  "AND suggested_invoice_ref = '2024-015' AND suggested_account_id = '80002'"),
            1);
}

TEST_F(BankMatchingTest, FallbackAccountsComeFromTheSettings) {
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES "
                     "('acme', 'default_debit_account', '4999'), ('default', 'default_credit_account', '8999')"));
  seed_accounts({"4999", "8999"});  // a suggestion names only accounts of the company
  auto entries = imported(":61:2402050205C1,00NTRFNONREF\r\n:86:a\r\n:61:2402050205D1,00NTRFNONREF\r\n:86:b\r\n");
  EXPECT_EQ(dump(at(entries, {"0", "matched_account_id"})), "\"8999\"");
  EXPECT_EQ(dump(at(entries, {"1", "matched_account_id"})), "\"4999\"");
}

// An entry as the staging list gives it, with a counter account.
std::string entry_json(std::string_view date, std::string_view amount, std::string_view side,
                       std::string_view description, std::string_view extra = "") {
  return fmt::format(
      R"({{"date":"{}","amount":"{}","credit_debit":"{}","description":"{}","counter_account_id":"8000"{}}})", date,
      amount, side, description, extra);
}

TEST_F(BankMatchingTest, BookingAStagedLineMarksItOnce) {
  add_accounts();
  add_relation();
  imported(
      ":61:2403050305C100,00NTRFNONREF\r\n:86:Betaling factuur F1\r\n"
      ":61:2403060306D12,50NTRFNONREF\r\n:86:Huur\r\n");
  EXPECT_EQ(unbooked(), R"({"count":2})");
  auto list = body_json(call("GET", "/api/v1/bank/staging?company_id=acme", {clerk_}));
  const json::Value* line = at(list, {"items", "1"});
  ASSERT_TRUE(line);
  const std::string entry = entry_json(line->find("date")->as_string(), line->find("amount")->as_string(),
                                       line->find("credit_debit")->as_string(), line->find("description")->as_string(),
                                       R"(,"relation_id":"R1","invoice_ref":"F1")");
  auto booked = book(entry);
  EXPECT_EQ(booked.body, R"({"status":"booked","count":1})");
  EXPECT_EQ(unbooked(), R"({"count":1})");
  const std::int64_t id = count("SELECT MAX(id) FROM transactions WHERE company_id = 'acme'");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND status = 'booked' "
                  "AND booked_transaction_id = ?1 AND booked_at IS NOT NULL AND description = 'Betaling factuur F1'",
                  {id}),
            1);
  // A receipt debits the bank and credits the counter account, in period 3 of the request's year.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme' AND id = ?1 AND journal_id = 'BNK' "
                  "AND period_number = 3 AND fiscal_year = 2024 AND date = '2024-03-05'",
                  {id}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme' AND transaction_id = ?1 AND ("
                  "(line_nr = 1 AND account_id = '1100' AND debit_credit = 'Debit' AND amount = '100.00' "
                  "AND relation_id IS NULL) OR "
                  "(line_nr = 2 AND account_id = '8000' AND debit_credit = 'Credit' AND relation_id = 'R1' "
                  "AND invoice_ref = 'F1' AND doc_ref = 'F1' AND effective_date = '2024-03-05'))",
                  {id}),
            2);

  // Sent again, the booked line is refused, naming the entry and its booking, and nothing is booked.
  auto again = book(entry);
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(error_key(again), "error.booking.already_booked");
  EXPECT_EQ(dump(at(body_json(again), {"error_params"})), fmt::format(R"({{"entries":"0","bookings":"{}"}})", id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 1);

  // A payment: the bank is credited. "credit" in lower case is a payment too, so it names the same
  // staged line, already booked: refused.
  EXPECT_EQ(book(entry_json("2024-03-06", "12.50", "Debit", "Huur")).body, R"({"status":"booked","count":1})");
  EXPECT_EQ(unbooked(), R"({"count":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme' AND line_nr = 1 "
                  "AND debit_credit = 'Credit' AND amount = '12.50'"),
            1);
  EXPECT_EQ(error_key(book(entry_json("2024-03-06", "12.50", "credit", "Huur"))), "error.booking.already_booked");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 2);
}

// Two equal payments of one day (same date, amount, side and description) are two lines: both are
// staged, neither again when the statement (or a later one repeating that day) comes again, and
// booking the same texts twice books and marks each once.
TEST_F(BankMatchingTest, EqualLinesOfOneStatementAreEachStagedAndBooked) {
  add_accounts();
  constexpr std::string_view kTickets =
      ":61:2403050305D2,50NTRFNONREF\r\n:86:Parkeren\r\n"
      ":61:2403050305D2,50NTRFNONREF\r\n:86:Parkeren\r\n"
      ":61:2403050305D2,50NTRFNONREF\r\n:86:Parkeren|2\r\n";  // a description ending as a repeat's hash
  ASSERT_EQ(imported(kTickets).as_array().size(), 3u);
  EXPECT_EQ(unbooked(), R"({"count":3})");
  // The first keeps the hash an earlier import gave it; the second hashes "|2" after its texts.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND repeat_of IS NULL "
                  "AND dedup_hash = ?1",
                  {bank::staging_dedup_hash("acme", "2024-03-05", "2.50", "Debit", "Parkeren")}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND repeat_of = ?1 "
                  "AND dedup_hash = ?2",
                  {bank::staging_dedup_hash("acme", "2024-03-05", "2.50", "Debit", "Parkeren"),
                   bank::staging_dedup_hash("acme", "2024-03-05", "2.50", "Debit", "Parkeren", 2)}),
            1);
  imported(kTickets);
  imported(":61:2403050305D2,50NTRFNONREF\r\n:86:Parkeren\r\n:61:2403060306D1,00NTRFNONREF\r\n:86:Later\r\n");
  EXPECT_EQ(unbooked(), R"({"count":4})");

  const std::string ticket = entry_json("2024-03-05", "2.50", "Debit", "Parkeren");
  EXPECT_EQ(book(ticket + "," + ticket).body, R"({"status":"booked","count":2})");
  EXPECT_EQ(count("SELECT COUNT(DISTINCT booked_transaction_id) FROM bank_staging_lines WHERE company_id = 'acme' "
                  "AND description = 'Parkeren' AND status = 'booked'"),
            2);
  // Both are booked now: the same texts again are refused.
  EXPECT_EQ(error_key(book(ticket)), "error.booking.already_booked");
  EXPECT_EQ(book(entry_json("2024-03-05", "2.50", "Debit", "Parkeren|2")).body, R"({"status":"booked","count":1})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND status = 'booked' "
                  "AND description = 'Parkeren|2'"),
            1);
  EXPECT_EQ(unbooked(), R"({"count":1})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 3);
}

TEST_F(BankMatchingTest, SplitsBookOneLinePerInvoiceAndMustAddUp) {
  add_accounts();
  add_relation();
  auto booked = book(entry_json("2024-03-05", "100.00", "Credit", "Ontvangst",
                                R"(,"relation_id":"R1","splits":[{"invoice_ref":"F1","amount":"60.00"},)"
                                R"(["F2","40.00"]])"));
  EXPECT_EQ(booked.body, R"({"status":"booked","count":1})");
  auto lines = pool().fetch_all(
      "SELECT line_nr, account_id, description, amount, debit_credit, relation_id, invoice_ref, doc_ref "
      "FROM transaction_lines WHERE company_id = 'acme' ORDER BY line_nr");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  std::vector<std::string> shown;
  for (const storage::Row& row : *lines) {
    shown.push_back(
        fmt::format("{} {} {} {} {} {} {} {}", *row.lenient_int64("line_nr"), *row.lenient_text("account_id"),
                    *row.lenient_text("description"), *row.lenient_text("amount"), *row.lenient_text("debit_credit"),
                    row.lenient_text("relation_id").value_or("-"), row.lenient_text("invoice_ref").value_or("-"),
                    row.lenient_text("doc_ref").value_or("-")));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1 1100 Ontvangst 100.00 Debit - - -",
                                             "2 8000 Ontvangst (factuur F1) 60.00 Credit R1 F1 F1",
                                             "3 8000 Ontvangst (factuur F2) 40.00 Credit R1 F2 F2"}));

  auto off =
      book(entry_json("2024-03-05", "100.00", "Credit", "Ontvangst 2",
                      R"(,"splits":[{"invoice_ref":"F1","amount":"60.005"},{"invoice_ref":"F2","amount":"40.005"}])"));
  EXPECT_EQ(off.status, 400);
  EXPECT_EQ(body_json(off).find("error")->as_string(),
            "Som van splits (100.010) klopt niet met bank-regel bedrag (100.00)");
  auto cent =
      book(entry_json("2024-03-05", "100.00", "Credit", "Ontvangst 3",
                      R"(,"splits":[{"invoice_ref":"F1","amount":"60.00"},{"invoice_ref":"F2","amount":"40.01"}])"));
  EXPECT_EQ(cent.status, 400);
  EXPECT_EQ(body_json(cent).find("error")->as_string(),
            "Som van splits (100.01) klopt niet met bank-regel bedrag (100.00)");
  auto none = book(entry_json("2024-03-05", "100.00", "Credit", "Ontvangst 4", R"(,"splits":[])"));
  EXPECT_EQ(body_json(none).find("error")->as_string(), "Som van splits (0) klopt niet met bank-regel bedrag (100.00)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 1);
}

TEST_F(BankMatchingTest, AFailingEntryRefusesTheWholeRequestAndBooksNothing) {
  add_accounts();
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('acme', 2024, 4, 'April', '2024-04-01', '2024-04-30', 'Closed')"));
  struct Case {
    std::string entry;
    std::string error;
    int status = 400;
  };
  const Case cases[] = {
      {entry_json("2024-02-30", "1.00", "Credit", "a"), "Invalid date: input is out of range"},
      {entry_json("5 maart", "1.00", "Credit", "a"), "Invalid date: input contains invalid characters"},
      {entry_json("2024-03-01", "1,00", "Credit", "a"), "Invalid amount: Invalid decimal: unknown character"},
      {entry_json("2024-03-01", "5.00", "Credit", "a",
                  R"(,"splits":[{"invoice_ref":"F1","amount":"5"},)"
                  R"({"invoice_ref":"F2","amount":"x"}])"),
       "Invalid split[1].amount 'x': Invalid decimal: unknown character"},
      {entry_json("2024-03-01", "-5.00", "Credit", "a"), "Line 1 has negative amount -5.00"},
      {entry_json("2024-04-02", "5.00", "Credit", "a"), "Period 4 of year 2024 is closed", 403},
      {entry_json("2024-03-01", "79228162514264337593543950335", "Credit", "a",
                  R"(,"splits":[{"invoice_ref":"F1","amount":"79228162514264337593543950335"},)"
                  R"({"invoice_ref":"F2","amount":"1"}])"),
       "Invalid split[1].amount '1': the sum of the splits leaves the decimal range"},
  };
  for (const Case& c : cases) {
    auto refused = book(entry_json("2024-03-01", "7.00", "Credit", "eerst " + c.error) + "," + c.entry);
    EXPECT_EQ(refused.status, c.status) << c.entry;
    EXPECT_EQ(dump(at(body_json(refused), {"error"})), "\"" + c.error + "\"") << c.entry;
  }
  // Every entry is checked before the first is booked: not even the sound first entries are.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 0);
}

TEST_F(BankMatchingTest, BookingNeedsTheBookingKeyAsWell) {
  add_accounts();
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO groups (id, company_id, name) VALUES ('grp-bank', 'acme', 'Bank');"
                           "INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES ('acme', "
                           "'grp-bank', 'bank.import');"));
  const std::string user = add_user("banker", {}, {"acme"});
  ASSERT_TRUE(pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('acme', ?1, 'grp-bank')",
                             {user}));
  const auto banker = session_header(add_session(user));
  auto refused = book(entry_json("2024-03-01", "1.00", "Credit", "a"), "acme", &banker);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.permission_denied");
  ASSERT_TRUE(
      pool().execute("INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES ('acme', 'grp-bank', "
                     "'booking.create')"));
  EXPECT_EQ(book(entry_json("2024-03-01", "1.00", "Credit", "a"), "acme", &banker).body,
            R"({"status":"booked","count":1})");
}

TEST_F(BankMatchingTest, ADismissedLineIsBookedButStaysDismissed) {
  add_accounts();
  imported(":61:2403050305C9,00NTRFNONREF\r\n:86:Los\r\n");
  const std::int64_t id = count("SELECT id FROM bank_staging_lines WHERE company_id = 'acme'");
  ASSERT_EQ(call_json("POST", "/api/v1/bank/staging/dismiss?company_id=acme", {clerk_},
                      fmt::format(R"({{"company_id":"acme","ids":[{}]}})", id))
                .body,
            R"({"status":"dismissed","count":1,"failed":[]})");
  EXPECT_EQ(book(entry_json("2024-03-05", "9.00", "Credit", "Los")).body, R"({"status":"booked","count":1})");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM bank_staging_lines WHERE status = 'dismissed' AND booked_transaction_id IS NULL"), 1);
}

TEST_F(BankMatchingTest, ApprovalRulesRunOnEveryBooking) {
  add_accounts();
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) VALUES "
      R"(('big', 'acme', 'Groot', '{"type":"amount_over","amount":"1000","side":"debit"}', 'g', 'hard'))"));
  EXPECT_EQ(book(entry_json("2024-03-05", "5000.00", "Credit", "Groot") + "," +
                 entry_json("2024-03-05", "5.00", "Credit", "Klein"))
                .body,
            R"({"status":"booked","count":2})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE company_id = 'acme' AND status = 'pending'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme' AND is_posted = 0 "
                  "AND description = 'Groot'"),
            1);
}

TEST_F(BankMatchingTest, EmptyAndDefaultBookingRequests) {
  EXPECT_EQ(call_json("POST", "/api/v1/bank/book", {root_},
                      R"({"journal_id":"BNK","bank_account_id":"1100","fiscal_year":2024,"entries":[]})")
                .body,
            R"({"status":"booked","count":0})");
  add_accounts("default");
  EXPECT_EQ(call_json("POST", "/api/v1/bank/book", {root_},
                      R"([null,"BNK","1100",2024,[["2024-12-31","3","Credit","x","8000",null,null,null]]])")
                .body,
            R"({"status":"booked","count":1})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default' AND period_number = 12 "
                  "AND fiscal_year = 2024"),
            1);
  // A day outside the request's fiscal year is refused, not booked into the other year.
  auto outside = call_json("POST", "/api/v1/bank/book", {root_},
                           R"([null,"BNK","1100",2024,[["2023-12-31","3","Credit","x","8000",null,null,null]]])");
  EXPECT_EQ(outside.status, 400) << outside.body;
  EXPECT_EQ(error_key(outside), "error.booking.date_outside_fiscal_year") << outside.body;
  EXPECT_EQ(call_json("POST", "/api/v1/bank/book", {root_},
                      R"({"journal_id":"BNK","bank_account_id":"1100","fiscal_year":2024.5,"entries":[]})")
                .status,
            422);
}

TEST_F(BankMatchingTest, TwoRequestsBookingOneStagedLineStoreOneBooking) {
  add_accounts();
  imported(":61:2403050305C9,00NTRFNONREF\r\n:86:Tegelijk\r\n");
  const std::string entry = entry_json("2024-03-05", "9.00", "Credit", "Tegelijk");
  std::vector<http::Response> answers(4);
  std::vector<std::thread> threads;
  for (http::Response& answer : answers) threads.emplace_back([&] { answer = book(entry); });
  for (std::thread& t : threads) t.join();
  // One books it; each other finds it booked, before its own booking starts (refused) or while
  // it waited for the write lock (skipped).
  int booked = 0;
  for (const http::Response& answer : answers) {
    if (answer.body == R"({"status":"booked","count":1})") {
      ++booked;
    } else if (answer.status != 409) {
      EXPECT_EQ(answer.body, R"({"status":"booked","count":0})");
    } else {
      EXPECT_EQ(error_key(answer), "error.booking.already_booked");
    }
  }
  EXPECT_EQ(booked, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 1);
}

TEST_F(BankMatchingTest, OpenItemsListPerAccountRelationAndInvoice) {
  add_accounts();
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Jansen'), "
      "('acme', 'R2', 'Pietersen');"
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'OPN', 'Opening', "
      "'Opening');"));
  book_line("1300", "R1", "A", "100.00", "Debit", "2024-01-10");
  book_line("1300", "R1", "A", "40.00", "Credit", "2024-02-10");  // A: 60.00 open
  book_line("1300", "R1", "B", "50.00", "Debit", "2024-01-05");
  book_line("1300", "R1", "B", "75.00", "Credit", "2024-01-20");  // B: overpaid, -25.00
  book_line("1300", "R1", "C", "10.00", "Debit", "2024-03-01");
  book_line("1300", "R1", "C", "10.00", "Credit", "2024-03-02");  // C: settled
  book_line("1310", "R1", "A", "12.345", "Debit", "2024-02-10");  // same invoice on another debtor account
  book_line("1300", "R2", "A", "99.99", "Debit", "2024-02-10");   // same invoice of another relation
  book_line("1300", std::nullopt, "Z", "100.01", "Debit", "2024-02-11");
  book_line("1300", "R2", "", "5.00", "Debit");                            // no invoice reference
  book_line("1300", "R2", "P0", "5.00", "Debit", "2024-01-01", 0);         // period 0
  book_line("1300", "R2", "OP", "5.00", "Debit", "2024-01-01", 1, "OPN");  // opening journal
  book_line("1399", "R2", "NA", "5.00", "Debit");                          // an account the ledger lacks
  book_line("1600", "R2", "K1", "300.00", "Credit", "2024-02-01");
  book_line("1300", "R1", "X", "1.00", "Debit", "2024-02-01", 2, "VRK", "beta");  // another company

  auto listed = call("GET", "/api/v1/bank/open-items?company_id=acme", {clerk_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(
      listed.body,
      R"({"kind":"debtor","count":5,"items":[)"
      R"({"account_id":"1300","relation_id":null,"relation_name":null,"invoice_ref":"Z","first_date":"2024-02-11",)"
      R"("last_date":"2024-02-11","total_debit":"100.01","total_credit":"0.00","open_amount":"100.01"},)"
      R"({"account_id":"1300","relation_id":"R1","relation_name":"Jansen","invoice_ref":"A",)"
      R"("first_date":"2024-01-10","last_date":"2024-02-10","total_debit":"100.00","total_credit":"40.00",)"
      R"("open_amount":"60.00"},)"
      R"({"account_id":"1300","relation_id":"R2","relation_name":"Pietersen","invoice_ref":"A",)"
      R"("first_date":"2024-02-10","last_date":"2024-02-10","total_debit":"99.99","total_credit":"0.00",)"
      R"("open_amount":"99.99"},)"
      R"({"account_id":"1310","relation_id":"R1","relation_name":"Jansen","invoice_ref":"A",)"
      R"("first_date":"2024-02-10","last_date":"2024-02-10","total_debit":"12.34","total_credit":"0.00",)"
      R"("open_amount":"12.34"},)"
      R"({"account_id":"1300","relation_id":"R1","relation_name":"Jansen","invoice_ref":"B",)"
      R"("first_date":"2024-01-05","last_date":"2024-01-20","total_debit":"50.00","total_credit":"75.00",)"
      R"("open_amount":"-25.00"}],"page":1,"per_page":100})");
  // A page of the same list: the count is that of every page.
  struct PageCase {
    std::string_view query;
    std::string_view invoices;  // the items' references, in list order
  };
  const PageCase pages[] = {
      {"per_page=2", "Z A"}, {"per_page=2&page=3", "B"}, {"per_page=2&page=4", ""}, {"per_page=1000", "Z A A A B"}};
  for (const PageCase& c : pages) {
    auto answer = body_json(call("GET", fmt::format("/api/v1/bank/open-items?company_id=acme&{}", c.query), {clerk_}));
    std::vector<std::string> refs;
    for (const json::Value& item : answer.find("items")->as_array())
      refs.push_back(item.find("invoice_ref")->as_string());
    EXPECT_EQ(fmt::format("{}", fmt::join(refs, " ")), c.invoices) << c.query;
    EXPECT_EQ(dump(at(answer, {"count"})), "5") << c.query;
  }
  for (std::string_view bad : {"per_page=0", "per_page=1001", "per_page=-1"}) {
    auto refused = call("GET", fmt::format("/api/v1/bank/open-items?company_id=acme&{}", bad), {clerk_});
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(error_key(refused), "error.page_size") << bad;
  }
  EXPECT_EQ(call("GET", "/api/v1/bank/open-items/summary?company_id=acme&page=0", {clerk_}).status, 400);
  // The filters, by the references they keep.
  struct Case {
    std::string_view query;
    std::string_view invoices;  // the items' references, sorted
  };
  const Case cases[] = {
      {"amount=-100", "A Z"},         // 99.99 and 100.01 within a cent, signs ignored
      {"min_open=0", "A A A B C Z"},  // the settled invoice with 0.00
      {"min_open=-60", "A A Z"},      // taken as 60
      {"relation_id=R2", "A"},       {"kind=creditor", "K1"}, {"kind=debtor", "A A A B Z"},
  };
  for (const Case& c : cases) {
    auto answer = body_json(call("GET", fmt::format("/api/v1/bank/open-items?company_id=acme&{}", c.query), {clerk_}));
    std::vector<std::string> refs;
    for (const json::Value& item : answer.find("items")->as_array())
      refs.push_back(item.find("invoice_ref")->as_string());
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(fmt::format("{}", fmt::join(refs, " ")), c.invoices) << c.query;
  }
  auto creditor = call("GET", "/api/v1/bank/open-items?company_id=acme&kind=creditor", {clerk_});
  EXPECT_EQ(dump(at(body_json(creditor), {"items", "0", "open_amount"})), "\"300.00\"");
  EXPECT_EQ(dump(at(body_json(creditor), {"kind"})), "\"creditor\"");
  // A kind or an amount the filter cannot use is refused, not read as no filter or the debtor side.
  for (std::string_view bad : {"kind=Creditor", "amount=abc", "min_open=abc"}) {
    auto refused = call("GET", fmt::format("/api/v1/bank/open-items?company_id=acme&{}", bad), {clerk_});
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(error_key(refused), "error.query_value") << bad;
  }

  auto summary = call("GET", "/api/v1/bank/open-items/summary?company_id=acme", {clerk_});
  EXPECT_EQ(summary.body,
            R"({"items":[{"relation_id":"R2","relation_name":"Pietersen","count":1,"total_open":"99.99"},)"
            R"({"relation_id":"R1","relation_name":"Jansen","count":3,"total_open":"47.34"}],)"
            R"("count":2,"page":1,"per_page":100})");
  EXPECT_EQ(call("GET", "/api/v1/bank/open-items/summary?company_id=acme&per_page=1&page=2", {clerk_}).body,
            R"({"items":[{"relation_id":"R1","relation_name":"Jansen","count":3,"total_open":"47.34"}],)"
            R"("count":2,"page":2,"per_page":1})");
  EXPECT_EQ(call("GET", "/api/v1/bank/open-items?company_id=beta&kind=creditor", {root_}).body,
            R"({"kind":"creditor","count":0,"items":[],"page":1,"per_page":100})");
  EXPECT_EQ(call("GET", "/api/v1/bank/open-items/summary?company_id=beta", {root_}).body,
            R"({"items":[],"count":0,"page":1,"per_page":100})");
  EXPECT_EQ(call("GET", "/api/v1/bank/open-items?company_id=acme&kind=a&kind=b", {clerk_}).status, 400);
}

}  // namespace
}  // namespace mendavor::api::testing
