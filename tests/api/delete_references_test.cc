// Deletes of master data that other rows still name: each is refused with 409 naming what uses
// it, and the row stays; or the rows that mean nothing without it go in the same transaction.
// Every case reads the books back after the answer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <ostream>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// The rows every case starts from, in company acme (and one in beta): accounts 4000 and 1500, the
// journal VK, the VAT code H21 with a dated rate, and a box of the VAT return that lists 1500.
constexpr std::string_view kBooks =
    "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
    "('acme', '4000', 'Huur', 'ProfitLoss'), ('acme', '1500', 'Btw', 'Balance'), "
    "('beta', '4000', 'Huur', 'ProfitLoss');"
    "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'VK', 'Verkoop', "
    "'Sales');"
    "INSERT INTO vat_codes (company_id, id, description, rate) VALUES ('acme', 'H21', 'Hoog', '21');"
    "INSERT INTO vat_rate_periods (company_id, vat_code_id, rate, valid_from) VALUES ('acme', 'H21', '21', "
    "'2019-01-01');"
    "INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id) VALUES ('acme', '1a', '1500');";

// A booking of acme in journal VK on account 4000.
constexpr std::string_view kBooking =
    "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
    "VALUES ('acme', 1, 'VK', 'Huur', 1, 2025, '2025-01-15');"
    "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
    "amount, debit_credit) VALUES ('acme', 1, 1, '4000', '2025-01-15', 'Huur', '10.00', 'Debit');";

// A template of acme: journal VK, one line on account 4000.
constexpr std::string_view kTemplate =
    "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'acme', 'Maandhuur', "
    "'VK', '[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"1\",\"debit_credit\":\"Debit\"}]');";

// One row that names both account 4000 and VAT code H21, so the same insert serves the account
// cases and the VAT code cases. The refusal texts list it by its name, Verhuurder, and not by its
// id m1.
constexpr std::string_view kMatchRule =
    "INSERT INTO bank_match_rules (id, company_id, name, target_account_id, target_vat_code) "
    "VALUES ('m1', 'acme', 'Verhuurder', '4000', 'H21');";

// Names the journal VK through sync_journal_id, which is what makes the journal delete refuse. The
// integration delete starts from the same row and then expects VK's booking to remain. The refusal
// text shows the name 'Mollie', not the provider 'mollie'.
constexpr std::string_view kIntegration =
    "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, created_at, "
    "updated_at) VALUES ('i1', 'acme', 'mollie', 'Mollie', x'00', 'VK', 'x', 'x');";

// One check of the database after the answer. The sql is a view, so it must point at a string
// literal or a constant: the cases outlive the function that builds them.
struct ReadBack {
  std::string_view sql;  // a count
  std::int64_t expected;
};

// One row of the table below. The cases are filled by position and several neighbouring fields
// share a type, so two swapped strings would still compile; keep the order when adding a field or
// a case.
struct DeleteCase {
  std::string_view name;
  // An owning string, because some cases join fragments with + and a view of that temporary would
  // dangle. The fragments run as one batch, so each has to end with a semicolon before the next is
  // appended.
  std::string setup;         // SQL run after kBooks
  std::string_view method;   // of the delete
  std::string_view target;   // of the delete
  // 409 when other master data names the row, 400 when bookings do, 404 when the row isn't found
  // in the company asked for, 200 when the delete goes through.
  int status;                // of the answer
  std::string_view key;      // its error_key; empty on success
  // Several kinds are joined with commas and no spaces, in the order the text lists them, as in
  // "vat_codes,booking_templates,budgets". Empty is a check too: the answer must then carry no
  // used_by.
  std::string_view used_by;  // its error_params' used_by; empty when it has none
  // Being a prefix, it may stop before the closing sentence "Change or remove them first.", as
  // most refusals here do. An empty one matches whatever text comes back, so the 404 case says
  // nothing about its wording.
  std::string_view text;     // the start of its error text; empty on success
  std::vector<ReadBack> read_back;
};

// The company filter matters: beta has an account 4000 as well, so without it the count would be 2
// before a delete and 1 after it, never 0.
constexpr std::string_view kAccount4000 =
    "SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'acme' AND id = '4000'";
