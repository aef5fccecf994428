// Every create and update that stores a reference to a record looks it up in the same company
// before it writes: a reference to nothing is refused with 404 NotFound (entity and id) and
// nothing is written; the same request naming records that exist is stored.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"
#include "integrations/context.h"
#include "integrations/registry.h"

namespace mendavor::api::testing {
namespace {

using namespace std::string_literals;

// The id every missing reference names. Company `beta` has a record of that id of each kind, so a
// record of another company is shown not to count.
constexpr std::string_view kMissing = "X404";
// Bookings are keyed by number, as the transaction inserted with id 1 shows, so this missing id is
// written in digits. The 404 answer still quotes it as text: "id":"404".
constexpr std::string_view kMissingBooking = "404";

// The placeholders of a request body or target, each with the id that names an existing record of
// company `acme`.
struct Reference {
  // Written with its braces and matched as plain text. It cannot be mistaken for JSON, where an
  // object's brace is followed by a quote, a brace or a bracket.
  std::string_view placeholder;
  std::string_view existing;
  // Put in place of the placeholder only when the case names this one as missing; in the same text
  // the other placeholders still get their existing ids.
  std::string_view missing;
};
// A placeholder used in a target or body needs a row here, otherwise it is sent with its braces
// still on. The exception is {user}, whose id is known only at run time and which filled()
// replaces itself. No id contains a placeholder, so the order of the rows does not matter.
constexpr Reference kReferences[] = {
    {"{account}", "8000", kMissing}, {"{journal}", "MEMO", kMissing},     {"{relation}", "R1", kMissing},
    {"{vat}", "V21", kMissing},      {"{group}", "g1", kMissing},         {"{company}", "acme", kMissing},
    {"{currency}", "USD", kMissing}, {"{booking}", "1", kMissingBooking},
};

// One request, sent twice: first with one reference broken, then with every reference valid. The
// cases run in order on one database, so the rows a case stores are still there for the next. A
// new case must therefore store something the earlier ones did not, as the two OCR cases do by
// naming different suppliers.
struct MissingCase {
  std::string_view name;
  std::string_view method;
  // May carry a query string and placeholders of its own: the document case has its only reference
  // here, in transaction_id.
  std::string_view target;
  std::string_view body;     // JSON; empty for the document upload
  // Must equal a placeholder of kReferences, braces included. With any other text no id would be
  // replaced by a missing one, and the request expected to be refused would be a valid one.
  std::string_view missing;  // the placeholder that names nothing
  // Compared letter for letter with the `entity` in the answer's error_params, so an account is
  // "LedgerAccount" and a booking "Transaction".
  std::string_view entity;   // of the 404
  // The same count must also change once the valid request is stored. An update adds no row, so
  // its query needs a condition that only the updated row comes to meet, such as a column that was
  // NULL before.
  std::string_view rows;     // a count the refused request leaves as it was
};

// Bodies that name several references, one row for each.
constexpr std::string_view kTemplate =
    R"({"company_id":"acme","name":"Huur","journal_id":"{journal}","relation_id":"{relation}","lines":)"
    R"([{"account_id":"{account}","description":"Huur","amount":"100.00","debit_credit":"Debit"},)"
    R"({"account_id":"{account}","description":"Bank","amount":"100.00","debit_credit":"Credit"}]})";
// Shared by three cases, each breaking one of the three references. The other two name existing
// records, so the entity in the 404 shows which lookup refused the request.
constexpr std::string_view kMatchRule =
    R"({"company_id":"acme","name":"Huur","description_pattern":"huur","target_account_id":"{account}",)"
    R"("target_relation_id":"{relation}","target_vat_code":"{vat}"})";
// The journal is named inside the trigger object and the group at the top level, so the two cases
// that share this body cover a nested reference as well as a plain one.
constexpr std::string_view kApprovalRule =
    R"({"company_id":"acme","name":"Memo","trigger":{"type":"journal","journal_id":"{journal}"},)"
    R"("approver_group_id":"{group}"})";

// clang-format off
constexpr MissingCase kCases[] = {
    {"VAT code create", "POST", "/api/v1/vat/codes",
     R"({"company_id":"acme","id":"V9","description":"Laag","rate":"9","to_pay_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM vat_codes WHERE company_id = 'acme'"},
    {"VAT code update", "PUT", "/api/v1/vat/codes/update",
     R"({"company_id":"acme","id":"V21","description":"Hoog","rate":"21","to_claim_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM vat_codes WHERE to_claim_account_id IS NOT NULL"},
    {"budget cell", "POST", "/api/v1/budgets",
     R"({"company_id":"acme","fiscal_year":2025,"account_id":"{account}","month":1,"amount":"100.00"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM budgets"},
    {"budget batch", "POST", "/api/v1/budgets/bulk",
     R"({"company_id":"acme","fiscal_year":2025,"items":[{"account_id":"8000","month":2,"amount":"5"},)"
     R"({"account_id":"{account}","month":3,"amount":"7"}]})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM budgets"},
    {"template journal", "POST", "/api/v1/templates", kTemplate,
     "{journal}", "Journal", "SELECT COUNT(*) FROM booking_templates"},
    {"template line account", "POST", "/api/v1/templates", kTemplate,
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM booking_templates"},
    {"template relation", "POST", "/api/v1/templates", kTemplate,
     "{relation}", "Relation", "SELECT COUNT(*) FROM booking_templates"},
    {"match rule account", "POST", "/api/v1/bank/match-rules", kMatchRule,
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM bank_match_rules"},
    {"match rule relation", "POST", "/api/v1/bank/match-rules", kMatchRule,
     "{relation}", "Relation", "SELECT COUNT(*) FROM bank_match_rules"},
    {"match rule VAT code", "POST", "/api/v1/bank/match-rules", kMatchRule,
     "{vat}", "VatCode", "SELECT COUNT(*) FROM bank_match_rules"},
    {"match rule update", "PUT", "/api/v1/bank/match-rules/brule_1?company_id=acme",
     R"({"name":"Nieuw","description_pattern":"huur","target_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM bank_match_rules WHERE name = 'Nieuw'"},
    {"fixed asset create", "POST", "/api/v1/annual-report/fixed-assets",
     R"({"company_id":"acme","description":"Bus","purchase_date":"2024-01-01","purchase_price":"30000",)"
     R"("expense_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM fixed_assets"},
    {"fixed asset update", "PUT", "/api/v1/annual-report/fixed-assets/update",
     R"({"company_id":"acme","id":"fa1","asset_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM fixed_assets WHERE asset_account_id IS NOT NULL"},
    {"stakeholder create", "POST", "/api/v1/annual-report/stakeholders",
     R"({"company_id":"acme","name":"Jan","capital_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM stakeholders"},
    {"stakeholder update", "PUT", "/api/v1/annual-report/stakeholders/update",
     R"({"company_id":"acme","id":"sh1","current_account_id":"{account}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM stakeholders WHERE current_account_id IS NOT NULL"},
    {"approval rule group", "POST", "/api/v1/approvals/rules/create", kApprovalRule,
     "{group}", "Group", "SELECT COUNT(*) FROM approval_rules"},
    {"approval rule journal", "POST", "/api/v1/approvals/rules/create", kApprovalRule,
     "{journal}", "Journal", "SELECT COUNT(*) FROM approval_rules"},
    {"approval rule update", "POST", "/api/v1/approvals/rules/update",
     R"({"company_id":"acme","id":"aprule_1","approver_group_id":"{group}"})",
     "{group}", "Group", "SELECT COUNT(*) FROM approval_rules WHERE id = 'aprule_1' AND approver_group_id = 'g1'"},
    {"user create", "POST", "/api/v1/auth/users",
     R"({"username":"piet","password":"geheim-piet-1","display_name":"Piet","companies":["acme","{company}"],)"
     R"("groups":["g1"]})",
     "{company}", "Company", "SELECT COUNT(*) FROM users"},
    {"user companies", "PUT", "/api/v1/auth/users/companies",
     R"({"user_id":"{user}","companies":["{company}"]})",
     "{company}", "Company", "SELECT COUNT(*) FROM user_companies"},
    {"integration create", "POST", "/api/v1/integrations?company_id=acme",
     R"({"provider":"mollie","name":"Mollie","credentials":{"api_key":"test_x"},"sync_journal_id":"{journal}"})",
     "{journal}", "Journal", "SELECT COUNT(*) FROM integrations"},
    {"integration update", "POST", "/api/v1/integrations/update?company_id=acme&id=int1",
     R"({"sync_journal_id":"{journal}"})",
     "{journal}", "Journal", "SELECT COUNT(*) FROM integrations WHERE sync_journal_id IS NOT NULL"},
    {"OCR learning account", "POST", "/api/v1/ocr/learn",
     R"({"company_id":"acme","supplier":"Garage Jansen","account_id":"{account}","relation_id":"{relation}"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM ocr_supplier_rules"},
    {"OCR learning relation", "POST", "/api/v1/ocr/learn",
     R"({"company_id":"acme","supplier":"Bakkerij Smit","account_id":"{account}","relation_id":"{relation}"})",
     "{relation}", "Relation", "SELECT COUNT(*) FROM ocr_supplier_rules"},
    {"VAT box mapping", "POST", "/api/v1/vat/ob-mapping",
     R"({"company_id":"acme","rubriek":"1a","account_ids":["8000","{account}"],"description":"Hoog"})",
     "{account}", "LedgerAccount", "SELECT COUNT(*) FROM ob_rubriek_mapping"},
    {"rate from", "POST", "/api/v1/currency/rates",
     R"({"from_currency":"{currency}","to_currency":"EUR","rate":"1.08","date":"2025-01-02"})",
     "{currency}", "Currency", "SELECT COUNT(*) FROM exchange_rates"},
    {"rate to", "POST", "/api/v1/currency/rates",
     R"({"from_currency":"GBP","to_currency":"{currency}","rate":"1.27","date":"2025-01-02"})",
     "{currency}", "Currency", "SELECT COUNT(*) FROM exchange_rates"},
    {"document", "POST", "/api/v1/documents?company_id=acme&transaction_id={booking}", "",
     "{booking}", "Transaction", "SELECT COUNT(*) FROM documents"},
    {"API key", "POST", "/api/v1/auth/api-keys", R"({"name":"Koppeling","company_id":"{company}"})",
     "{company}", "Company", "SELECT COUNT(*) FROM api_keys"},
    {"client invitation", "POST", "/api/v1/auth/invite-client",
     R"({"company_id":"{company}","email":"klant@example.org","display_name":"Klant"})",
     "{company}", "Company", "SELECT COUNT(*) FROM user_invites"},
    {"recap seen", "POST", "/api/v1/recap/seen?company_id={company}", "{}",
     "{company}", "Company", "SELECT COUNT(*) FROM user_recap_state"},
};
// clang-format on

class MissingReferencesTest : public FiscalApiTest {
 protected:
  // The base class comes first, because the steps below use the pool and the state it prepares.
  // The rows then follow one pattern: `acme` gets the ids that must be found, and `beta` gets
  // X404, which a lookup that ignores the company would wrongly accept.
  void SetUp() override {
    FiscalApiTest::SetUp();
    secrets::MasterKey key{};
    key.fill(0x24);
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
        state_.pool, key, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
    // Called after state_.integrations is set, so that the routes are built with the integrations
    // context in place.
    build_router();
    add_accounts({{"8000", "ProfitLoss"}}, "acme");
    add_accounts({{kMissing, "ProfitLoss"}}, "beta");
    // The id is made at run time, so it is kept for filled() to put in place of {user}.
    user_ = add_user("kees");
    // The ids brule_1, fa1, sh1, aprule_1 and int1 are named by the update cases and must stay in
    // step with them. Their optional references are left out so that the counts start at zero. The
    // approval rule starts with group g0, so storing g1 moves its count from 0 to 1. If this batch
    // fails, gtest does not run the test body.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
        "('acme', 'MEMO', 'Memoriaal', 'Memorial'), ('beta', 'X404', 'Elders', 'Memorial');"
        "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Verhuur BV'), ('beta', 'X404', 'Elders');"
        "INSERT INTO vat_codes (company_id, id, description, rate) VALUES "
        "('acme', 'V21', 'Hoog', '21'), ('beta', 'X404', 'Elders', '0');"
        "INSERT INTO groups (company_id, id, name) VALUES ('acme', 'g1', 'Goedkeurders'), ('beta', 'X404', 'Elders');"
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('acme', 1, 'MEMO', 'Huur', 1, 2025, '2025-01-02');"
        "INSERT INTO bank_match_rules (id, company_id, name, description_pattern, target_account_id) "
        "VALUES ('brule_1', 'acme', 'Huur', 'huur', '8000');"
        "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) "
        "VALUES ('fa1', 'acme', 'Pand', '2020-01-01', '100000');"
        "INSERT INTO stakeholders (id, company_id, name) VALUES ('sh1', 'acme', 'Anna');"
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id) "
        "VALUES ('aprule_1', 'acme', 'Alles', '{\"type\":\"journal\",\"journal_id\":\"MEMO\"}', 'g0');"
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
        "VALUES ('int1', 'acme', 'mollie', 'Mollie oud', x'00', '2025-01-01', '2025-01-01');"));
  }

  // The text with every placeholder replaced: `missing` by an id that names nothing, the others by
  // ids of records that exist.
  std::string filled(std::string_view text, std::string_view missing) const {
    std::string out(text);
    // With `missing` = "{vat}", kMatchRule gets account 8000, relation R1 and VAT code X404. With
    // an empty `missing` no placeholder matches, so every reference names an existing record.
    for (const Reference& ref : kReferences) {
      replace_all(out, ref.placeholder, ref.placeholder == missing ? ref.missing : ref.existing);
    }
    // Not part of the choice above: the user exists in both requests, so only the company can be
    // what is refused.
    replace_all(out, "{user}", user_);
    return out;
  }

  // Sends the case with the placeholder `missing` broken, or with all references valid when
  // `missing` is empty. An empty body in the table selects the multipart upload instead of JSON.
  http::Response send(const MissingCase& c, std::string_view missing) {
    const std::string target = filled(c.target, missing);
    if (c.body.empty()) {
      // The file content has a zero byte, so the literal needs its `s` suffix: built from a plain
      // char pointer, the string would end at that byte and lose the closing boundary. The bytes
      // FF D8 FF are how a JPEG starts, in agreement with the declared content type.
      const std::string upload =
          "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bon.jpg\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n\xFF\xD8\xFF\x00\r\n--B--\r\n"s;
      return call(c.method, target, {admin_, {"content-type", "multipart/form-data; boundary=B"}}, upload);
    }
    return call_json(c.method, target, {admin_}, filled(c.body, missing));
  }

  // The `error_params` of a JSON error answer, else the whole body.
  static std::string error_params(const http::Response& response) {
    const json::Value body = body_json(response);
    // Points into `body`, which therefore has to be a local that lives until the text is made.
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    // Falling back to the whole body makes a failed comparison print what the route really
    // answered.
    return params ? json::to_string(*params) : response.body;
  }

  // Replaces every occurrence in place. The search goes on after the inserted text, so a `to` that
  // contains `from` is not replaced again: after "{account}" at 0 becomes "8000", it resumes at 4.
  // `from` must not be empty, because an empty text is found at every position and the loop would
  // not end.
  static void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }

  std::string user_;
};

TEST_F(MissingReferencesTest, AReferenceToNothingIsRefusedAndNothingIsWritten) {
  for (const MissingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, because earlier cases have left rows: the budget cell stores one,
    // so the budget batch starts from 1 and not from 0.
    const std::int64_t before = count(c.rows);
    auto refused = send(c, c.missing);
    EXPECT_EQ(refused.status, 404) << refused.body;
    EXPECT_EQ(error_key(refused), "error.not_found");
    const std::string id(c.missing == "{booking}" ? kMissingBooking : kMissing);
    // Compared as text, so the order of the keys and the absence of spaces count too. The doubled
    // braces are fmt's escape for single ones; a missing journal gives
    // {"entity":"Journal","id":"X404"}.
    EXPECT_EQ(error_params(refused), fmt::format(R"({{"entity":"{}","id":"{}"}})", c.entity, id));
    // For the budget batch this also shows that the items stand or fall together: its first item
    // names the existing account 8000, yet it is not stored when the second is refused.
    EXPECT_EQ(count(c.rows), before);

    // The same request naming records of the company is stored.
    auto stored = send(c, "");
    // This proves that the 404 came from the broken reference and not from some other part of the
    // request. In bodies that already list a valid id, the placeholder now repeats it, as in
    // companies ["acme","acme"], and that must be accepted.
    EXPECT_EQ(stored.status, 200) << stored.body;
    // Only a difference is asked for, since the number of rows depends on the case: the budget
    // batch writes two, for months 2 and 3.
    EXPECT_NE(count(c.rows), before);
  }
}

// A box code is checked against a set of known codes and is not a record of the company, so an
// unknown one is answered with 400 and its own error key, not with 404.
TEST_F(MissingReferencesTest, AVatBoxMappingNamesAReturnBox) {
  auto save = [&](std::string_view body) {
    return call_json("POST", "/api/v1/vat/ob-mapping", {admin_}, std::string(body));
  };
  auto unknown = save(R"({"company_id":"acme","rubriek":"9z","account_ids":["8000"]})");
  EXPECT_EQ(unknown.status, 400);
  // The whole body is pinned: `error` joins the key and its parameter with a bar, and the same two
  // are given apart in error_key and error_params.
  EXPECT_EQ(unknown.body, R"({"error":"error.vat.unknown_box|rubriek=9z","error_key":"error.vat.unknown_box",)"
                          R"("error_params":{"rubriek":"9z"}})");
  // Codes are case-sensitive: "1a" is accepted in kCases, "1A" is refused here.
  EXPECT_EQ(save(R"({"company_id":"acme","rubriek":"1A","account_ids":["8000"]})").status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ob_rubriek_mapping"), 0);

  // A box stored before the codes were checked can still be emptied.
  ASSERT_TRUE(
      pool().execute("INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id, description) VALUES ('acme', "
                     "'9z', '8000', '')"));
  // The same unknown code that was refused with an account is accepted with an empty list, which
  // removes the box's rows. Without this exception the old row could not be cleared through the
  // route.
  EXPECT_EQ(save(R"({"company_id":"acme","rubriek":"9z","account_ids":[]})").status, 200);
  EXPECT_EQ(save(R"({"company_id":"acme","rubriek":"5b","account_ids":["8000"],"description":"Voorbelasting"})").status,
            200);
  // The 200 alone would not show that the row is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ob_rubriek_mapping WHERE rubriek = '9z'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ob_rubriek_mapping WHERE rubriek = '5b'"), 1);
}

// Covers the three ways to give no reference: leaving the field out, an empty text that is stored
// as NULL, and an empty text that is still looked up and refused.
TEST_F(MissingReferencesTest, AnAbsentOptionalReferenceIsNotLookedUp) {
  // Optional references left out name nothing; a match rule's empty relation and VAT code are
  // stored as none.
  EXPECT_EQ(call_json("POST", "/api/v1/vat/codes", {admin_},
                      R"({"company_id":"acme","id":"V0","description":"Nul","rate":"0"})")
                .status,
            200);
  EXPECT_EQ(call_json("POST", "/api/v1/bank/match-rules", {admin_},
                      R"({"company_id":"acme","name":"Rente","description_pattern":"rente","target_account_id":"8000",)"
                      R"("target_relation_id":"","target_vat_code":""})")
                .status,
            200);
  // Tests for NULL and not for an empty text, so a rule that stored "" as its relation or VAT code
  // would fail here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_match_rules WHERE name = 'Rente' AND target_relation_id IS NULL "
                  "AND target_vat_code IS NULL"),
            1);
  // An empty text given where an account may be named is no account.
  auto empty = call_json("POST", "/api/v1/annual-report/stakeholders", {admin_},
                         R"({"company_id":"acme","name":"Piet","capital_account_id":""})");
  // Unlike the match rule's relation and VAT code, an empty account id is not turned into none. It
  // goes through the lookup, finds nothing and gets the usual 404.
  EXPECT_EQ(empty.status, 404);
  // The answer repeats the id as it was sent, so here it is an empty text and not a missing field.
  EXPECT_EQ(error_params(empty), R"({"entity":"LedgerAccount","id":""})");
}

}  // namespace
}  // namespace mendavor::api::testing
