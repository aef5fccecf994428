// Every write route of the route table against the callers of the system groups: each route is
// allowed exactly to the callers whose groups grant its declared key in the company that key is
// checked in, and a refused call writes nothing at all. The routes come from the router itself,
// so a write route added without a key stops the table from being built, and one added without a
// case here fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api_fixture.h"
#include "core/permission_catalogue.h"
#include "integrations/credentials_cipher.h"
#include "integrations/registry.h"
#include "ledger/books.h"
#include "mail/smtp_sink.h"
#include "support/imap_server.h"
#include "support/oidc_stub_provider.h"
#include "support/required_tools.h"
#include "support/stub_http_server.h"
#include "table_contents.h"
#include "users/access_rules.h"

namespace mendavor::api::testing {
namespace {

// The company the requests act on, and another one the callers reach.
using namespace std::string_view_literals;

constexpr std::string_view kActed = "default";
constexpr std::string_view kOther = "acme";

// One request per write route, acting on company "@C" (a booking 1, a journal MEMO, an unused
// account 9999 that the margin settings name, rules 900, a custom group, period 3 of 2024, an unused
// relation R1, a document doc-1, a budget of account 4000 in January 2024, a margin good in stock, a
// VAT code V21 with dated rate 900, a filed first quarter of 2024, a staged bank line 1, a
// received message 900 without attachments, a bank match rule brule_test, a balanced booking
// template tpl-@C, a stakeholder sh-@C, an integration int-@C of a provider that needs no outside
// service with its pending draft draft-@C, a Tink integration psd2-@C, analysis dimensions
// dim_test (values av_test, tagged, and av_free) and dim_free, and a saved report rep_test
// without owner exist
// there, and a scenario @C__scn_test of it). The query names the company too, as the front end
// does, so that the gate lets every caller through to the route.
struct WriteCase {
  std::string_view route;  // "METHOD pattern", as the router lists it
  std::string_view target;
  std::string_view body;  // empty: no body
  std::string_view content_type = "application/json";
  bool needs_mail_server = false;  // company default's SMTP settings point at a local sink
  // A copy of the books lies in the backup folder as mendavor_2024-01-01_00-00.db; "@IMAGE" in the
  // body stands for its bytes.
  bool needs_backup = false;
  bool needs_imap_server = false;  // company default's mailbox settings point at a local dovecot
  // A statement run on the books before the route's calls (company default's rows, with "@C").
  std::string_view prepare = {};
};

// A one-part form carrying a whole database image.
constexpr std::string_view kImageUpload =
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"b.db\"\r\n\r\n@IMAGE\r\n--B--\r\n"sv;
constexpr std::string_view kStoredBackup = R"({"filename":"mendavor_2024-01-01_00-00.db"})";

// A one-part form carrying a 4-byte JPEG.
constexpr std::string_view kUpload =
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bon.jpg\"\r\n"
    "Content-Type: image/jpeg\r\n\r\n\xFF\xD8\xFF\x00\r\n--B--\r\n"sv;

// A one-part form carrying a small UBL purchase invoice.
constexpr std::string_view kPeppolUpload =
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.xml\"\r\n\r\n<Invoice><ID>F1</ID>"
    "<AccountingSupplierParty><Party><PartyName><Name>Lev</Name></PartyName></Party></AccountingSupplierParty>"
    "</Invoice>\r\n--B--\r\n"sv;

// One-part forms carrying a CSV file of each import.
#define MENDAVOR_CSV_FORM(csv) \
  "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"data.csv\"\r\n\r\n" csv "\r\n--B--\r\n"
constexpr std::string_view kForm = "multipart/form-data; boundary=B";
// A one-part form carrying a one-line CSV statement.
constexpr std::string_view kStatementUpload =
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bank.csv\"\r\n\r\n"
    "datum,bedrag,omschrijving\n2024-03-01,12.50,Huur\r\n--B--\r\n"sv;

constexpr std::string_view kBooking =
    R"({"company_id":"@C","id":@ID,"journal_id":"INK","description":"Huur","period_number":3,"fiscal_year":2024,)"
    R"("date":"2024-03-05","lines":[)"
    R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"10.00","debit_credit":"Debit"},)"
    R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"10.00","debit_credit":"Credit"}]})";