constexpr std::string_view kJournalVk = "SELECT COUNT(*) FROM journals WHERE company_id = 'acme' AND id = 'VK'";
constexpr std::string_view kVatCodeH21 = "SELECT COUNT(*) FROM vat_codes WHERE company_id = 'acme' AND id = 'H21'";
// Counts without a company filter. That works because kBooks adds the single rate period for H21,
// under acme, and no case adds another; a case that does has to change this query.
constexpr std::string_view kRatesH21 = "SELECT COUNT(*) FROM vat_rate_periods WHERE vat_code_id = 'H21'";

// Builds the table when the parameterised tests are set up, before a fixture exists, so it can
// only describe rows and must not touch the database. A new case needs a name that stays unique
// once its punctuation is dropped.
std::vector<DeleteCase> delete_cases() {
  // Two cases need counting. Budgets: three cells name 4000, two in 2024 and one in 2025, and the
  // text gives the two years; the 1500 cell doesn't count. VAT codes: of H21, A, B, C and D the
  // last four name 4000, and the text gives three and then "...". Where a case sets up both a
  // booking and another user of the row, the expected 400 pins that bookings are checked first.
  return {
      // ---- a ledger account
      {"a VAT code books its VAT on the account",
       "UPDATE vat_codes SET to_claim_account_id = '4000' WHERE id = 'H21';",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "vat_codes",
       "Account '4000' is still used by VAT codes: H21. Change or remove them first.",
       {{kAccount4000, 1}, {"SELECT COUNT(*) FROM vat_codes WHERE to_claim_account_id = '4000'", 1}}},
      {"a bank match rule books on the account",
       std::string(kMatchRule),
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "bank_match_rules",
       "Account '4000' is still used by bank match rules: Verhuurder.",
       {{kAccount4000, 1}}},
      {"a booking template line books on the account",
       std::string(kTemplate),
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "booking_templates",
       "Account '4000' is still used by booking templates: Maandhuur.",
       {{kAccount4000, 1}, {"SELECT COUNT(*) FROM booking_templates", 1}}},
      {"budgets of two years, with more cells than are named",
       "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('acme', 2024, '4000', 1, "
       "'10'), ('acme', 2024, '4000', 2, '10'), ('acme', 2025, '4000', 1, '10'), ('acme', 2025, '1500', 1, '10');",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "budgets",
       "Account '4000' is still used by budgets of the years: 2024, 2025.",
       {{kAccount4000, 1}, {"SELECT COUNT(*) FROM budgets WHERE account_id = '4000'", 3}}},
      {"a fixed asset depreciates on the account",
       "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, expense_account_id) "
       "VALUES ('a1', 'acme', 'Bus', '2022-01-01', '30000', '4000');",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "fixed_assets",
       "Account '4000' is still used by fixed assets: Bus.",
       {{kAccount4000, 1}}},
      {"a stakeholder's current account",
       "INSERT INTO stakeholders (id, company_id, name, current_account_id) VALUES ('s1', 'acme', 'Piet', '4000');",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "stakeholders",
       "Account '4000' is still used by stakeholders: Piet.",
       {{kAccount4000, 1}}},
      {"four of five VAT codes are named, and the kinds found are listed in order",
       "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) VALUES ('acme', 'A', 'a', '0', "
       "'4000'), ('acme', 'B', 'b', '0', '4000'), ('acme', 'C', 'c', '0', '4000'), ('acme', 'D', 'd', '0', '4000');"
       "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('acme', 2025, '4000', 1, "
       "'1');" +
           std::string(kTemplate),
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       409,
       "error.ledger.in_use",
       "vat_codes,booking_templates,budgets",
       "Account '4000' is still used by VAT codes: A, B, C, ...; booking templates: Maandhuur; budgets of the years: "
       "2025. Change or remove them first.",
       {{kAccount4000, 1}}},
      {"booking lines refuse first, with the text they always had",
       std::string(kBooking) + "UPDATE vat_codes SET to_pay_account_id = '4000';",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       400,
       "error.validation",
       "",
       "Cannot delete account '4000': 1 transaction lines reference it",
       {{kAccount4000, 1}}},
      {"the lists of boxes, report sections and learned suppliers go with the account",
       "INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id) VALUES ('acme', '1a', '4000'), ('acme', "
       "'5b', '4000');"
       "INSERT INTO annual_report_sections (id, company_id, parent, label) VALUES (7, 'acme', 'pl_expenses', 'Huur');"
       "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (7, 'acme', '4000');"
       "INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id) VALUES ('acme', 'verhuur', '4000');",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       200,
       "",
       "",
       "",
       {{kAccount4000, 0},
        {"SELECT COUNT(*) FROM ob_rubriek_mapping WHERE company_id = 'acme' AND account_id = '4000'", 0},
        {"SELECT COUNT(*) FROM ob_rubriek_mapping WHERE company_id = 'acme' AND account_id = '1500'", 1},
        {"SELECT COUNT(*) FROM annual_report_section_accounts", 0},
        {"SELECT COUNT(*) FROM annual_report_sections", 1},
        {"SELECT COUNT(*) FROM ocr_supplier_rules", 0}}},
      {"another company's rows and a template whose lines are not JSON name nothing here",
       "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) VALUES ('beta', 'H21', 'Hoog', "
       "'21', '4000');"
       "INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id) VALUES ('beta', '1a', '4000');"
       "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t9', 'acme', 'Kapot', "
       "'VK', 'not json');",
       "DELETE",
       "/api/v1/ledger/delete?company_id=acme&id=4000",
       200,
       "",
       "",
       "",
       {{kAccount4000, 0},
        {"SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'beta' AND id = '4000'", 1},
        {"SELECT COUNT(*) FROM ob_rubriek_mapping WHERE company_id = 'beta'", 1}}},
      // ---- a journal
      {"a booking template books in the journal",
       std::string(kTemplate),
       "DELETE",
       "/api/v1/journals/delete?company_id=acme&id=VK",
       409,
       "error.journal.in_use",
       "booking_templates",
       "Journal 'VK' is still used by booking templates: Maandhuur.",
       {{kJournalVk, 1}}},
      {"an integration books its drafts in the journal",
       std::string(kIntegration),
       "DELETE",
       "/api/v1/journals/delete?company_id=acme&id=VK",
       409,
       "error.journal.in_use",
       "integrations",
       "Journal 'VK' is still used by integrations: Mollie.",
       {{kJournalVk, 1}}},
      {"bookings refuse first, as they always have",
       std::string(kBooking) + std::string(kTemplate),
       "DELETE",
       "/api/v1/journals/delete?company_id=acme&id=VK",
       400,
       "error.validation",
       "",
       "Cannot delete journal 'VK': 1 transactions exist",
       {{kJournalVk, 1}}},
      // ---- a VAT code
      {"a bank match rule books with the VAT code",
       std::string(kMatchRule),
       "DELETE",
       "/api/v1/vat/codes/delete?company_id=acme&id=H21",
       409,
       "error.vat.in_use",
       "bank_match_rules",
       "VAT code 'H21' is still used by bank match rules: Verhuurder.",
       {{kVatCodeH21, 1}, {kRatesH21, 1}}},
      {"an unused VAT code goes with its dated rates",
       "",
       "DELETE",
       "/api/v1/vat/codes/delete?company_id=acme&id=H21",
       200,
       "",
       "",
       "",
       {{kVatCodeH21, 0}, {kRatesH21, 0}}},
      // ---- a currency (shared by every company)
      {"bookings of another company are stored in the currency",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
       "currency) VALUES ('beta', 1, 'VK', 'Factuur', 1, 2025, '2025-01-15', 'USD');",
       "DELETE",
       "/api/v1/currency/currencies/delete?code=USD",
       409,
       "error.currency.in_use",
       "transactions",
       "Currency 'USD' is still used by bookings of the companies: beta.",
       {{"SELECT COUNT(*) FROM currencies WHERE code = 'USD'", 1}}},
      {"a company keeps its books in the currency",
       "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('acme', 'base_currency', 'CHF');",
       "DELETE",
       "/api/v1/currency/currencies/delete?code=CHF",
       409,
       "error.currency.in_use",
       "settings",
       "Currency 'CHF' is still used by the base currency of the companies: acme.",
       {{"SELECT COUNT(*) FROM currencies WHERE code = 'CHF'", 1}}},
      {"an unused currency goes, its exchange rates stay",
       "INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES ('GBP', 'EUR', '1.17', "
       "'2025-01-02');",
       "DELETE",
       "/api/v1/currency/currencies/delete?code=GBP",
       200,
       "",
       "",
       "",
       {{"SELECT COUNT(*) FROM currencies WHERE code = 'GBP'", 0},
        {"SELECT COUNT(*) FROM exchange_rates WHERE from_currency = 'GBP'", 1}}},
      // ---- an integration: its runs, drafts and consents go; bookings and relation mappings stay
      {"an integration goes with its runs, drafts and bank consents",
       std::string(kIntegration) +
           "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
           "VALUES ('i2', 'acme', 'stripe', 'Stripe', x'00', 'x', 'x');"
           "INSERT INTO integration_runs (id, integration_id, company_id, started_at, status) VALUES "
           "('r1', 'i1', 'acme', 'x', 'ok'), ('r2', 'i2', 'acme', 'x', 'ok');"
           "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
           "payload_json, processed_at, match_status, transaction_id) VALUES "
           "('e1', 'i1', 'acme', 'mollie', 'p1', 'payment', '{}', 'x', 'pending_review', NULL), "
           "('e2', 'i1', 'acme', 'mollie', 'p2', 'payment', '{}', 'x', 'confirmed', '1'), "
           "('e3', 'i2', 'acme', 'stripe', 'p1', 'payment', '{}', 'x', 'pending_review', NULL);"
           "INSERT INTO psd2_consents (id, company_id, integration_id, provider, bank_id, state) VALUES "
           "('c1', 'acme', 'i1', 'tink', 'b', 's');"
           "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant');"
           "INSERT INTO relation_external_mappings (id, company_id, relation_id, source, external_id, integration_id, "
           "last_synced_at) VALUES ('x1', 'acme', 'R1', 'hubspot', 'h1', 'i1', 'x');" +
           std::string(kBooking),
       "POST",
       "/api/v1/integrations/delete?company_id=acme&id=i1",
       200,
       "",
       "",
       "",
       {{"SELECT COUNT(*) FROM integrations", 1},
        {"SELECT COUNT(*) FROM integration_runs WHERE integration_id = 'i1'", 0},
        {"SELECT COUNT(*) FROM integration_events WHERE integration_id = 'i1'", 0},
        {"SELECT COUNT(*) FROM psd2_consents", 0},
        {"SELECT COUNT(*) FROM integration_runs WHERE integration_id = 'i2'", 1},
        {"SELECT COUNT(*) FROM integration_events WHERE integration_id = 'i2'", 1},
        {"SELECT COUNT(*) FROM relation_external_mappings", 1},
        {"SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'", 1}}},
      {"another company's integration of the same id is not found and keeps its runs",
       "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
       "VALUES ('i1', 'beta', 'mollie', 'Mollie', x'00', 'x', 'x');"
       "INSERT INTO integration_runs (id, integration_id, company_id, started_at, status) VALUES "
       "('r1', 'i1', 'beta', 'x', 'ok');",
       "POST",
       "/api/v1/integrations/delete?company_id=acme&id=i1",
       404,
       "error.not_found",
       "",
       "",
       {{"SELECT COUNT(*) FROM integrations", 1}, {"SELECT COUNT(*) FROM integration_runs", 1}}},
  };
}

