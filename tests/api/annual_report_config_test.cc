// The annual report configuration as one JSON document: GET /config/export and POST
// /config/import, and the copy of a company's configuration into another one through them.
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "annual_report_fixture.h"
#include "core/clock.h"
#include "json/writer.h"

namespace mendavor::api::testing {
namespace {

// Runs export and import requests against a database and judges the result twice: by the exact
// JSON that comes back and by SQL over the tables. Most import tests first call
// build_default_configuration(), so `default` holds a known set of rows, then export it, wrap that
// document in an import body and compare row counts, ids and links afterwards. The helpers in the
// fixture class keep this short: export_of() fetches, kind() and text_of() pick members out,
// counts_of() gives a fingerprint of one company. Exact strings are compared on purpose, so member
// order, defaults and stored number texts are part of what is held fixed.
constexpr std::string_view kEmptyKinds =
    R"("sections":[],"section_accounts":[],"texts":[],"stakeholders":[],"profit_shares":[],"fixed_assets":[],)"
    R"("suggestion_rules":[],"exclusion_rules":[]})";

// Helpers shared by the tests below. Those that return a value can only use EXPECT, because a
// gtest ASSERT needs a void function; after a failed request they go on with what they got.
class AnnualReportConfigTest : public AnnualReportApiTest {
 protected:
  // `extra` is appended straight after the company id, so it must bring its own leading "&", as in
  // "&include_global_rules=true".
  json::Value export_of(std::string_view company, std::string_view extra = "") {
    auto answer = get(fmt::format("/config/export?company_id={}{}", company, extra));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return body_json(answer);
  }
  // Returns a reference into `document`, so the document must be held in a variable for as long as
  // the array is used. A missing member and one that is no array both yield the shared empty
  // array; tests therefore check the size with ASSERT before they take front() or [0].
  static const json::Value::Array& kind(const json::Value& document, std::string_view name) {
    static const json::Value::Array kNone;
    const json::Value* member = document.find(name);
    return member && member->is_array() ? member->as_array() : kNone;
  }
  static std::string text_of(const json::Value& object, std::string_view name) {
    const json::Value* member = object.find(name);
    return member && member->is_string() ? member->as_string() : "<none>";
  }

  // Sends the request with the fixture's own session, which acts as an installation administrator.
  // Tests about lesser rights use call_json() with another session header instead.
  http::Response import(std::string_view body) { return post("/config/import", body); }

  // The company's rows of the eight kinds, counted.
  std::vector<std::int64_t> counts_of(std::string_view company) {
    std::vector<std::int64_t> counts;
    // The order of this list is the order of the numbers in the expected vectors: sections,
    // placements, texts, stakeholders, profit shares, assets, suggestion rules, exclusion rules.
    // Changing it changes the meaning of every literal such as {23, 1, 7, 1, 1, 0, 0, 0}.
    for (std::string_view table :
         {"annual_report_sections", "annual_report_section_accounts", "annual_report_texts", "stakeholders",
          "partner_profit_shares", "fixed_assets", "account_suggestion_rules", "account_exclusion_rules"}) {
      // A table name cannot be a bound parameter, hence the formatting; the company is bound.
      // Global rules carry a NULL company_id, so they never enter these counts.
      counts.push_back(count(fmt::format("SELECT COUNT(*) FROM {} WHERE company_id = ?1", table), {company}));
    }
    return counts;
  }

  // The sections of the company holding the account, by label.
  std::vector<std::string> sections_holding(std::string_view company, std::string_view account) {
    // The company filter is on the placement, not on the section, so a placement that points into
    // another company's section would show up here as well.
    auto rows = pool().fetch_all(
        "SELECT s.label FROM annual_report_section_accounts sa JOIN annual_report_sections s ON s.id = sa.section_id "
        "WHERE sa.company_id = ?1 AND sa.account_id = ?2 ORDER BY s.label",
        {company, account});
    EXPECT_TRUE(rows);
    std::vector<std::string> labels;
    // A failed query has already been reported by the EXPECT above; value_or() then gives an empty
    // list, so the loop does not touch a missing result.
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) labels.push_back(*row.lenient_text("label"));
    return labels;
  }