const WriteCase kCases[] = {
    {"POST /api/v1/journals/book", "/api/v1/journals/book?company_id=@C&force=true", kBooking},
    {"POST /api/v1/journals", "/api/v1/journals?company_id=@C",
     R"({"company_id":"@C","id":"NIEUW","description":"Nieuw","journal_type":"Memorial"})"},
    {"PUT /api/v1/journals/update", "/api/v1/journals/update?company_id=@C",
     R"({"company_id":"@C","id":"MEMO","description":"Memoriaal","journal_type":"Memorial"})"},
    {"DELETE /api/v1/journals/delete", "/api/v1/journals/delete?company_id=@C&id=MEMO", ""},
    {"POST /api/v1/journals/book-batch", "/api/v1/journals/book-batch?company_id=@C",
     R"({"company_id":"@C","items":[{"date":"2024-03-15","journal_id":"INK","description":"Inkoop",)"
     R"("expense_account_id":"4000","counter_account_id":"1600","amount":"12.10"}]})"},
    {"POST /api/v1/journals/import-entries", "/api/v1/journals/import-entries?company_id=@C",
     R"({"company_id":"@C","entries":[{"journal_id":"MEMO","date":"2024-03-15","description":"Import","lines":[)"
     R"({"account_id":"4000","debit":"5.00"},{"account_id":"1600","credit":"5.00"}]}]})"},
    {"POST /api/v1/transactions/reverse", "/api/v1/transactions/reverse?company_id=@C",
     R"({"company_id":"@C","id":1,"reason":"fout"})"},
    {"PUT /api/v1/transactions/update", "/api/v1/transactions/update?company_id=@C", kBooking},
    {"DELETE /api/v1/transactions/delete", "/api/v1/transactions/delete?company_id=@C&id=1", ""},
    {"POST /api/v1/transactions/review", "/api/v1/transactions/review?company_id=@C",
     R"({"company_id":"@C","id":1,"status":"approved"})"},
    {"POST /api/v1/transactions/bulk", "/api/v1/transactions/bulk?company_id=@C",
     R"({"company_id":"@C","ids":[1],"action":"approve"})"},
    {"POST /api/v1/transactions/quick-book", "/api/v1/transactions/quick-book?company_id=@C",
     R"({"company_id":"@C","kind":"income","amount_inc_vat":"100","vat_rate":0,"date":"2024-03-15",)"
     R"("category_account_id":"8000","payment_account_id":"1100"})"},
    {"POST /api/v1/ledger", "/api/v1/ledger?company_id=@C",
     R"({"company_id":"@C","id":"1234","description":"Kas","account_type":"Balance"})"},
    {"PUT /api/v1/ledger/update", "/api/v1/ledger/update?company_id=@C",
     R"({"company_id":"@C","id":"9999","description":"Anders","account_type":"Balance"})"},
    {"DELETE /api/v1/ledger/delete", "/api/v1/ledger/delete?company_id=@C&id=9999", ""},
    {"POST /api/v1/coa-templates/apply", "/api/v1/coa-templates/apply?company_id=@C",
     R"({"company_id":"@C","template_id":"bouw"})"},
    {"POST /api/v1/account-rules/suggestions", "/api/v1/account-rules/suggestions?company_id=@C",
     R"({"scope":"company","company_id":"@C","prefix":"45","section_label":"K"})"},
    {"PUT /api/v1/account-rules/suggestions/{id}", "/api/v1/account-rules/suggestions/900?company_id=@C",
     R"({"scope":"company","company_id":"@C","prefix":"46","section_label":"K"})"},
    {"DELETE /api/v1/account-rules/suggestions/{id}", "/api/v1/account-rules/suggestions/900?company_id=@C", ""},
    {"POST /api/v1/account-rules/exclusions", "/api/v1/account-rules/exclusions?company_id=@C",
     R"({"scope":"company","company_id":"@C","match_type":"keyword","pattern":"x"})"},
    {"PUT /api/v1/account-rules/exclusions/{id}", "/api/v1/account-rules/exclusions/900?company_id=@C",
     R"({"scope":"company","company_id":"@C","match_type":"keyword","pattern":"y"})"},
    {"DELETE /api/v1/account-rules/exclusions/{id}", "/api/v1/account-rules/exclusions/900?company_id=@C", ""},
    {"POST /api/v1/account-rules/promote-to-global", "/api/v1/account-rules/promote-to-global?company_id=@C",
     R"({"kind":"suggestion","rule_ids":[900]})"},
    {"POST /api/v1/account-rules/copy-from-company", "/api/v1/account-rules/copy-from-company?company_id=@C",
     R"({"source_company_id":"@C","target_company_id":"@C"})"},
    {"POST /api/v1/account-rules/import", "/api/v1/account-rules/import?company_id=@C",
     R"({"company_id":"@C","data":{"suggestions":[{"scope":"company","company_id":"@C","prefix":"81",)"
     R"("section_label":"S"}]}})"},
    {"POST /api/v1/account-rules/restore-defaults", "/api/v1/account-rules/restore-defaults?company_id=@C", ""},
    {"POST /api/v1/groups/create", "/api/v1/groups/create?company_id=@C",
     R"({"company_id":"@C","name":"Nieuw","permissions":["report.view"]})"},
    {"POST /api/v1/groups/update", "/api/v1/groups/update?company_id=@C",
     R"({"id":"grp-test","company_id":"@C","name":"Anders"})"},
    {"POST /api/v1/groups/delete", "/api/v1/groups/delete?company_id=@C", R"({"id":"grp-test","company_id":"@C"})"},
    {"POST /api/v1/groups/set-permissions", "/api/v1/groups/set-permissions?company_id=@C",
     R"({"company_id":"@C","group_id":"grp-test","permissions":["report.view"]})"},
    {"POST /api/v1/groups/add-user", "/api/v1/groups/add-user?company_id=@C",
     R"({"company_id":"@C","group_id":"grp-test","user_id":"user-member"})"},
    {"POST /api/v1/groups/remove-user", "/api/v1/groups/remove-user?company_id=@C",
     R"({"company_id":"@C","group_id":"grp-test","user_id":"user-member"})"},
    {"POST /api/v1/integrity/check-now", "/api/v1/integrity/check-now?company_id=@C", ""},
    {"POST /api/v1/demo/seed", "/api/v1/demo/seed?company_id=@C", R"({"company_id":"@C"})"},
    {"POST /api/v1/periods", "/api/v1/periods?company_id=@C&year=2024", ""},
    {"POST /api/v1/periods/close", "/api/v1/periods/close?company_id=@C&year=2024&period=3", ""},
    {"POST /api/v1/yearend/{year}/close", "/api/v1/yearend/2024/close?company_id=@C", ""},
    {"PUT /api/v1/yearend/{year}/checklist/{step_key}", "/api/v1/yearend/2024/checklist/inventory?company_id=@C",
     R"({"company_id":"@C","completed":true})"},
    {"POST /api/v1/relations", "/api/v1/relations?company_id=@C",
     R"({"company_id":"@C","id":"R2","name":"Nieuw","tax_registration_country":"NL",)"
     R"("street_address":{"street":"s","city":"c","postal_code":"p","country":"NL"},"bank_accounts":[]})"},
    {"PUT /api/v1/relations/update", "/api/v1/relations/update?company_id=@C",
     R"({"company_id":"@C","id":"R1","name":"Anders","tax_registration_country":"NL",)"
     R"("street_address":{"street":"s","city":"c","postal_code":"p","country":"NL"},"bank_accounts":[]})"},
    {"DELETE /api/v1/relations/delete", "/api/v1/relations/delete?company_id=@C&id=R1", ""},
    {"POST /api/v1/documents", "/api/v1/documents?company_id=@C", kUpload, "multipart/form-data; boundary=B"},
    {"DELETE /api/v1/documents/delete", "/api/v1/documents/delete?company_id=@C&id=doc-1", ""},
    {"POST /api/v1/budgets", "/api/v1/budgets?company_id=@C",
     R"({"company_id":"@C","fiscal_year":2024,"account_id":"4000","month":2,"amount":"20.00"})"},
    {"POST /api/v1/budgets/bulk", "/api/v1/budgets/bulk?company_id=@C",
     R"({"company_id":"@C","fiscal_year":2024,"items":[{"account_id":"4000","month":1,"amount":" "}]})"},
    {"DELETE /api/v1/budgets/delete", "/api/v1/budgets/delete?company_id=@C&fiscal_year=2024&account_id=4000&month=1",
     ""},
    {"POST /api/v1/budgets/copy-from", "/api/v1/budgets/copy-from?company_id=@C",
     R"({"company_id":"@C","source_year":2024,"target_year":2025})"},
    {"POST /api/v1/budgets/send-alerts", "/api/v1/budgets/send-alerts?company_id=@C",
     R"({"company_id":"@C","year":2024,"through_month":3,"dry_run":true})"},
    {"POST /api/v1/templates", "/api/v1/templates?company_id=@C",
     R"({"company_id":"@C","name":"Huur","journal_id":"INK","lines":[]})"},
    {"DELETE /api/v1/templates/delete", "/api/v1/templates/delete?company_id=@C&id=tpl-@C", ""},
    {"POST /api/v1/templates/run-recurring", "/api/v1/templates/run-recurring?company_id=@C", R"({"company_id":"@C"})"},
    {"POST /api/v1/templates/run-one", "/api/v1/templates/run-one?company_id=@C",
     R"({"company_id":"@C","id":"tpl-@C"})"},
    {"POST /api/v1/margin/goods", "/api/v1/margin/goods?company_id=@C",
     R"({"company_id":"@C","description":"Stoel","purchase_date":"2024-03-01","purchase_price":"100",)"
     R"("auto_book":true})"},
    {"POST /api/v1/margin/goods/sell", "/api/v1/margin/goods/sell?company_id=@C",
     R"({"company_id":"@C","good_id":"good-1","sale_date":"2024-03-15","sale_price":"221","payment_account":"9999"})"},
    {"POST /api/v1/margin/goods/write-off", "/api/v1/margin/goods/write-off?company_id=@C",
     R"({"company_id":"@C","good_id":"good-1"})"},
    {"POST /api/v1/vat/codes", "/api/v1/vat/codes?company_id=@C",
     R"({"company_id":"@C","id":"V9","description":"Laag","rate":"9"})"},
    {"PUT /api/v1/vat/codes/update", "/api/v1/vat/codes/update?company_id=@C",
     R"({"company_id":"@C","id":"V21","description":"Hoog","rate":"21.00"})"},
    {"DELETE /api/v1/vat/codes/delete", "/api/v1/vat/codes/delete?company_id=@C&id=V21", ""},
    {"POST /api/v1/vat/rates", "/api/v1/vat/rates?company_id=@C",
     R"({"company_id":"@C","vat_code_id":"V21","rate":"19","valid_from":"2001-01-01"})"},
    {"DELETE /api/v1/vat/rates/delete", "/api/v1/vat/rates/delete?company_id=@C&id=900", ""},
    {"POST /api/v1/vat/ob-mapping", "/api/v1/vat/ob-mapping?company_id=@C",
     R"({"company_id":"@C","rubriek":"1a","account_ids":["8000"]})"},
    {"POST /api/v1/vat/return-status", "/api/v1/vat/return-status?company_id=@C",
     R"({"company_id":"@C","fiscal_year":2024,"period_type":"quarter","period_number":1})"},
    {"DELETE /api/v1/vat/return-status",
     "/api/v1/vat/return-status?company_id=@C&fiscal_year=2024&period_type=quarter&period_number=1", ""},
    {"POST /api/v1/kor/enable", "/api/v1/kor/enable?company_id=@C", R"({"company_id":"@C","start_date":"2025-01-01"})"},
    {"POST /api/v1/kor/disable", "/api/v1/kor/disable?company_id=@C", R"({"company_id":"@C"})"},
    {"POST /api/v1/imports/csv/relations", "/api/v1/imports/csv/relations?company_id=@C",
     MENDAVOR_CSV_FORM("id;naam\nR1;Anders\nR3;Nieuw\n"), kForm},
    {"POST /api/v1/imports/csv/vat-codes", "/api/v1/imports/csv/vat-codes?company_id=@C",
     MENDAVOR_CSV_FORM("code;omschrijving;percentage\nH21;Hoog;21\n"), kForm},
    {"POST /api/v1/imports/csv/exchange-rates", "/api/v1/imports/csv/exchange-rates?company_id=@C",
     MENDAVOR_CSV_FORM("datum;van;naar;koers\n2024-03-01;USD;EUR;0.92\n"), kForm},
    {"POST /api/v1/imports/csv/currencies", "/api/v1/imports/csv/currencies?company_id=@C",
     MENDAVOR_CSV_FORM("code;naam\nXTS;Test\n"), kForm},
    {"POST /api/v1/bank/parse", "/api/v1/bank/parse?company_id=@C", kStatementUpload,
     "multipart/form-data; boundary=B"},
    {"POST /api/v1/xaf/import", "/api/v1/xaf/import?company_id=@C",
     "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n"
     "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header><fiscalYear>2024</fiscalYear>"
     "<startDate>2024-01-01</startDate><endDate>2024-12-31</endDate><curCode>EUR</curCode>"
     "<dateCreated>2024-05-06</dateCreated></header><company><companyName>X</companyName>"
     "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>1</taxRegIdent><streetAddress/>"
     "<customersSuppliers/><generalLedger><ledgerAccount><accID>7777</accID><accDesc>Nieuw</accDesc>"
     "<accTp>B</accTp></ledgerAccount></generalLedger><vatCodes/><periods/><transactions><linesCount>0</linesCount>"
     "<totalDebit>0</totalDebit><totalCredit>0</totalCredit></transactions></company></auditfile>\r\n--B--\r\n",
     kForm},
    {"POST /api/v1/bank/profiles", "/api/v1/bank/profiles",
     R"({"id":"mine","name":"Mijn bank","delimiter":";","has_header":true,"date_column":0,"date_format":"%Y%m%d",)"
     R"("amount_column":1,"description_column":2,"amount_is_signed":true})"},
    {"DELETE /api/v1/bank/profiles/delete", "/api/v1/bank/profiles/delete?id=mine", ""},
    {"POST /api/v1/bank/staging/dismiss", "/api/v1/bank/staging/dismiss?company_id=@C",
     R"({"company_id":"@C","ids":[1]})"},
    {"POST /api/v1/bank/book", "/api/v1/bank/book?company_id=@C",
     R"({"company_id":"@C","journal_id":"INK","bank_account_id":"1100","fiscal_year":2024,"entries":[)"
     R"({"date":"2024-03-01","amount":"1","credit_debit":"Credit","description":"","counter_account_id":"8000"}]})"},
    {"POST /api/v1/bank/match-rules", "/api/v1/bank/match-rules?company_id=@C",
     R"({"company_id":"@C","name":"Huur","direction":"debit","target_account_id":"4000"})"},
    {"PUT /api/v1/bank/match-rules/{id}", "/api/v1/bank/match-rules/brule_test?company_id=@C",
     R"({"company_id":"@C","name":"Huur","direction":"debit","target_account_id":"4100"})"},
    {"DELETE /api/v1/bank/match-rules/{id}", "/api/v1/bank/match-rules/brule_test?company_id=@C", ""},
    {"POST /api/v1/bank/match-rules/{id}/toggle", "/api/v1/bank/match-rules/brule_test/toggle?company_id=@C", ""},
    {"POST /api/v1/integrations", "/api/v1/integrations?company_id=@C",
     R"({"company_id":"@C","provider":"loket","name":"Loonadministratie","credentials":{"api_key":"k"}})"},
    {"POST /api/v1/integrations/update", "/api/v1/integrations/update?company_id=@C&id=int-@C", R"({"name":"Nieuw"})"},
    {"POST /api/v1/integrations/delete", "/api/v1/integrations/delete?company_id=@C&id=int-@C", ""},
    {"POST /api/v1/integrations/test", "/api/v1/integrations/test?company_id=@C&id=int-@C", ""},
    {"POST /api/v1/integrations/sync", "/api/v1/integrations/sync?company_id=@C&id=int-@C", ""},
    {"POST /api/v1/integrations/match-payouts", "/api/v1/integrations/match-payouts?company_id=@C&id=int-@C", ""},
    {"POST /api/v1/integrations/psd2/start-consent", "/api/v1/integrations/psd2/start-consent?company_id=@C",
     R"({"company_id":"@C","id":"psd2-@C","bank_id":"b1"})"},
    {"POST /api/v1/integrations/drafts/reject", "/api/v1/integrations/drafts/reject?company_id=@C&id=draft-@C", ""},
    {"POST /api/v1/integrations/drafts/update", "/api/v1/integrations/drafts/update?company_id=@C&id=draft-@C",
     R"({"matched_relation_id":"R1"})"},
    {"POST /api/v1/integrations/drafts/confirm", "/api/v1/integrations/drafts/confirm?company_id=@C&id=draft-@C",
     R"({"journal_id":"MEMO"})"},
    {"POST /api/v1/approvals/rules/create", "/api/v1/approvals/rules/create?company_id=@C",
     R"({"company_id":"@C","name":"X","trigger":{"type":"journal","journal_id":"MEMO"},)"
     R"("approver_group_id":"grp-approvers"})"},
    {"POST /api/v1/approvals/rules/update", "/api/v1/approvals/rules/update?company_id=@C",
     R"({"company_id":"@C","id":"aprule_test","name":"Y"})"},
    {"POST /api/v1/approvals/rules/delete", "/api/v1/approvals/rules/delete?company_id=@C",
     R"({"company_id":"@C","id":"aprule_test"})"},
    {"POST /api/v1/custom-reports/create", "/api/v1/custom-reports/create?company_id=@C",
     R"({"company_id":"@C","name":"Omzet","config":{"rows":{"type":"account"},"columns":{"type":"total"}}})"},
    {"POST /api/v1/custom-reports/update", "/api/v1/custom-reports/update?company_id=@C",
     R"({"company_id":"@C","id":"rep_test","name":"Omzet 2"})"},
    {"POST /api/v1/custom-reports/delete", "/api/v1/custom-reports/delete?company_id=@C",
     R"({"company_id":"@C","id":"rep_test"})"},
    {"POST /api/v1/approvals/decide", "/api/v1/approvals/decide?company_id=@C",
     R"({"company_id":"@C","id":"apreq_test","decision":"approve"})"},
    {"POST /api/v1/companies", "/api/v1/companies?company_id=@C", R"({"id":"nieuw","name":"Nieuw BV"})"},
    {"POST /api/v1/companies/purge", "/api/v1/companies/purge?company_id=@C&confirm=YES", ""},
    {"PUT /api/v1/companies/{id}/workflow", "/api/v1/companies/@C/workflow?company_id=@C", R"({"status":"closed"})"},
    {"POST /api/v1/workbench/bulk-workflow", "/api/v1/workbench/bulk-workflow?company_id=@C",
     R"({"company_ids":["@C"],"status":"closed"})"},
    {"POST /api/v1/currency/rates", "/api/v1/currency/rates?company_id=@C",
     R"({"from_currency":"USD","rate":"0.9","date":"2024-01-01"})"},
    {"POST /api/v1/currency/fetch", "/api/v1/currency/fetch?company_id=@C", ""},
    {"POST /api/v1/currency/currencies", "/api/v1/currency/currencies?company_id=@C",
     R"({"code":"xts","name":"Test"})"},
    {"DELETE /api/v1/currency/currencies/delete", "/api/v1/currency/currencies/delete?company_id=@C&code=USD", ""},
    {"POST /api/v1/currency/currencies/sync", "/api/v1/currency/currencies/sync?company_id=@C", ""},
    {"POST /api/v1/currency/currencies/toggle", "/api/v1/currency/currencies/toggle?company_id=@C",
     R"({"code":"USD","active":false})"},
    {"POST /api/v1/currency/revalue/apply", "/api/v1/currency/revalue/apply?company_id=@C&year=2024&period=3", ""},
    {"POST /api/v1/settings", "/api/v1/settings?company_id=@C",
     R"({"company_id":"@C","key":"company_name","value":"x"})"},
    {"POST /api/v1/settings/restart", "/api/v1/settings/restart?company_id=@C", ""},
    {"POST /api/v1/settings/send-test-email", "/api/v1/settings/send-test-email?company_id=@C",
     R"({"to":"boekhouder@example.nl"})", "application/json", true},
    {"POST /api/v1/email/send-monthly-pl", "/api/v1/email/send-monthly-pl?company_id=@C",
     R"({"company_id":"@C","year":2024,"month":3,"to":"boekhouder@example.nl"})", "application/json", true},
    {"POST /api/v1/email/send-weekly-summary", "/api/v1/email/send-weekly-summary?company_id=@C",
     R"({"company_id":"@C","to":"boekhouder@example.nl"})", "application/json", true},
    {"POST /api/v1/exports/accountant/email", "/api/v1/exports/accountant/email?company_id=@C",
     R"({"company_id":"@C","year":2024,"to":"boekhouder@example.nl"})", "application/json", true},
    {"POST /api/v1/settings/backup-now", "/api/v1/settings/backup-now?company_id=@C", ""},
    {"POST /api/v1/settings/backup/restore", "/api/v1/settings/backup/restore?company_id=@C", kImageUpload, kForm,
     false, true},
    {"POST /api/v1/settings/backup/delete", "/api/v1/settings/backup/delete?company_id=@C", kStoredBackup,
     "application/json", false, true},
    {"POST /api/v1/settings/backup/restore-from-list", "/api/v1/settings/backup/restore-from-list?company_id=@C",
     kStoredBackup, "application/json", false, true},
    {"POST /api/v1/settings/backup/preview", "/api/v1/settings/backup/preview?company_id=@C", kStoredBackup,
     "application/json", false, true},
    {"POST /api/v1/settings/backup/restore-as-scenario", "/api/v1/settings/backup/restore-as-scenario?company_id=@C",
     kStoredBackup, "application/json", false, true},
    {"POST /api/v1/bulk-edit/apply", "/api/v1/bulk-edit/apply?company_id=@C",
     R"({"company_id":"@C","filter":{"journal_id":"INK"},"action":{"type":"move_account","new_account_id":"9999"}})"},
    {"POST /api/v1/anomalies/dismiss", "/api/v1/anomalies/dismiss?company_id=@C",
     R"({"company_id":"@C","transaction_id":1,"anomaly_type":"possible_duplicate"})"},
    {"POST /api/v1/auth/users", "/api/v1/auth/users?company_id=@C",
     R"({"username":"nieuw","password":"pw","display_name":"N","companies":["@C"],"groups":["grp-test"]})"},
    {"PUT /api/v1/auth/users/update", "/api/v1/auth/users/update?company_id=@C",
     R"({"id":"user-member","display_name":"Lid","active":false})"},
    {"PUT /api/v1/auth/users/groups", "/api/v1/auth/users/groups?company_id=@C",
     R"({"user_id":"user-member","company_id":"@C","groups":[]})"},
    {"DELETE /api/v1/auth/users/delete", "/api/v1/auth/users/delete?company_id=@C&id=user-member", ""},
    {"PUT /api/v1/auth/users/password", "/api/v1/auth/users/password?company_id=@C",
     R"({"user_id":"user-member","new_password":"geheim"})"},
    {"PUT /api/v1/auth/users/reset-password", "/api/v1/auth/users/reset-password?company_id=@C",
     R"({"user_id":"user-member"})"},
    {"PUT /api/v1/auth/users/companies", "/api/v1/auth/users/companies?company_id=@C",
     R"({"user_id":"user-member","companies":["@C"]})"},
    {"POST /api/v1/auth/api-keys", "/api/v1/auth/api-keys?company_id=@C", R"({"name":"k","company_id":"@C"})"},
    {"DELETE /api/v1/auth/api-keys/revoke", "/api/v1/auth/api-keys/revoke?company_id=@C&id=key-test", ""},
    {"POST /api/v1/auth/invite-client", "/api/v1/auth/invite-client?company_id=@C",
     R"({"company_id":"@C","email":"klant@example.nl","display_name":"Klant"})"},
    {"POST /api/v1/oauth/providers", "/api/v1/oauth/providers?company_id=@C",
     R"({"id":"oidc-2","name":"SSO","enabled":true,"issuer_url":"@ISSUER","client_id":"c","client_secret":"s"})"},
    {"DELETE /api/v1/oauth/providers/delete", "/api/v1/oauth/providers/delete?company_id=@C&id=oidc-1", ""},
    {"POST /api/v1/annual-report/stakeholders", "/api/v1/annual-report/stakeholders?company_id=@C",
     R"({"company_id":"@C","name":"Vennoot B","capital_account_id":"0600"})"},
    {"PUT /api/v1/annual-report/stakeholders/update", "/api/v1/annual-report/stakeholders/update?company_id=@C",
     R"({"company_id":"@C","id":"sh-@C","share_pct":"40"})"},
    {"DELETE /api/v1/annual-report/stakeholders/delete",
     "/api/v1/annual-report/stakeholders/delete?company_id=@C&id=sh-@C", ""},
    {"POST /api/v1/annual-report/profit-shares", "/api/v1/annual-report/profit-shares?company_id=@C",
     R"({"company_id":"@C","stakeholder_id":"sh-@C","fiscal_year":2024,"share_pct":"60"})"},
    {"DELETE /api/v1/annual-report/profit-shares/delete",
     "/api/v1/annual-report/profit-shares/delete?company_id=@C&id=1", ""},
    {"POST /api/v1/annual-report/capital-mutations/book-correction",
     "/api/v1/annual-report/capital-mutations/book-correction?company_id=@C",
     R"({"company_id":"@C","fiscal_year":2024,"stakeholder_id":"sh-@C","target_opening_balance":"100",)"
     R"("offset_account_id":"0999"})"},
    {"POST /api/v1/annual-report/capital-mutations/book-voorraadmutation",
     "/api/v1/annual-report/capital-mutations/book-voorraadmutation?company_id=@C",
     R"({"company_id":"@C","fiscal_year":2024,"voorraad_account_id":"3000","kostprijs_account_id":"7000",)"
     R"("mutation_amount":"10","period_number":3})"},
    {"POST /api/v1/annual-report/config/import", "/api/v1/annual-report/config/import?company_id=@C",
     R"({"company_id":"@C","data":{"texts":[{"key":"k","value":"v"}],"stakeholders":[{"id":"x","name":"Nieuw"}]}})"},
    {"POST /api/v1/ocr/learn", "/api/v1/ocr/learn?company_id=@C",
     R"({"supplier":"Bakkerij Jansen","account_id":"4000","company_id":"@C"})"},
    {"DELETE /api/v1/ocr/rules", "/api/v1/ocr/rules?company_id=@C&supplier_pattern=garage%20smit", ""},
    {"POST /api/v1/ocr/rules/dismiss", "/api/v1/ocr/rules/dismiss?company_id=@C",
     R"({"company_id":"@C","supplier_pattern":"garage smit"})"},
    {"POST /api/v1/annual-report/fixed-assets", "/api/v1/annual-report/fixed-assets?company_id=@C",
     R"({"company_id":"@C","description":"Kraan","purchase_date":"2024-02-01","purchase_price":"900"})"},
    {"PUT /api/v1/annual-report/fixed-assets/update", "/api/v1/annual-report/fixed-assets/update?company_id=@C",
     R"({"company_id":"@C","id":"fa-@C","notes":"n"})"},
    {"DELETE /api/v1/annual-report/fixed-assets/delete",
     "/api/v1/annual-report/fixed-assets/delete?company_id=@C&id=fa-@C", ""},
    {"POST /api/v1/annual-report/fixed-assets/post-depreciation",
     "/api/v1/annual-report/fixed-assets/post-depreciation?company_id=@C&year=2024", ""},
    {"POST /api/v1/mailbox/poll-now", "/api/v1/mailbox/poll-now?company_id=@C", R"({"company_id":"@C"})"},
    {"POST /api/v1/mailbox/test-connection", "/api/v1/mailbox/test-connection?company_id=@C", R"({"company_id":"@C"})",
     "application/json", false, false, true},
    {"POST /api/v1/mailbox/filters", "/api/v1/mailbox/filters?company_id=@C", R"({"company_id":"@C","name":"n"})"},
    {"PUT /api/v1/mailbox/filters/{id}", "/api/v1/mailbox/filters/900?company_id=@C",
     R"({"company_id":"@C","name":"n"})"},
    {"DELETE /api/v1/mailbox/filters/{id}", "/api/v1/mailbox/filters/900?company_id=@C", ""},
    {"POST /api/v1/peppol/upload", "/api/v1/peppol/upload?company_id=@C", kPeppolUpload, kForm},
    {"POST /api/v1/mailbox/messages/{id}/dismiss", "/api/v1/mailbox/messages/900/dismiss?company_id=@C", ""},
    {"POST /api/v1/mailbox/messages/{id}/process", "/api/v1/mailbox/messages/900/process?company_id=@C", ""},
    {"POST /api/v1/mobile-capture", "/api/v1/mobile-capture?company_id=@C", kUpload, "multipart/form-data; boundary=B"},
    {"POST /api/v1/client/transactions/{id}/toggle-private",
     "/api/v1/client/transactions/1/toggle-private?company_id=@C", ""},
    {"POST /api/v1/client/upload", "/api/v1/client/upload?company_id=@C", kUpload, "multipart/form-data; boundary=B"},
    {"POST /api/v1/analysis/dimensions", "/api/v1/analysis/dimensions?company_id=@C",
     R"({"company_id":"@C","code":"KP","name":"Kostenplaats"})"},
    {"POST /api/v1/analysis/dimensions/update", "/api/v1/analysis/dimensions/update?company_id=@C",
     R"({"company_id":"@C","id":"dim_test","name":"Project"})"},
    {"POST /api/v1/analysis/dimensions/delete", "/api/v1/analysis/dimensions/delete?company_id=@C",
     R"({"company_id":"@C","id":"dim_free"})"},
    {"POST /api/v1/analysis/values", "/api/v1/analysis/values?company_id=@C",
     R"({"company_id":"@C","dimension_id":"dim_test","code":"P2","name":"Tweede"})"},
    {"POST /api/v1/analysis/values/update", "/api/v1/analysis/values/update?company_id=@C",
     R"({"company_id":"@C","id":"av_test","status":"archived"})"},
    {"POST /api/v1/analysis/values/delete", "/api/v1/analysis/values/delete?company_id=@C",
     R"({"company_id":"@C","id":"av_free"})"},
    {"POST /api/v1/analysis/lines/tag", "/api/v1/analysis/lines/tag?company_id=@C",
     R"({"company_id":"@C","transaction_id":1,"line_nr":1,"dimension_id":"dim_test","value_id":"av_test"})"},
    {"POST /api/v1/analysis/lines/tag-batch", "/api/v1/analysis/lines/tag-batch?company_id=@C",
     R"({"company_id":"@C","tags":[{"transaction_id":1,"line_nr":1,"dimension_id":"dim_test","value_id":"av_free"}]})"},
    {"POST /api/v1/analysis/lines/untag", "/api/v1/analysis/lines/untag?company_id=@C",
     R"({"company_id":"@C","transaction_id":1,"line_nr":2,"dimension_id":"dim_test"})"},
    {"POST /api/v1/scenarios", "/api/v1/scenarios?company_id=@C", R"({"company_id":"@C","label":"Plan"})"},
    {"DELETE /api/v1/scenarios/{id}", "/api/v1/scenarios/@C__scn_test?company_id=@C", ""},
    {"POST /api/v1/transactions/{id}/questions/resolve", "/api/v1/transactions/1/questions/resolve?company_id=@C", ""},
    {"POST /api/v1/transactions/{id}/questions/reopen", "/api/v1/transactions/1/questions/reopen?company_id=@C", ""},
    {"POST /api/v1/time-entries", "/api/v1/time-entries?company_id=@C",
     R"({"company_id":"@C","action":"intake","minutes":30})"},
    {"DELETE /api/v1/time-entries/{id}", "/api/v1/time-entries/1?company_id=@C", ""},
    {"POST /api/v1/annual-report/sections", "/api/v1/annual-report/sections?company_id=@C",
     R"({"company_id":"@C","parent":"balance_assets","label":"Nieuw"})"},
    {"PUT /api/v1/annual-report/sections/update", "/api/v1/annual-report/sections/update?company_id=@C",
     R"({"company_id":"@C","id":900,"label":"Anders"})"},
    {"DELETE /api/v1/annual-report/sections/delete", "/api/v1/annual-report/sections/delete?company_id=@C&id=900", ""},
    {"POST /api/v1/annual-report/sections/reorder", "/api/v1/annual-report/sections/reorder?company_id=@C",
     R"({"company_id":"@C","items":[{"id":900,"sort_order":2}]})"},
    {"POST /api/v1/annual-report/sections/accounts", "/api/v1/annual-report/sections/accounts?company_id=@C",
     R"({"company_id":"@C","section_id":900,"account_id":"9999"})"},
    {"DELETE /api/v1/annual-report/sections/accounts/delete",
     "/api/v1/annual-report/sections/accounts/delete?company_id=@C&section_id=900&account_id=4000", ""},
    {"POST /api/v1/annual-report/sections/accounts/bulk", "/api/v1/annual-report/sections/accounts/bulk?company_id=@C",
     R"({"company_id":"@C","mappings":[{"section_id":900,"account_id":"1600"}]})"},
    {"POST /api/v1/annual-report/auto-assign-mappings", "/api/v1/annual-report/auto-assign-mappings?company_id=@C",
     R"({"company_id":"@C"})"},
    {"POST /api/v1/annual-report/texts", "/api/v1/annual-report/texts?company_id=@C",
     R"({"company_id":"@C","key":"toelichting","value":"Tekst"})"},
    // The template is applied only to a company without sections.
    {.route = "POST /api/v1/annual-report/apply-template",
     .target = "/api/v1/annual-report/apply-template?company_id=@C&legal_form=bv",
     .body = "",
     .prepare = "DELETE FROM annual_report_sections WHERE company_id = '@C'"},
};
#undef MENDAVOR_CSV_FORM