// Shared by the table-driven test and the purge test: it supplies a signed-in admin and two
// readers for error bodies that give "" instead of failing when a member is missing.
class DeleteReferencesTest : public ApiTest {
 protected:
  // The override replaces the base set-up, so it has to call it first; the user and session are
  // added to what that prepares.
  void SetUp() override {
    ApiTest::SetUp();
    // The user is Admin in default and acme and gets no role in beta. The beta rows in the cases
    // are therefore never the admin's own: they must neither block a delete in acme nor be removed
    // by it, except for a currency, which the companies share.
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}, {"acme", "Admin"}}, {"acme"})));
  }

  // The answer's error_params member `name`, or "" when it has none.
  static std::string error_param(const http::Response& response, std::string_view name) {
    // Kept in a local because the pointers found below point into it; the result is returned as
    // its own string, so nothing refers to the body after the return.
    json::Value body = body_json(response);
    // Each step tests the one before it, so a success body, or an error without error_params, ends
    // as a null pointer and not as a lookup on the wrong kind of value.
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    const json::Value* value = params && params->is_object() ? params->find(name) : nullptr;
    // A member that is there but isn't a string also reads as "".
    return value && value->is_string() ? value->as_string() : "";
  }
  // Reads the top-level "error" text, with the same fallback to "". When a case expects a text, a
  // missing one still fails, since "" can't start with a non-empty prefix.
  static std::string error_text(const http::Response& response) {
    json::Value body = body_json(response);
    const json::Value* text = body.is_object() ? body.find("error") : nullptr;
    return text && text->is_string() ? text->as_string() : "";
  }

  // The session header passed to each call. GoogleTest makes a new fixture object per test, so it
  // is set anew in SetUp and not shared between cases.
  std::pair<std::string, std::string> admin_;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DeleteCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const DeleteCase& c, std::ostream* out) {
  *out << c.name;
}