  // Finds the section by label alone, without its parent key, so it suits labels that occur once
  // in the company. Ids are looked up at run time because the database assigns them.
  std::int64_t section_id(std::string_view company, std::string_view label) {
    return count("SELECT id FROM annual_report_sections WHERE company_id = ?1 AND label = ?2", {company, label});
  }

  // Company `default` with the bv template, account 8000 in "Netto-omzet", stakeholder "Vennoot A"
  // (id sh-a) with its 2024 share, and fixed asset fa-1.
  void build_default_configuration() {
    // The template comes first: it creates the "Netto-omzet" section whose id the next request
    // needs. An ASSERT that fails in here leaves only this helper, and the calling test carries
    // on.
    ASSERT_EQ(post("/apply-template?legal_form=bv", "").status, 200);
    auto placed =
        post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000","sub_label":"Omzet hoog"}})",
                                               section_id("default", "Netto-omzet")));
    ASSERT_EQ(placed.status, 200) << placed.body;
    // Written by SQL so that the ids are the fixed texts sh-a and fa-1, which tests later compare
    // with renewed or kept ids. Columns not named here take the table defaults that the export
    // test expects. The stakeholder has to exist before the profit share below refers to it.
    ASSERT_TRUE(
        pool().execute_batch("INSERT INTO stakeholders (id, company_id, name, share_pct, capital_account_id) "
                             "VALUES ('sh-a', 'default', 'Vennoot A', '50.00', '0600');"
                             "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) "
                             "VALUES ('fa-1', 'default', 'Bus', '2024-01-01', '30000.00');"));
    auto share = post("/profit-shares", R"({"stakeholder_id":"sh-a","fiscal_year":2024,"share_pct":"50.00",)"
                                        R"("fixed_interest_amount":"1200.50"})");
    ASSERT_EQ(share.status, 200) << share.body;
  }
};

// ---------------------------------------------------------------- export

TEST_F(AnnualReportConfigTest, AFreshDatabaseExportsEmptyKindsInOrderAndTheGlobalRulesOnlyWhenAsked) {
  // The clock is pinned so that the whole body can be compared, time stamp included. Only EXPECTs
  // stand between here and the release below, so a mismatch still reaches
  // set_for_testing(std::nullopt).
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-01T09:15:02+00:00"));
  // Without parameters the company is `default` and the global rules are left out. A time on a
  // whole second is written without a fraction; the next case shows .125 being written as three
  // digits.
  EXPECT_EQ(get("/config/export").body,
            std::string(R"({"version":1,"exported_at":"2026-03-01T09:15:02+00:00","source_company_id":"default",)"
                        R"("include_global_rules":false,)") +
                std::string(kEmptyKinds));
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-01T09:15:02.125+00:00"));
  EXPECT_EQ(text_of(export_of("default", "&include_global_rules=false"), "exported_at"),
            "2026-03-01T09:15:02.125+00:00");
  // Back on the real clock the time is unknown, so only the UTC offset at its end can be checked.
  clock::set_for_testing(std::nullopt);
  EXPECT_TRUE(text_of(export_of("default"), "exported_at").ends_with("+00:00"));

  const json::Value global = export_of("default", "&include_global_rules=true");
  EXPECT_EQ(global.find("include_global_rules")->as_bool(), true);
  // A fresh database already holds 35 global suggestion rules and 8 global exclusion rules. Later
  // tests build on these two numbers, so a change to the seeded rules has to be followed there
  // too.
  ASSERT_EQ(kind(global, "suggestion_rules").size(), 35u);
  ASSERT_EQ(kind(global, "exclusion_rules").size(), 8u);
  EXPECT_EQ(json::to_string(kind(global, "suggestion_rules").front()),
            R"({"scope":"global","prefix":"00","account_type":"Balance","section_label":"Materiele vaste activa",)"
            R"x("priority":100,"notes":"Vaste activa (inventaris, apparatuur, etc.)"})x");
  EXPECT_EQ(json::to_string(kind(global, "exclusion_rules").front()),
            R"({"scope":"global","match_type":"prefix","pattern":"999","target_scope":"all",)"
            R"x("notes":"99xxx: technische/afsluit-/tussenrekeningen (decimaal stelsel NL)"})x");

  // The query reading refuses before the handler runs; other keys are ignored.
  for (std::string_view query : {"include_global_rules=yes", "include_global_rules=true&include_global_rules=true",
                                 "company_id=a&company_id=b"}) {
    // "yes" is not accepted as a boolean, and a known key given twice is refused even when both
    // values agree.
    auto refused = get(fmt::format("/config/export?{}", query));
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_TRUE(refused.body.starts_with("Failed to deserialize query string: ")) << refused.body;
  }
  EXPECT_EQ(get("/config/export?fiscal_year=2024").status, 200);
}