// The write routes that check no key, with the reason each declares. A reason starts with the
// ground on which no permission key applies (kNoKeyGrounds); "company access is the check" is
// none: a write on a company's data asks the key DESIGN's table names for it.
const std::map<std::string, std::string_view, std::less<>> kUnkeyed = {
    {"POST /api/v1/auth/login", "public: the password is the check"},
    {"POST /api/v1/auth/logout", "the caller's own login: ends the caller's own session"},
    {"POST /api/v1/auth/auto-login", "local callers only: single-user mode"},
    {"POST /api/v1/auth/setup", "local callers only: the first run"},
    {"POST /api/v1/auth/totp/setup", "the caller's own login: changes only the caller's own second factor"},
    {"POST /api/v1/auth/totp/verify", "the caller's own login: changes only the caller's own second factor"},
    {"POST /api/v1/auth/totp/disable", "the caller's own login: changes only the caller's own second factor"},
    {"POST /api/v1/auth/totp/login", "public: the pending session and its code are the check"},
    {"POST /api/v1/auth/accept-invite", "public: the invitation token is the check"},
    {"PUT /api/v1/auth/change-own-password", "the caller's own login: changes only the session user's own password"},
    {"PUT /api/v1/auth/change-own-locale", "the caller's own login: changes only the session user's own locale"},
    {"POST /api/v1/auth/forgot-password", "public: mails a code only to the account's own address"},
    {"POST /api/v1/auth/reset-password-token", "public: the mailed code is the check"},
    {"POST /api/v1/recap/seen", "the caller's own login: moves only the caller's own recap reference time"},
    {"POST /api/v1/journals/parse-saldibalans", "writes nothing: proposes bookings from an upload"},
    {"POST /api/v1/bulk-edit/preview", "writes nothing: counts and samples the lines an apply would change"},
    {"POST /api/v1/xaf/peek",
     "writes nothing: reads the uploaded file and answers its counts and whether the company imported it before"},
    {"POST /api/v1/ocr/extract",
     "writes nothing: reads the upload and the company's supplier rules, behind the operation limiter"},
    {"POST /api/v1/annual-report/fixed-assets/calculate-depreciation",
     "writes nothing: computes the depreciation schedule of the posted figures"},
    {"POST /api/v1/custom-reports/run", "writes nothing: computes a report of a company the caller reaches"},
    {"POST /api/v1/custom-reports/preview", "writes nothing: computes a report of a company the caller reaches"},
    {"POST /api/v1/workbench/bulk-jaarrekening",
     "writes nothing: packs the annual reports of the listed companies the caller reaches"},
    {"POST /api/v1/transactions/{id}/questions",
     "checks its own keys: client.view, booking.review, booking.update or booking.create in the company "
     "(has_question_access)"},
};