// The fixture already derives from a test class, so only the parameter interface is added here.
// That leaves DeleteReferencesTest free of a parameter, which lets TEST_F below use it directly.
class DeleteCaseTest : public DeleteReferencesTest, public ::testing::WithParamInterface<DeleteCase> {};

// Runs one row of the table: fill the books, send the delete, compare the answer, then count rows.
// The counts come last because a correct answer alone doesn't show that a refused row stayed or
// that its dependants went.
TEST_P(DeleteCaseTest, IsRefusedWhileRowsNameItOrTakesTheRowsThatMeanNothingWithoutIt) {
  const DeleteCase& c = GetParam();
  // kBooks goes first since the setups build on it: several update H21 or name account 4000 and
  // journal VK. A batch that fails stops the case, as the answer would then say nothing about the
  // delete.
  ASSERT_TRUE(pool().execute_batch(std::string(kBooks) + c.setup));
  auto answer = call(c.method, c.target, {admin_});
  // Stops at a wrong status, with the body printed; the checks below would only repeat the same
  // failure.
  ASSERT_EQ(answer.status, c.status) << answer.body;
  // Success cases leave the key empty, and their bodies are not asked for one.
  if (!c.key.empty()) {
    EXPECT_EQ(error_key(answer), c.key) << answer.body;
  }
  // Runs for success too, so a 200 or a 400 that carried a used_by would fail here.
  EXPECT_EQ(error_param(answer, "used_by"), c.used_by) << answer.body;
  // rfind with position 0 can match only at the very start, which makes this a starts-with test.
  // "VAT code 'H21' is still used by bank match rules: Verhuurder." passes whatever follows it,
  // while the same words later in the text would give npos and fail.
  EXPECT_EQ(error_text(answer).rfind(c.text, 0), 0u) << answer.body;
  // EXPECT lets the remaining counts run after a mismatch, and the query is printed because every
  // count fails on this same source line.
  for (const ReadBack& read : c.read_back) EXPECT_EQ(count(read.sql), read.expected) << read.sql;
}