TEST_F(AnnualReportConfigTest, TheExportWritesEveryKindsMembersInOrderWithStoredTexts) {
  build_default_configuration();
  // Sets up rows that the export must convert or leave out. show_detail = 2 must come out as the
  // JSON value true, and the rule with prefix 82 belongs to acme, so only the one with prefix 81
  // may appear for `default`.
  ASSERT_TRUE(pool().execute_batch(
      "UPDATE annual_report_sections SET show_detail = 2 WHERE company_id = 'default' AND label = 'Voorraden';"
      "INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, section_label) "
      "VALUES ('company', 'default', '81', 'ProfitLoss', 'Netto-omzet'), ('company', 'acme', '82', 'any', 'X');"
      "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern) "
      "VALUES ('company', 'default', 'keyword', 'privé');"
      // A placement whose section belongs to another company is not exported.
      "INSERT INTO annual_report_sections (id, company_id, parent, label) VALUES (900, 'acme', 'pl_tax', 'Vpb');"
      "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (900, 'default', '9')"));
  const json::Value document = export_of("default");
  ASSERT_EQ(kind(document, "sections").size(), 23u);
  // By parent key, then sort order.
  EXPECT_EQ(json::to_string(kind(document, "sections")[0]),
            fmt::format(R"({{"local_id":{},"parent":"balance_assets","sort_order":10,"label":"Materiele vaste activa",)"
                        R"("show_detail":true,"calculated":false,"calculated_formula":null}})",
                        section_id("default", "Materiele vaste activa")));
  EXPECT_EQ(text_of(kind(document, "sections")[1], "label"), "Voorraden");
  EXPECT_TRUE(kind(document, "sections")[1].find("show_detail")->as_bool());
  EXPECT_EQ(json::to_string(kind(document, "section_accounts")),
            fmt::format(R"([{{"section_local_id":{},"section_parent":"pl_revenue","section_label":"Netto-omzet",)"
                        R"("account_id":"8000","sub_label":"Omzet hoog","sort_order":0}}])",
                        section_id("default", "Netto-omzet")));
  EXPECT_EQ(kind(document, "texts").size(), 7u);
  // The INSERT in the helper gave neither role, interest rate nor sort order: "partner", "0" and 0
  // are the table's defaults. Percentages stay strings, so "50.00" keeps its two decimals.
  EXPECT_EQ(json::to_string(kind(document, "stakeholders")),
            R"([{"id":"sh-a","name":"Vennoot A","role":"partner","share_pct":"50.00","capital_account_id":"0600",)"
            R"("current_account_id":null,"interest_rate_pct":"0","sort_order":0}])");
  EXPECT_EQ(json::to_string(kind(document, "profit_shares")),
            R"([{"stakeholder_id":"sh-a","fiscal_year":2024,"share_pct":"50.00","fixed_interest_amount":"1200.50",)"
            R"("notes":null}])");
  // Unset columns show here as well: linear over 5 years with residual value "0" come from the
  // table, while columns without a default are written as null rather than omitted.
  EXPECT_EQ(json::to_string(kind(document, "fixed_assets")),
            R"([{"id":"fa-1","description":"Bus","category":null,"purchase_date":"2024-01-01",)"
            R"("purchase_price":"30000.00","depreciation_method":"linear","depreciation_years":5,)"
            R"("asset_account_id":null,"accumulated_depreciation_account_id":null,"expense_account_id":null,)"
            R"("disposed_date":null,"residual_value":"0","notes":null}])");
  EXPECT_EQ(json::to_string(kind(document, "suggestion_rules")),
            R"([{"scope":"company","prefix":"81","account_type":"ProfitLoss","section_label":"Netto-omzet",)"
            R"("priority":0,"notes":null}])");
  EXPECT_EQ(json::to_string(kind(document, "exclusion_rules")),
            R"([{"scope":"company","match_type":"keyword","pattern":"privé","target_scope":"pl_all","notes":null}])");
  // With the global rules, the company's own come along.
  const json::Value global = export_of("default", "&include_global_rules=true");
  // The 35 global rules plus the one of `default` make 36, and 8 plus 1 make 9; acme's rule is
  // still absent.
  EXPECT_EQ(kind(global, "suggestion_rules").size(), 36u);
  EXPECT_EQ(kind(global, "exclusion_rules").size(), 9u);
}