// Why a write may check no key: it is public (its body carries the credential), it touches only
// the caller's own login, it answers only local callers, it writes nothing, or it checks a set of
// keys itself that one declared key cannot express.
constexpr std::string_view kNoKeyGrounds[] = {
    "public: ", "the caller's own login: ", "local callers only: ", "writes nothing: ", "checks its own keys: "};

struct KeyedRoute {
  std::string name;  // "METHOD pattern"
  Permission permission;
};
void PrintTo(const KeyedRoute& route, std::ostream* out) {
  *out << route.name;
}

std::vector<const Endpoint*> write_endpoints(const Router& router) {
  std::vector<const Endpoint*> writes;
  for (const Endpoint* endpoint : router.endpoints()) {
    if (is_write_method(endpoint->method)) writes.push_back(endpoint);
  }
  return writes;
}

std::vector<KeyedRoute> keyed_write_routes() {
  Router router;
  mount_api_routes(router);
  std::vector<KeyedRoute> routes;
  for (const Endpoint* endpoint : write_endpoints(router)) {
    if (endpoint->permission.has_key())
      routes.push_back({endpoint->method + " " + endpoint->path, endpoint->permission});
  }
  return routes;
}

std::string replaced(std::string_view text, std::string_view token, std::string_view by) {
  std::string out(text);
  for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + by.size())) {
    out.replace(at, token.size(), by);
  }
  return out;
}