// The last argument turns each case name into a test name, so one case can be picked with a filter
// by its words and not by its index.
INSTANTIATE_TEST_SUITE_P(DeletesWithDependants, DeleteCaseTest, ::testing::ValuesIn(delete_cases()),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, and the names must differ. "a stakeholder's current
                           // account" becomes a_stakeholders_current_account.
                           std::string name;
                           for (char ch : info.param.name) {
                             // The cast is needed because isalnum is undefined for a negative
                             // char, which a non-ASCII byte can be where char is signed.
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             // Other punctuation is dropped, not replaced: "refuse first, with"
                             // gives refuse_first_with. Two names that differ only in punctuation
                             // would therefore collide.
                             if (ch == ' ') name += '_';
                           }
                           return name;
                         });

// A company with a scenario: the purge takes the scenario with it, and names it; another
// company's scenario stays.
TEST_F(DeleteReferencesTest, APurgeTakesTheCompanysScenarios) {
  // kBooks isn't used here. A scenario is a company row of its own, tied to its parent by
  // parent_company_id, and its accounts are stored under the scenario's id. Both scenarios get the
  // same data, so the parent is what separates them.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES ('acme__scn_1', 'Acme — plan', 'acme', "
      "1), ('beta__scn_1', 'Beta — plan', 'beta', 1);"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('acme__scn_1', '4000', 'Huur', 'ProfitLoss'), ('beta__scn_1', '4000', 'Huur', 'ProfitLoss');"));

  // Only acme is named in the request; the scenario has to be found through its parent.
  auto purged = call("POST", "/api/v1/companies/purge?company_id=acme&confirm=YES", {admin_});
  ASSERT_EQ(purged.status, 200) << purged.body;
  // Pins just the tail of the body: scenarios is the last member and holds exactly one id, so
  // beta's scenario can't be listed either. What stands before it is left open.
  EXPECT_TRUE(purged.body.ends_with(R"(,"scenarios":["acme__scn_1"]})")) << purged.body;
  // One count covers the company and its scenario: 0 means that both rows are gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id IN ('acme', 'acme__scn_1')"), 0);
  // The scenario's account carries the scenario's own id, so removing acme's rows alone would
  // leave it behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'acme__scn_1'"), 0);
  // The control: the same account in beta's scenario must survive, which a purge that took every
  // scenario would fail.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'beta__scn_1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'beta__scn_1'"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