// ---------------------------------------------------------------- import

TEST_F(AnnualReportConfigTest, ACopyIntoAnotherCompanyMapsSectionsAndStakeholdersAndRepeatsAsANoOp) {
  build_default_configuration();
  const json::Value source = export_of("default");
  // No mode is given, so this also covers the default, which the answer reports as "merge". The
  // exported document is passed as an argument and not as part of the format string, so its braces
  // are not read as placeholders.
  const std::string body = fmt::format(R"({{"company_id":"acme","data":{}}})", json::to_string(source));
  auto imported = import(body);
  EXPECT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.body, R"({"status":"imported","target_company_id":"acme","mode":"merge"})");

  const json::Value copy = export_of("acme");
  EXPECT_EQ(text_of(copy, "source_company_id"), "acme");
  EXPECT_EQ(kind(copy, "sections").size(), 23u);
  ASSERT_EQ(kind(copy, "section_accounts").size(), 1u);
  const json::Value& placement = kind(copy, "section_accounts")[0];
  // The placement must point at acme's own new section. The next line makes sure the two companies
  // really have different ids, since otherwise a link to the source's section would pass
  // unnoticed.
  EXPECT_EQ(placement.find("section_local_id")->as_i64(), section_id("acme", "Netto-omzet"));
  EXPECT_NE(section_id("acme", "Netto-omzet"), section_id("default", "Netto-omzet"));
  EXPECT_EQ(text_of(placement, "account_id"), "8000");
  EXPECT_EQ(text_of(placement, "sub_label"), "Omzet hoog");
  // Whole arrays can be compared because texts carry no id that differs between the companies.
  EXPECT_EQ(kind(copy, "texts"), kind(source, "texts"));
  ASSERT_EQ(kind(copy, "stakeholders").size(), 1u);
  const std::string new_id = text_of(kind(copy, "stakeholders")[0], "id");
  EXPECT_EQ(text_of(kind(copy, "stakeholders")[0], "name"), "Vennoot A");
  // sh-a is already taken by `default`, so the copy gets a random id. The pattern is that of a
  // version 4 UUID: a 4 opens the third group, and one of 8, 9, a or b the fourth.
  EXPECT_TRUE(
      std::regex_match(new_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << new_id;
  // The document named sh-a; the share must have been rewritten to the id the stakeholder received
  // in acme.
  EXPECT_EQ(json::to_string(kind(copy, "profit_shares")),
            fmt::format(R"([{{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"50.00",)"
                        R"("fixed_interest_amount":"1200.50","notes":null}}])",
                        new_id));
  // The asset's id is still the source's, so it is not copied; the source keeps it.
  EXPECT_TRUE(kind(copy, "fixed_assets").empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets WHERE id = 'fa-1' AND company_id = 'default'"), 1);

  const auto after_one = counts_of("acme");
  // The sixth number is 0 because the asset was not copied. The extra parentheses keep the
  // preprocessor from splitting the macro argument at the commas inside the braces.
  EXPECT_EQ(after_one, (std::vector<std::int64_t>{23, 1, 7, 1, 1, 0, 0, 0}));
  // On the second run the document still says sh-a while acme's row has a generated id, so the
  // stakeholder cannot be recognised by id. It is matched by name, and the unchanged counts show
  // that no second one was added.
  ASSERT_EQ(import(body).status, 200);
  EXPECT_EQ(counts_of("acme"), after_one);
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>{23, 1, 7, 1, 1, 1, 0, 0}));
}