// A provider whose connection test and sync succeed without an outside service.
class ProbeProvider final : public integrations::IntegrationProvider {
 public:
  std::string_view id() const override { return "probe"; }
  std::string_view api_version() const override { return "v0"; }
  std::string_view docs_url() const override { return "https://127.0.0.1/docs"; }
  std::vector<integrations::ConfigField> credential_fields() const override { return {}; }
  std::vector<integrations::ConfigField> config_fields() const override { return {}; }
  bool supports_sandbox() const override { return false; }
  integrations::IntegrationResult<void> test_connection(const integrations::SyncContext&) const override { return {}; }
  integrations::IntegrationResult<integrations::SyncOutcome> sync(const integrations::SyncContext&) const override {
    return integrations::SyncOutcome{};
  }
};

// A caller: a member of one system group in one company, reaching both companies; by session,
// or for the `Api` group by an API key bound to no company.
struct Caller {
  std::string_view group;
  std::string_view company;
  std::pair<std::string, std::string> header;
  bool api_key = false;
};

// What a call answers: a 2xx, or the status with the `error` text ("" for a bare status).
struct Answer {
  bool allowed = false;
  int status = 0;
  std::string error;
};

class WritePermissionTest : public ApiTest, public ::testing::WithParamInterface<KeyedRoute> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The rate service: an answer that both the fetch (a day, no rates) and the sync (an object
    // of texts) take.
    rates_ = std::make_unique<mendavor::testing::StubHttpServer>(
        mendavor::testing::StubReply{.body = R"({"date":"2024-03-01"})"});
    ::setenv("MENDAVOR_RATES_URL", rates_->url().c_str(), 1);
    // The providers of the system and one that needs no outside service (integration test and sync).
    auto registry = std::make_shared<integrations::Registry>(integrations::build_provider_registry());
    integrations::register_provider(*registry, std::make_shared<const ProbeProvider>());
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(
        integrations::IntegrationsContext{state_.pool, {}, std::move(registry)});
    build_router();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    add_user("member", {}, {kActed, kOther});
    for (std::string_view group : {"Klant", "Readonly", "Boekhouder", "Api"}) {
      for (std::string_view company : {kActed, kOther}) add_caller(group, company);
    }
    books_in(kActed);
    // An identity provider to remove, and a stub issuer that a saved provider is checked against.
    ASSERT_TRUE(
        pool().execute("INSERT INTO oauth_providers (id, name, issuer_url, client_id, client_secret) "
                       "VALUES ('oidc-1', 'SSO', 'https://sso.example.test', 'c', '')"));
    oidc_ = std::make_unique<mendavor::testing::OidcStubProvider>(
        "c", "s", mendavor::testing::RsaTestKey::shared("write-permissions"));
    ASSERT_TRUE(pool().execute(fmt::format("VACUUM INTO '{}'", (dir_ / "template.db").string())));
  }

  void add_caller(std::string_view group, std::string_view company) {
    std::string user = add_user(fmt::format("{}-{}", group, company), {{company, group}}, {kActed, kOther});
    if (group == "Api") {
      callers_.push_back({group, company, bearer(add_api_key(user, "")), true});
    } else {
      callers_.push_back({group, company, session_header(add_session(user))});
    }
  }

  // The rows the routes change: booking 1, journal MEMO, account 9999, rules 900, a custom group,
  // a pending approval request apreq_test whose group holds the callers that may decide it,
  // period 3 of 2024, the budget of account 4000 in January 2024, margin good good-1 (whose sale
  // books on account 9999 only), VAT code V21 and its rate, a filed quarter, staged bank line 1,
  // bank match rule brule_test, mailbox filter 900, approval rule aprule_test, API key key-test,
  // bank profile mine, fixed asset fa-@C (depreciated in 2024), stakeholder sh-{company}
  // with capital account 0600 and its profit share 1 of 2023, analysis dimension dim_test with
  // value av_test tagged on line 2 of booking 1 and value av_free, and dimension dim_free without
  // values.
  void books_in(std::string_view company) {
    // The journals and accounts the routes' bookings name: a booking names only what exists.
    ASSERT_TRUE(pool().execute(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES (?1, 'INK', 'Inkoop', "
        "'Purchase'), (?1, 'INKOOP', 'Inkoop', 'Purchase'), (?1, 'VERKOOP', 'Verkoop', 'Sales'), "
        "(?1, 'VERKAE', 'Verkoop marge', 'Sales')",
        {company}));
    for (std::string_view account : {"1100", "1600", "3000", "4000", "7000", "8000", "11000", "30000", "0999", "99997",
                                     "99998", "0600", "00400", "44400"}) {
      ASSERT_TRUE(
          pool().execute("INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) "
                         "VALUES (?1, ?2, 'Rekening', 'Balance')",
                         {company, account}));
    }
    auto booked = call_json("POST", fmt::format("/api/v1/journals/book?company_id={}&force=true", company), {admin_},
                            replaced(replaced(kBooking, "@C", company), "@ID", "0"));
    ASSERT_EQ(booked.status, 200) << booked.body;
    const std::string_view inserts[] = {
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES (?1, 'MEMO', 'Memoriaal', "
        "'Memorial')",
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, '9999', 'Vrij', "
        "'Balance')",
        // The accounts and the journal that the rules, templates, budgets and registers below name.
        "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "(?1, '0600', 'Kapitaal', 'Balance'), (?1, '4000', 'Huur', 'ProfitLoss'), (?1, '4100', 'Energie', "
        "'ProfitLoss'), (?1, '8000', 'Omzet', 'ProfitLoss')",
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES (?1, 'INK', 'Inkoop', "
        "'Purchase')",
        "INSERT INTO account_suggestion_rules (id, scope, company_id, prefix, section_label) "
        "VALUES (900, 'company', ?1, '44', 'S')",
        "INSERT INTO account_exclusion_rules (id, scope, company_id, match_type, pattern) "
        "VALUES (900, 'company', ?1, 'keyword', 'p')",
        "INSERT INTO groups (id, company_id, name) VALUES ('grp-test', ?1, 'Test')",
        "INSERT INTO user_groups (company_id, user_id, group_id) VALUES (?1, 'user-member', 'grp-test')",
        "INSERT INTO groups (id, company_id, name) VALUES ('grp-approvers', ?1, 'Goedkeurders')",
        "INSERT INTO user_groups (company_id, user_id, group_id) SELECT ?1, id, 'grp-approvers' FROM users "
        "WHERE id IN ('user-admin', 'user-Boekhouder-' || ?1)",
        "INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, required_group_id) "
        "VALUES ('apreq_test', ?1, 1, 'aprule_test', 'soft', 'grp-approvers')",
        "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
        "VALUES (?1, 2024, 3, 'Periode 3', '2024-03-01', '2024-03-31')",
        "INSERT INTO relations (company_id, id, name) VALUES (?1, 'R1', 'Leverancier')",
        "INSERT INTO documents (id, company_id, filename, mime_type, size_bytes, data) "
        "VALUES ('doc-1', ?1, 'bon.jpg', 'image/jpeg', 4, X'FFD8FF00')",
        "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES (?1, 2024, '4000', 1, '10')",
        "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price) "
        "VALUES ('good-1', ?1, 'Stoel', '2024-03-01', '100')",
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, 'margin_sales_account', '9999'), "
        "(?1, 'margin_vat_account', '9999'), (?1, 'margin_stock_account', '9999'), "
        "(?1, 'margin_purchase_account', '9999')",
        "INSERT INTO vat_codes (company_id, id, description, rate) VALUES (?1, 'V21', 'Hoog', '21')",
        "INSERT INTO vat_rate_periods (id, company_id, vat_code_id, rate, valid_from) "
        "VALUES (900, ?1, 'V21', '19', '2001-01-01')",
        "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) "
        "VALUES (?1, 2024, 'quarter', 1)",
        "INSERT INTO bank_staging_lines (id, company_id, statement_date, amount, debit_credit, dedup_hash) "
        "VALUES (1, ?1, '2024-03-01', '1', 'Credit', 'staged-1')",
        "INSERT INTO bank_match_rules (id, company_id, name, direction, target_account_id) "
        "VALUES ('brule_test', ?1, 'Huur', 'debit', '4000')",
        "INSERT INTO stakeholders (id, company_id, name, capital_account_id) VALUES ('sh-' || ?1, ?1, 'Vennoot', "
        "'0600')",
        "INSERT INTO partner_profit_shares (id, company_id, stakeholder_id, fiscal_year, share_pct) "
        "VALUES (1, ?1, 'sh-' || ?1, 2023, '50')",
        "INSERT INTO saved_reports (id, company_id, name) VALUES ('rep_test', ?1, 'Kosten')",
        "INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id) VALUES (?1, 'garage smit', '4000')",
        "INSERT INTO mailbox_messages (id, company_id, imap_uid, received_at) VALUES (900, ?1, 900, '2024-03-01')",
        "INSERT INTO mailbox_filters (id, company_id, name) VALUES (900, ?1, 'Facturen')",
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id) VALUES ('aprule_test', ?1, "
        "'Memoriaal', '{\"type\":\"journal\",\"journal_id\":\"MEMO\"}', 'grp-approvers')",
        "INSERT INTO api_keys (id, name, key_hash, user_id, company_id) VALUES ('key-test', 'Koppeling', 'x', "
        "'user-admin', ?1)",
        "INSERT INTO bank_profiles (id, name) VALUES ('mine', 'Mijn bank')",
        "INSERT INTO analysis_dimensions (id, company_id, code, name) VALUES ('dim_test', ?1, 'PRJ', 'Project'), "
        "('dim_free', ?1, 'LOC', 'Locatie')",
        "INSERT INTO analysis_values (id, company_id, dimension_id, code, name) VALUES "
        "('av_test', ?1, 'dim_test', 'P1', 'Eerste'), ('av_free', ?1, 'dim_test', 'P9', 'Vrij')",
        "INSERT INTO transaction_line_analysis (company_id, transaction_id, line_nr, dimension_id, value_id) "
        "VALUES (?1, 1, 2, 'dim_test', 'av_test')",
        "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) "
        "VALUES ('fa-' || ?1, ?1, 'Bus', '2024-01-01', '5000')",
        "INSERT INTO time_entries (id, company_id, action, minutes, entry_date) VALUES (1, ?1, 'intake', 30, "
        "'2024-03-01')",
        "INSERT INTO annual_report_sections (id, company_id, parent, label) VALUES (900, ?1, 'balance_assets', "
        "'Activa')",
        "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (900, ?1, '4000')",
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('tpl-' || ?1, ?1, 'Huur', "
        "'INK', '[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"5.00\",\"debit_credit\":\"Debit\","
        "\"relation_id\":null},{\"account_id\":\"1600\",\"description\":\"\",\"amount\":\"5.00\","
        "\"debit_credit\":\"Credit\",\"relation_id\":null}]')",
        "INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES (?1 || '__scn_test', 'Plan', ?1, 1)",
    };
    for (std::string_view sql : inserts) ASSERT_TRUE(pool().execute(sql, {company})) << sql;
    // Integration int-@C of the probe provider, its credentials {} sealed under the state's key.
    auto sealed = integrations::encrypt_credentials(state_.integrations->master_key,
                                                    std::span(reinterpret_cast<const std::uint8_t*>("{}"), 2));
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
        "VALUES ('int-' || ?1, ?1, 'probe', 'Probe', ?2, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        {company, storage::Blob{*sealed}}));
    // Tink integration psd2-@C, whose consent start calls no outside service.
    const std::string_view tink = R"({"client_id":"c","client_secret":"s"})";
    auto tink_sealed = integrations::encrypt_credentials(
        state_.integrations->master_key, std::span(reinterpret_cast<const std::uint8_t*>(tink.data()), tink.size()));
    ASSERT_TRUE(tink_sealed);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, config_json, created_at, "
        "updated_at) VALUES ('psd2-' || ?1, ?1, 'tink', 'Bank', ?2, '{\"redirect_uri\":\"https://x.test/cb\"}', "
        "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        {company, storage::Blob{*tink_sealed}}));
    // Its pending draft draft-@C: a balanced proposal of 4000 against 1600.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, suggested_lines_json, match_status) VALUES ('draft-' || ?1, 'int-' || ?1, ?1, "
        "'probe', 'p1', 'payment', '{}', '2024-03-05T10:00:00+00:00', ?2, 'pending_review')",
        {company, R"({"date":"2024-03-05","description":"Betaling","issues":[],"lines":[)"
                  R"({"account_id":"4000","debit":"5.00","credit":"0","description":"d"},)"
                  R"({"account_id":"1600","debit":"0","credit":"5.00","description":"c"}]})"}));
  }

  // Every row of every table, once the audit rows of earlier calls are written.
  TableContents contents() {
    if (state_.audit_writer) state_.audit_writer->flush();
    return table_contents(pool());
  }

  // Points company default's SMTP settings at `sink`.
  void use_mail_server(const mendavor::testing::SmtpSink& sink) {
    for (auto [key, value] : {std::pair<std::string_view, std::string>{"smtp_host", "127.0.0.1"},
                              {"smtp_port", std::to_string(sink.port())},
                              {"smtp_tls", "none"}}) {
      ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)",
                                 {key, value}));
    }
  }

  // Points company default's mailbox settings at `imap`.
  void use_imap_server(const mendavor::testing::ImapServer& imap) {
    for (auto [key, value] : {std::pair<std::string_view, std::string>{"mailbox_imap_host", "localhost"},
                              {"mailbox_imap_port", std::to_string(imap.port())},
                              {"mailbox_imap_username", mendavor::testing::ImapServer::kUser},
                              {"mailbox_imap_password", mendavor::testing::ImapServer::kPassword}}) {
      ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)",
                                 {key, value}));
    }
  }

  // Switches the router to a fresh copy of the books as SetUp left them.
  void fresh_books() {
    auto copy = dir_ / ("books-" + std::to_string(++copies_) + ".db");
    std::filesystem::copy_file(dir_ / "template.db", copy);
    auto opened = ledger::open_books("sqlite:" + copy.string());
    ASSERT_TRUE(opened) << opened.error().message();
    pool_ = opened->pool_handle();
    state_.pool = ledger::Books(pool_);
    build_router();
  }

  http::Response send(const WriteCase& c, const std::pair<std::string, std::string>& header) {
    std::string target = replaced(c.target, "@C", kActed);
    if (c.body.empty()) return call(c.route.substr(0, c.route.find(' ')), target, {header});
    return call(c.route.substr(0, c.route.find(' ')), target, {header, {"content-type", std::string(c.content_type)}},
                replaced(replaced(replaced(replaced(c.body, "@C", kActed), "@ID", "1"), "@IMAGE", backup_image()),
                         "@ISSUER", oidc_->issuer()));
  }

  void prepare(const WriteCase& c) {
    if (!c.prepare.empty()) ASSERT_TRUE(pool().execute(replaced(c.prepare, "@C", kActed))) << c.prepare;
  }

  // The books as SetUp left them, as a backup in the folder beside the database (backup routes).
  void place_backup() {
    std::filesystem::create_directories(dir_ / "backups");
    std::filesystem::copy_file(dir_ / "template.db", dir_ / "backups" / "mendavor_2024-01-01_00-00.db",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string backup_image() {
    std::ifstream in(dir_ / "template.db", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The answer the key table gives `caller` on `route` declaring `permission`, sent as `c`.
  static Answer expected(const KeyedRoute& route, const Caller& caller, const WriteCase& c) {
    const Permission& permission = route.permission;
    // The gate stops the writes of users read-only in the company the query names, except under
    // /api/v1/auth/ where the routes decide. Public paths pass the gate unchecked; their routes
    // decide. A write whose query names no company (the installation's bank profiles) is judged
    // by its route: there the administrators' check comes first.
    const std::string path = route.name.substr(route.name.find(' ') + 1);
    if (caller.group == "Readonly" && caller.company == kActed && !caller.api_key &&
        route.name.find(" /api/v1/auth/") == std::string::npos && !is_public_api_path(path)) {
      if (!c.target.contains("company_id=")) return {false, 403, "error.access_denied.admin_only"};
      return {false, 403, ""};
    }
    // Resolving and reopening a question thread ask for an accountant's session before the key.
    if (route.name.contains("/questions/")) {
      if (caller.api_key) return {false, 401, "error.unauthorized"};
      // The role counts the groups of every company: Klant and Readonly members are clients.
      if (caller.group == "Klant" || caller.group == "Readonly") {
        return {false, 403, "error.question.client_cannot_resolve"};
      }
    }
    const bool by_default = permission.scope == Permission::Scope::Default;
    if (by_default && caller.api_key) return {false, 401, "error.auth.invalid_session"};  // keys never administer
    auto keys = default_group_permissions(caller.group);
    auto granted = [&](std::string_view key) { return !key.empty() && std::ranges::find(keys, key) != keys.end(); };
    const bool holds = caller.company == kActed && (granted(permission.key) || granted(permission.alternative_key));
    if (holds) return {true, 0, ""};
    if (by_default) return {false, 403, "error.access_denied.admin_only"};
    return {false, 400, "error.permission_denied"};
  }

  static Answer answer_of(const http::Response& response) {
    if (response.status >= 200 && response.status < 300) return {true, 0, ""};
    const json::Value body = body_json(response);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return {false, response.status, error && error->is_string() ? error->as_string() : response.body};
  }

  void TearDown() override {
    ::unsetenv("MENDAVOR_RATES_URL");
    ApiTest::TearDown();
  }

  std::pair<std::string, std::string> admin_;
  std::unique_ptr<mendavor::testing::StubHttpServer> rates_;
  std::unique_ptr<mendavor::testing::OidcStubProvider> oidc_;
  std::vector<Caller> callers_;
  int copies_ = 0;
};

const WriteCase* case_of(std::string_view route) {
  for (const WriteCase& c : kCases) {
    if (c.route == route) return &c;
  }
  return nullptr;
}

TEST_P(WritePermissionTest, AllowsExactlyTheHoldersOfItsKeyAndRefusalsWriteNothing) {
  const KeyedRoute& route = GetParam();
  const WriteCase* c = case_of(route.name);
  ASSERT_NE(c, nullptr) << "no case for the write route " << route.name << ": add one to kCases";
  mendavor::testing::SmtpSink sink;
  if (c->needs_mail_server) {
    if (!mendavor::testing::SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
    sink.start(dir_ / "sink");
    use_mail_server(sink);
  }
  mendavor::testing::ImapServer imap;
  if (c->needs_imap_server) {
    if (!mendavor::testing::ImapServer::available())
      MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
    imap.start(dir_ / "imap");
    use_imap_server(imap);
  }

  if (c->needs_backup) place_backup();
  prepare(*c);
  const TableContents before = contents();
  for (const Caller& caller : callers_) {
    SCOPED_TRACE(fmt::format("{} of {}", caller.group, caller.company));
    Answer want = expected(route, caller, *c);
    if (want.allowed) continue;
    Answer got = answer_of(send(*c, caller.header));
    EXPECT_EQ(std::tie(got.allowed, got.status, got.error), std::tie(want.allowed, want.status, want.error));
    EXPECT_TRUE(contents() == before) << "a refused call changed the books";
  }

  // Each allowed call on its own copy of the books, so that none depends on another.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> allowed = {{"Admin of default", admin_}};
  for (const Caller& caller : callers_) {
    if (!expected(route, caller, *c).allowed) continue;
    allowed.push_back({fmt::format("{} of {}", caller.group, caller.company), caller.header});
  }
  for (const auto& [who, header] : allowed) {
    SCOPED_TRACE(who);
    fresh_books();
    if (c->needs_mail_server) use_mail_server(sink);
    if (c->needs_imap_server) use_imap_server(imap);
    if (c->needs_backup) place_backup();
    prepare(*c);
    auto response = send(*c, header);
    EXPECT_TRUE(answer_of(response).allowed) << response.status << " " << response.body;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKeyedWriteRoute, WritePermissionTest, ::testing::ValuesIn(keyed_write_routes()),
                         [](const ::testing::TestParamInfo<KeyedRoute>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A write route that checks no key is a decision to be seen here, not a default: each one states
// why no key applies, on one of the known grounds, in the words this table expects.
TEST(WriteRouteTableTest, EveryWriteRouteWithoutAKeyStatesWhyNoKeyApplies) {
  Router router;
  mount_api_routes(router);
  std::set<std::string> unkeyed;
  for (const Endpoint* endpoint : write_endpoints(router)) {
    if (endpoint->permission.has_key()) continue;
    const std::string name = endpoint->method + " " + endpoint->path;
    const std::string_view reason = endpoint->permission.reason;
    unkeyed.insert(name);
    auto known = kUnkeyed.find(name);
    EXPECT_NE(known, kUnkeyed.end()) << name << " checks no key: give it its key, or state here why none applies";
    if (known != kUnkeyed.end()) EXPECT_EQ(reason, known->second) << name;
    EXPECT_TRUE(std::ranges::any_of(kNoKeyGrounds, [&](std::string_view ground) { return reason.starts_with(ground); }))
        << name << " states no ground on which no key applies: \"" << reason << "\"";
  }
  for (const auto& [name, reason] : kUnkeyed) EXPECT_TRUE(unkeyed.contains(name)) << name << " has a key now";
}

class CompanyKeyTest : public ApiTest {
 protected:
  static std::string booking(std::string_view company) {
    return replaced(replaced(kBooking, "@C", company), "@ID", "0");
  }
  http::Response book(std::string_view company, const std::pair<std::string, std::string>& header) {
    return call_json("POST", fmt::format("/api/v1/journals/book?company_id={}", company), {header}, booking(company));
  }
  std::int64_t count(std::string_view sql) { return pool().fetch_int(sql).value_or(-1); }
};

// The read-only rule is decided in the company acted on: this user is read-only in `default` and
// keeps the books of acme.
TEST_F(CompanyKeyTest, AReadonlyMemberOfDefaultWhoKeepsTheBooksOfAcmeBooksOnlyInAcme) {
  seed_accounts({"1600", "4000"});
  auto user = session_header(
      add_session(add_user("both", {{"default", "Readonly"}, {"acme", "Boekhouder"}}, {"default", "acme"})));
  ASSERT_TRUE(users::is_read_only_in_company(pool(), "user-both", "default"));
  ASSERT_FALSE(users::is_read_only_in_company(pool(), "user-both", "acme"));

  auto refused = book("default", user);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);

  EXPECT_EQ(book("acme", user).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 1);
}

TEST_F(CompanyKeyTest, ACompanyThatDoesNotExistIsNotFoundAndDrawsNoNumber) {
  auto admin = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  for (std::string_view company : {"nope", "Default"}) {
    SCOPED_TRACE(company);
    auto refused = call_json("POST", "/api/v1/journals/book", {admin}, booking(company));
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(json::to_string(*body_json(refused).find("error_params")),
              fmt::format(R"({{"entity":"Company","id":"{}"}})", company));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM sequences WHERE company_id <> 'default'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