TEST_F(AnnualReportConfigTest, ReplaceIntoTheSameCompanyRenewsIdsAndKeepsAssetIds) {
  build_default_configuration();
  const std::int64_t old_section = section_id("default", "Netto-omzet");
  const json::Value source = export_of("default");
  // The body names no company, so the target is the document's source_company_id, here `default`
  // itself.
  auto replaced = import(fmt::format(R"({{"mode":"replace","data":{}}})", json::to_string(source)));
  EXPECT_EQ(replaced.body, R"({"status":"imported","target_company_id":"default","mode":"replace"})");
  const json::Value after = export_of("default");
  // The old rows are deleted and inserted anew, so the section id grows. Anything that keeps a
  // section id across a replace would point at nothing.
  EXPECT_GT(section_id("default", "Netto-omzet"), old_section);
  EXPECT_EQ(sections_holding("default", "8000"), std::vector<std::string>{"Netto-omzet"});
  const std::string renewed = text_of(kind(after, "stakeholders")[0], "id");
  EXPECT_NE(renewed, "sh-a");
  // Section and stakeholder ids both change, so the links have to be rebuilt from the ids in the
  // document; a share still holding sh-a would have lost its owner.
  EXPECT_EQ(text_of(kind(after, "profit_shares")[0], "stakeholder_id"), renewed);
  // The asset keeps its id, unlike in the copy to acme: the replace removes the company's own row
  // first, which frees fa-1 for the insert.
  EXPECT_EQ(kind(after, "fixed_assets"), kind(source, "fixed_assets"));
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>{23, 1, 7, 1, 1, 1, 0, 0}));
}

TEST_F(AnnualReportConfigTest, ReplaceWithAnEmptyDocumentEmptiesTheCompanyAndAFailedImportLeavesItWhole) {
  build_default_configuration();
  const json::Value source = export_of("default");
  ASSERT_EQ(import(fmt::format(R"({{"company_id":"acme","data":{}}})", json::to_string(source))).status, 200);
  // A copy from `default` brings no company rules, so one of each kind is added here. That way the
  // replace below has rules to delete as well, and the last two counts become 1.
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO account_suggestion_rules (scope, company_id, prefix, section_label) "
                           "VALUES ('company', 'acme', '81', 'Netto-omzet');"
                           "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern) "
                           "VALUES ('company', 'acme', 'prefix', '998');"));
  const auto before = counts_of("acme");
  EXPECT_EQ(before, (std::vector<std::int64_t>{23, 1, 7, 1, 1, 0, 1, 1}));

  // A section without parent fails the whole import, the deletions of "replace" included.
  auto failed = import(R"({"company_id":"acme","mode":"replace","data":{"texts":[{"key":"x","value":"y"}],)"
                       R"("sections":[{"local_id":1,"label":"Zonder ouder"}]}})");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(error_key(failed), "error.validation");
  EXPECT_EQ(counts_of("acme"), before);

  // The number is taken before the replace and compared after it, which shows that emptying one
  // company leaves the rules shared by all in place.
  const std::int64_t globals = count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global'");
  auto emptied = import(R"({"company_id":"acme","mode":"replace","data":{}})");
  EXPECT_EQ(emptied.body, R"({"status":"imported","target_company_id":"acme","mode":"replace"})");
  const std::string empty = get("/config/export?company_id=acme").body;
  // The comparison starts at "sections" because the members before it include the time of export,
  // which is not pinned here.
  EXPECT_EQ(empty.substr(empty.find(R"("sections")")), kEmptyKinds);
  // Round brackets give eight zeros; with braces this would be a vector of the two numbers 8 and
  // 0.
  EXPECT_EQ(counts_of("acme"), (std::vector<std::int64_t>(8, 0)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global'"), globals);
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>{23, 1, 7, 1, 1, 1, 0, 0}));

  // "Replace" is not "replace": a merge that adds nothing.
  ASSERT_EQ(import(fmt::format(R"({{"company_id":"acme","data":{}}})", json::to_string(source))).status, 200);
  // The mode is compared by exact case and echoed as it was sent. A null `data` counts as an empty
  // document, so the 23 sections just copied remain.
  auto merged = import(R"({"company_id":"acme","mode":"Replace","data":null})");
  EXPECT_EQ(merged.body, R"({"status":"imported","target_company_id":"acme","mode":"Replace"})");
  EXPECT_EQ(counts_of("acme")[0], 23);
}

// An account sits in one section of a company: the import moves it rather than adding a second
// placement, so that the figures count it once.
TEST_F(AnnualReportConfigTest, AnImportedPlacementMovesTheAccountOutOfItsOtherSection) {
  build_default_configuration();
  ASSERT_EQ(sections_holding("default", "8000"), std::vector<std::string>{"Netto-omzet"});
  // The document has no sections, so local id 77 maps to nothing and the first placement is found
  // by parent and label. The second names a label that does not exist, and the third has an
  // unmapped id with neither parent nor label to fall back on.
  auto imported = import(R"({"data":{"section_accounts":[{"section_local_id":77,"section_parent":"pl_cost_of_sales",)"
                         R"("section_label":"Kostprijs van de omzet","account_id":"8000","sort_order":3},)"
                         R"({"section_parent":"pl_tax","section_label":"Bestaat niet","account_id":"8100"},)"
                         R"({"section_local_id":5,"account_id":"8200"}]}})");
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(sections_holding("default", "8000"), std::vector<std::string>{"Kostprijs van de omzet"});
  // A placement whose section cannot be found is skipped silently.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_section_accounts WHERE account_id IN ('8100', '8200')"), 0);
}

TEST_F(AnnualReportConfigTest, ExistingSectionsAndStakeholdersKeepTheirOwnFieldsOnAMerge) {
  build_default_configuration();
  // One document with many cases. "Netto-omzet" and "Vennoot A" already exist and must keep their
  // fields, yet their document ids 4 and doc-a still have to be mapped, because placements and
  // shares refer to them. Elements with an empty id or key are skipped.
  auto imported = import(
      R"({"data":{"sections":[{"local_id":4,"parent":"pl_revenue","label":"Netto-omzet","sort_order":99,)"
      R"("show_detail":false,"calculated":true,"calculated_formula":"f"},)"
      R"({"local_id":3.0,"parent":"pl_tax","label":"Vpb","show_detail":null}],)"
      R"("section_accounts":[{"section_local_id":4,"account_id":"8001"},{"section_local_id":0,"account_id":"9500"}],)"
      R"("stakeholders":[{"id":"doc-a","name":"Vennoot A","share_pct":"10"},{"id":"","name":"Leeg"},)"
      R"({"id":"doc-b","name":"Vennoot B","role":"shareholder","share_pct":25}],)"
      R"("profit_shares":[{"stakeholder_id":"doc-a","fiscal_year":2025,"share_pct":"40"},)"
      R"({"stakeholder_id":"doc-b","fiscal_year":2024},{"stakeholder_id":"doc-b","fiscal_year":0},)"
      R"({"stakeholder_id":"doc-b","fiscal_year":4294969320},{"stakeholder_id":"sh-a","fiscal_year":2026}],)"
      R"("texts":[{"key":"","value":"x"},{"key":"employees_note"}]}})");
  ASSERT_EQ(imported.status, 200) << imported.body;
  // Packs three columns into one number: sort order 10, show_detail 1 and calculated 0 give 100 +
  // 2 + 0 = 102. Had the document's values been taken over, it would be 990 + 0 + 1 = 991.
  EXPECT_EQ(count("SELECT sort_order * 10 + show_detail * 2 + calculated FROM annual_report_sections "
                  "WHERE company_id = 'default' AND label = 'Netto-omzet'"),
            102);
  // Absent and null switches take their defaults; 3.0 is no whole number, so local id 0 maps Vpb.
  EXPECT_EQ(count("SELECT show_detail * 2 + calculated FROM annual_report_sections WHERE label = 'Vpb'"), 2);
  EXPECT_EQ(sections_holding("default", "8001"), std::vector<std::string>{"Netto-omzet"});
  EXPECT_EQ(sections_holding("default", "9500"), std::vector<std::string>{"Vpb"});
  // The document offered 10 for "Vennoot A"; the stored 50.00 stays, since a merge only fills in
  // stakeholders that are missing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders WHERE company_id = 'default' AND share_pct = '50.00'"), 1);
  // A share_pct that is no string takes the default.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders WHERE name = 'Vennoot B' AND share_pct = '100.00' "
                  "AND role = 'shareholder'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders WHERE name = 'Leeg'"), 0);
  // The three years are 2024 from the helper, 2025 through doc-a, which maps to sh-a by name, and
  // 2026 through sh-a itself, an id that is not in the document but belongs to the target company.
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares WHERE stakeholder_id = 'sh-a'"), 3);
  // The share for 2024 came without amounts, so both are stored as the text '0'.
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares p JOIN stakeholders s ON s.id = p.stakeholder_id "
                  "WHERE s.name = 'Vennoot B' AND p.fiscal_year = 2024 AND p.share_pct = '0' "
                  "AND p.fixed_interest_amount = '0'"),
            1);
  // Three for sh-a and one for "Vennoot B". Year 0 and 4294969320, which is 2^32 + 2024 and does
  // not fit 32 bits, add no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares WHERE company_id = 'default'"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE key = 'employees_note' AND value = ''"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE key = ''"), 0);
}

// A profit share names a stakeholder of the document, or one of the target company's own; an id of
// another company's stakeholder fails the import and nothing of it stays.
TEST_F(AnnualReportConfigTest, AProfitShareOfAnotherCompanysStakeholderFailsTheImport) {
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO stakeholders (id, company_id, name) VALUES ('sh-acme', 'acme', 'Vennoot X');"));
  // The text stands in the document so that there is something valid to undo: the counts below
  // must be zero although only the share is refused.
  auto refused = import(R"({"data":{"texts":[{"key":"k","value":"v"}],)"
                        R"("profit_shares":[{"stakeholder_id":"sh-acme","fiscal_year":2024,"share_pct":"10"}]}})");
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.body, R"({"error":"Stakeholder 'sh-acme' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"Stakeholder","id":"sh-acme"}})");
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>(8, 0)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares"), 0);
}

TEST_F(AnnualReportConfigTest, ValuesTheTablesRefuseFailTheWholeImport) {
  // Each fragment has one value outside the allowed set. The first and the fifth differ from a
  // valid value only in the case of a letter, so these values are not normalised before they are
  // stored.
  const std::string_view documents[] = {
      R"({"sections":[{"parent":"Pl_revenue","label":"a"}]})",
      R"({"stakeholders":[{"id":"s","name":"n","role":"boss"}]})",
      R"({"fixed_assets":[{"id":"f","description":"d","purchase_date":"2024-01-01","depreciation_method":"degressive"}]})",
      R"({"suggestion_rules":[{"prefix":"1","section_label":"x","account_type":"Asset"}]})",
      R"({"suggestion_rules":[{"scope":"Company","prefix":"1","section_label":"x"}]})",
      R"({"exclusion_rules":[{"pattern":"p","match_type":"regex"}]})",
      R"({"exclusion_rules":[{"pattern":"p","target_scope":"none"}]})",
  };
  for (std::string_view document : documents) {
    // The text written before the refused value goes too.
    auto failed = import(fmt::format(R"({{"data":{{"texts":[{{"key":"k","value":"v"}}],{}}})", document.substr(1)));
    EXPECT_EQ(failed.status, 400) << document << failed.body;
    // Counts cannot be negative, so a sum of 0 means that each table is empty. Rules are limited
    // to scope 'company' because the global ones are there from the start.
    EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets") + count("SELECT COUNT(*) FROM stakeholders") +
                  count("SELECT COUNT(*) FROM annual_report_texts") +
                  count("SELECT COUNT(*) FROM annual_report_sections") +
                  count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'company'") +
                  count("SELECT COUNT(*) FROM account_exclusion_rules WHERE scope = 'company'"),
              0)
        << document;
  }
}

// Who writes where: the body's company wins over the document's, which wins over `default`; the
// caller must reach it before anything is read; a company that does not exist is refused.
TEST_F(AnnualReportConfigTest, TheTargetCompanyComesFromTheBodyThenTheDocumentThenDefault) {
  // A source_company_id that is no string is passed over and `default` is used. The last case
  // gives the record as an array, read by position as company, mode and data. acme and beta must
  // exist in the fixture, since an unknown company is answered with 404.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"company_id":"beta","data":{"source_company_id":"acme"}})", "beta"},
      {R"({"data":{"source_company_id":"acme"}})", "acme"},
      {R"({"data":{"source_company_id":7}})", "default"},
      {R"({"company_id":null,"data":null})", "default"},
      {R"(["acme","merge",{}])", "acme"},
  };
  for (const auto& [body, target] : cases) {
    auto answer = import(body);
    EXPECT_EQ(answer.body, fmt::format(R"({{"status":"imported","target_company_id":"{}","mode":"merge"}})", target))
        << body;
  }
  auto missing = import(R"({"company_id":"nope","data":{"texts":[{"key":"k","value":"v"}]}})");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_text(missing), "Company 'nope' not found");

  // A bookkeeper of `default` only may not write into acme, whatever the query names.
  const auto jan = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  auto refused = call_json("POST", "/api/v1/annual-report/config/import", {jan},
                           R"({"company_id":"acme","data":{"texts":[{"key":"k","value":"v"}]}})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(error_key(refused), "error.access_denied");
  // Counts the texts of all companies, so it covers both the refused write to acme and the one to
  // the unknown company before it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts"), 0);

  // The reader refuses what does not fit the record before the handler runs.
  for (std::string_view body : {R"({"company_id":"acme"})", R"({"mode":null,"data":{}})", R"({"mode":1,"data":{}})",
                                R"({"company_id":5,"data":{}})", R"({"data":{},"data":{}})"}) {
    // Well-formed JSON of the wrong shape gives 422: `data` missing or given twice, a mode that is
    // null or a number, a company that is a number. A null company or null `data` is accepted, as
    // the cases above show. Text that is not JSON gives 400.
    EXPECT_EQ(import(body).status, 422) << body;
  }
  EXPECT_EQ(import("{").status, 400);
}

// Global rules are seen by every company: only an installation administrator writes them; for
// anyone else they are skipped like the other skipped elements.
TEST_F(AnnualReportConfigTest, OnlyAnInstallationAdministratorImportsGlobalRules) {
  // Each rule list holds a new global rule, a global rule that is already seeded, a company rule
  // without a scope, and one with an empty prefix or pattern that is skipped. The seeded ones are
  // given without notes, and without priority or target scope, and must still be recognised as
  // present.
  const std::string document =
      R"({"data":{"suggestion_rules":[{"scope":"global","prefix":"77","section_label":"Nieuw"},)"
      R"({"scope":"global","prefix":"00","account_type":"Balance","section_label":"Materiele vaste activa"},)"
      R"({"prefix":"78","section_label":"Eigen"},{"prefix":"","section_label":"x"}],)"
      R"("exclusion_rules":[{"scope":"global","match_type":"keyword","pattern":"nieuw"},)"
      R"({"scope":"global","match_type":"prefix","pattern":"999"},{"pattern":"997"},{"pattern":""}]}})";
  const auto jan = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  auto by_bookkeeper = call_json("POST", "/api/v1/annual-report/config/import", {jan}, document);
  ASSERT_EQ(by_bookkeeper.status, 200) << by_bookkeeper.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global'"), 35);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_exclusion_rules WHERE scope = 'global'"), 8);
  // Of the four elements in each list only the company rule is stored for the bookkeeper: 78 and
  // 997. The request still succeeds, so a caller gets no sign that global rules were left out.
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 1, 1}));

  // The administrator's import adds the new global rules once; company rules are added each time.
  for (int run = 0; run < 2; ++run) ASSERT_EQ(import(document).status, 200);
  // Only prefix 77 is new, so 35 becomes 36 on the first run and stays there on the second; the
  // exclusion rules go from 8 to 9 in the same way.
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global'"), 36);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_exclusion_rules WHERE scope = 'global'"), 9);
  // A global rule is stored without a company, even though the import itself ran for `default`.
  // Type and priority were absent and take 'any' and 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global' AND prefix = '77' "
                  "AND company_id IS NULL AND account_type = 'any' AND priority = 0"),
            1);
  // One company rule of each kind from the bookkeeper's import and one from each of the
  // administrator's two runs make 3. Company rules are not checked for duplicates, so repeating a
  // merge is only without effect for documents that contain none.
  EXPECT_EQ(counts_of("default"), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 3, 3}));
}

}  // namespace
}  // namespace mendavor::api::testing
