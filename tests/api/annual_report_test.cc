// The annual report module under /api/v1/annual-report: the section tree, the placement of
// accounts in sections, the report texts, the default texts per legal form and the application
// of the default layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "annual_report_fixture.h"

namespace mendavor::api::testing {
namespace {

// Sections are created through the HTTP API, while placements and row counts are read straight
// from the database. The tests can therefore check what was stored separately from what the API
// reports, even for a company that does not exist. `get`, `post`, `put` and `del` take paths
// relative to the module; `call` and `call_json` take the full path.
class AnnualReportTest : public AnnualReportApiTest {
 protected:
  // A section of `company` under `parent`; its id.
  std::int64_t section(std::string_view parent, std::string_view label, std::string_view company = "default") {
    // The arguments go into the JSON text unescaped, so a label with a quote or a backslash would
    // break the body. The company is sent explicitly even when it is `default`; tests of an absent
    // company build their own bodies.
    auto created =
        post("/sections", fmt::format(R"({{"company_id":"{}","parent":"{}","label":"{}"}})", company, parent, label));
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns an id. After a refusal the helper records the failure and
    // goes on, and a body without an id yields -1.
    EXPECT_EQ(created.status, 200) << created.body;
    const json::Value body = body_json(created);
    const json::Value* id = body.find("id");
    return id ? id->as_i64().value_or(-1) : -1;
  }

  // The company's placements as "section:account sub_label sort_order", by section and account.
  std::vector<std::string> placements(std::string_view company = "default") {
    // The order is by section id and then by account id as text, not by `sort_order`. An expected
    // list must follow that order: "1000" comes before "200", whatever their sort orders are.
    auto rows = pool().fetch_all(
        "SELECT section_id, account_id, sub_label, sort_order FROM annual_report_section_accounts "
        "WHERE company_id = ?1 ORDER BY section_id, account_id",
        {company});
    EXPECT_TRUE(rows);
    std::vector<std::string> shown;
    // A failed query has already been recorded by the EXPECT above. The empty fallback keeps the
    // loop from reading a result that is not there, so the caller sees an empty list beside the
    // failure.
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      // Only `sub_label` is treated as nullable, and NULL is printed as the word null. The account
      // id is printed as stored, so spaces around it show up in the expected strings.
      shown.push_back(fmt::format("{}:{} {} {}", *row.lenient_int64("section_id"), *row.lenient_text("account_id"),
                                  row.lenient_text("sub_label").value_or("null"), *row.lenient_int64("sort_order")));
    }
    return shown;
  }

  std::int64_t sections_of(std::string_view company) {
    return count("SELECT COUNT(*) FROM annual_report_sections WHERE company_id = ?1", {company});
  }
  std::int64_t texts_of(std::string_view company) {
    return count("SELECT COUNT(*) FROM annual_report_texts WHERE company_id = ?1", {company});
  }
};

// Builds the exact text the list endpoint is expected to return for one section. Tests compare
// whole bodies as strings, so the field order here is part of what they check. `formula` is pasted
// in as raw JSON: pass `null` bare, but a text with its own quotes, as in R"("f")".
std::string section_json(std::int64_t id, std::string_view company, std::string_view parent, std::int64_t order,
                         std::string_view label, bool detail = true, bool calculated = false,
                         std::string_view formula = "null") {
  // Doubled braces are literal braces in fmt. The tail `{}}}` is thus the placeholder for the
  // formula followed by the object's closing brace. The bools print as `true` and `false`, which
  // is also their JSON form.
  return fmt::format(R"({{"id":{},"company_id":"{}","parent":"{}","sort_order":{},"label":"{}","show_detail":{},)"
                     R"("calculated":{},"calculated_formula":{}}})",
                     id, company, parent, order, label, detail, calculated, formula);
}

// ---------------------------------------------------------------- the section tree

TEST_F(AnnualReportTest, ACreatedSectionTakesItsDefaultsAndListsByParentKeyThenOrderThenId) {
  EXPECT_EQ(get("/sections").body, "[]");
  auto created = post("/sections", R"({"parent":"pl_revenue","label":"Omzet"})");
  ASSERT_EQ(created.status, 200);
  const std::int64_t revenue = *body_json(created).find("id")->as_i64();
  EXPECT_EQ(created.body, fmt::format(R"({{"status":"created","id":{}}})", revenue));

  // The label keeps its outer spaces on purpose: the list below expects " Kas " back, so the blank
  // check on labels does not trim what is stored.
  auto full = post("/sections", R"({"parent":"pl_expenses","label":" Kas ","sort_order":5,"show_detail":false,)"
                                R"("calculated":true,"calculated_formula":"a - b"})");
  const std::int64_t kas = *body_json(full).find("id")->as_i64();
  // Accepted as sent: a formula without the flag, the flag without a formula.
  const std::int64_t tie1 = section("pl_expenses", "Huur");
  // Both ties have sort order 0, so only the id can put Huur before Licht. The Kas section was
  // created earlier and has a lower id, yet its order 5 must put it after them, which shows that
  // the order is compared before the id.
  const std::int64_t tie2 = section("pl_expenses", "Licht");
  auto odd = post("/sections", R"({"parent":"pl_tax","label":"Vpb","calculated_formula":"x","calculated":false})");
  const std::int64_t tax = *body_json(odd).find("id")->as_i64();
  // A section of another company, which must not turn up in the unfiltered list of `default`
  // below.
  section("balance_assets", "Kas", "acme");

  // Parent keys sort as text: pl_expenses, pl_revenue, pl_tax. Omzet was created first and is
  // still listed fourth, so creation order plays no part across parents.
  EXPECT_EQ(get("/sections").body,
            "[" + section_json(tie1, "default", "pl_expenses", 0, "Huur") + "," +
                section_json(tie2, "default", "pl_expenses", 0, "Licht") + "," +
                section_json(kas, "default", "pl_expenses", 5, " Kas ", false, true, R"("a - b")") + "," +
                section_json(revenue, "default", "pl_revenue", 0, "Omzet") + "," +
                section_json(tax, "default", "pl_tax", 0, "Vpb", true, false, R"("x")") + "]");
  EXPECT_EQ(get("/sections?parent=pl_revenue").body,
            "[" + section_json(revenue, "default", "pl_revenue", 0, "Omzet") + "]");
  // The filter is an exact match and does not validate. Wrong case, a trailing space or an empty
  // value gives an empty list with no error, and an empty `parent` is not taken as an absent one,
  // which would list everything.
  for (std::string_view parent : {"Balance", "PL_REVENUE", "pl_revenue%20", ""}) {
    EXPECT_EQ(get(fmt::format("/sections?parent={}", parent)).body, "[]") << parent;
  }
  EXPECT_EQ(get("/sections?company_id=beta").body, "[]");
  EXPECT_EQ(get("/sections?company_id=acme&parent=balance_assets").status, 200);
}

TEST_F(AnnualReportTest, CreateRefusesAParentThatIsNoRootKeyAndABlankLabelAndStoresNothing) {
  auto x = post("/sections", R"({"parent":"x","label":"a"})");
  EXPECT_EQ(x.status, 400);
  // The message lists the accepted keys in a fixed order, and the whole body is compared. The
  // second raw string needs the `x` delimiter because the text contains `)"` after pl_tax, which
  // would end a plain raw string early.
  EXPECT_EQ(
      x.body,
      R"({"error":"Invalid parent 'x' (must be one of: balance_assets, balance_liabilities, pl_revenue, )"
      R"x(pl_cost_of_sales, pl_expenses, pl_financial, pl_tax)","error_key":"error.validation","error_params":{}})x");
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"parent":"Balance_Assets","label":"a"})", "error.validation"},
      {R"({"parent":"pl_tax ","label":"a"})", "error.validation"},
      {R"({"parent":"","label":"a"})", "error.validation"},
      {R"({"parent":"x","label":"   "})", "error.validation"},  // the parent is checked first
      {R"({"parent":"pl_tax","label":"   "})", "error.annual_report.label_required"},
      {R"({"parent":"pl_tax","label":""})", "error.annual_report.label_required"},
      {R"({"parent":"pl_tax","label":"\u00a0\t"})", "error.annual_report.label_required"},
  };
  for (const auto& [body, key] : refusals) {
    auto refused = post("/sections", body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(error_key(refused), key) << body;
  }
  // On create the error text is the key itself. An update with a blank label answers differently,
  // with the text "label is required" and the key `error.validation`.
  EXPECT_EQ(error_text(post("/sections", R"({"parent":"pl_tax","label":" "})")), "error.annual_report.label_required");
  // The reader refuses what does not fit the record before the handler runs.
  EXPECT_EQ(post("/sections", R"({"parent":"pl_tax"})").status, 422);
  // The status tells how far the request got. JSON that parses but does not fit the record is 422:
  // a missing label, a string for a number, an array that is too short. Text that is not JSON is
  // 400, and a body sent through plain `call` is refused as an unsupported media type with 415.
  EXPECT_EQ(post("/sections", R"({"parent":"pl_tax","label":"a","sort_order":"1"})").status, 422);
  EXPECT_EQ(post("/sections", R"(["default","pl_tax"])").status, 422);
  EXPECT_EQ(post("/sections", "{").status, 400);
  EXPECT_EQ(call("POST", "/api/v1/annual-report/sections", {admin_}, R"({"parent":"pl_tax","label":"a"})").status, 415);
  EXPECT_EQ(sections_of("default"), 0);

  // The array form holds every field in declaration order.
  EXPECT_EQ(post("/sections", R"([null,"pl_tax","Vpb",3,false,null,null])").status, 200);
  // The order in the array is company, parent, label, sort order, detail, calculated, formula, and
  // the nulls fall back to the defaults. The literal id 1 holds because this is the first section
  // stored in the test; the refused requests above left no row behind.
  EXPECT_EQ(get("/sections").body, "[" + section_json(1, "default", "pl_tax", 3, "Vpb", false) + "]");
}

TEST_F(AnnualReportTest, TheRouterRefusesMethodsAPathDoesNotHave) {
  // The type is spelled out because a range-for cannot deduce it from nested braces. 405 rather
  // than 404 means that the path is known and only the method is wrong. PUT on /sections is in the
  // list because updates have a path of their own, /sections/update.
  for (const auto& [method, path] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{{"GET", "/sections/update"},
                                                                            {"POST", "/sections/delete"},
                                                                            {"GET", "/sections/reorder"},
                                                                            {"PUT", "/sections"},
                                                                            {"GET", "/sections/accounts/bulk"},
                                                                            {"DELETE", "/texts"},
                                                                            {"GET", "/apply-template"},
                                                                            {"POST", "/text-defaults"}}) {
    EXPECT_EQ(call(method, fmt::format("/api/v1/annual-report{}", path), {admin_}).status, 405) << method << path;
  }
}

TEST_F(AnnualReportTest, AnUpdateMergesTheSentFieldsIntoTheStoredRow) {
  auto created = post("/sections", R"({"parent":"balance_assets","label":"Kas","sort_order":7,"calculated":true,)"
                                   R"("calculated_formula":"f"})");
  const std::int64_t id = *body_json(created).find("id")->as_i64();
  // The expected row before any update, kept as text so that the update with only an id can be
  // checked against it unchanged.
  const std::string stored = section_json(id, "default", "balance_assets", 7, "Kas", true, true, R"("f")");

  // Only the id: everything is written back unchanged; null keeps the formula.
  auto same = put("/sections/update", fmt::format(R"({{"id":{},"calculated_formula":null}})", id));
  EXPECT_EQ(same.body, fmt::format(R"({{"status":"updated","id":{}}})", id));
  EXPECT_EQ(get("/sections").body, "[" + stored + "]");

  put("/sections/update", fmt::format(R"({{"id":{},"parent":"pl_financial","label":"Rente","show_detail":false,)"
                                      R"("calculated_formula":""}})",
                                      id));
  // Order 7 and the calculated flag were not sent and keep their values. The empty formula was
  // sent and replaces "f", so an empty text is a value of its own, whereas the null in the update
  // before it meant "leave as is".
  EXPECT_EQ(get("/sections").body,
            "[" + section_json(id, "default", "pl_financial", 7, "Rente", false, true, R"("")") + "]");

  // A flag stored as 5 reads as true and is written back as 5 when the update leaves it alone.
  ASSERT_TRUE(pool().execute("UPDATE annual_report_sections SET show_detail = 5 WHERE id = ?1", {id}));
  EXPECT_NE(get("/sections").body.find(R"("show_detail":true)"), std::string::npos);
  put("/sections/update", fmt::format(R"({{"id":{},"sort_order":9}})", id));
  // The listing shows any stored flag as true or false, so the 5 can only be seen in the table.
  // `count` returns the single integer a query selects, which makes it usable for a column value
  // as well as for COUNT(*).
  EXPECT_EQ(count("SELECT show_detail FROM annual_report_sections WHERE id = ?1", {id}), 5);
}

TEST_F(AnnualReportTest, AnUpdateLooksTheRowUpBeforeItChecksTheParentAndTheLabel) {
  const std::int64_t id = section("pl_revenue", "Omzet");
  const std::int64_t other = section("pl_revenue", "Omzet", "acme");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // Several bodies hold more than one error, and the expected answer shows which check comes
  // first. Id 999 with parent "x" is 404, so the lookup precedes the parent check. "Pl_revenue"
  // with an empty label reports the parent, so that check precedes the label. The first case names
  // no company and means `default`, where the acme section is not found.
  const Case cases[] = {
      {fmt::format(R"({{"id":{}}})", other), 404, fmt::format("AnnualReportSection '{}' not found", other)},
      {R"({"id":999,"parent":"x"})", 404, "AnnualReportSection '999' not found"},
      {fmt::format(R"({{"id":{},"parent":"Pl_revenue","label":""}})", id), 400,
       "Invalid parent 'Pl_revenue' (must be one of: balance_assets, balance_liabilities, pl_revenue, "
       "pl_cost_of_sales, pl_expenses, pl_financial, pl_tax)"},
      {fmt::format(R"({{"id":{},"label":""}})", id), 400, "label is required"},
      {fmt::format(R"({{"id":{},"label":"  ","sort_order":4}})", id), 400, "label is required"},
  };
  for (const Case& c : cases) {
    auto refused = put("/sections/update", c.body);
    EXPECT_EQ(refused.status, c.status) << c.body;
    EXPECT_EQ(error_text(refused), c.error) << c.body;
  }
  EXPECT_EQ(error_key(put("/sections/update", fmt::format(R"({{"id":{},"label":""}})", id))), "error.validation");
  // Order 0 here also shows that the valid `sort_order` 4, sent along with a blank label, was not
  // stored: a refused update changes no field.
  EXPECT_EQ(get("/sections").body, "[" + section_json(id, "default", "pl_revenue", 0, "Omzet") + "]");
  EXPECT_EQ(get("/sections?company_id=acme").body, "[" + section_json(other, "acme", "pl_revenue", 0, "Omzet") + "]");
}

TEST_F(AnnualReportTest, DeletingASectionTakesItsPlacementsAndASecondDeleteIsNotFound) {
  const std::int64_t a = section("pl_revenue", "Omzet");
  const std::int64_t b = section("pl_revenue", "Overige omzet");
  ASSERT_EQ(post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000"}})", a)).status, 200);
  ASSERT_EQ(post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8100"}})", b)).status, 200);

  // The section exists and the caller may use acme, but the id belongs to `default`. The delete
  // looks for id and company together, so this is a 404 and the section is still there for the
  // next line.
  EXPECT_EQ(del(fmt::format("/sections/delete?id={}&company_id=acme", a)).status, 404);
  EXPECT_EQ(del(fmt::format("/sections/delete?id={}", a)).body, fmt::format(R"({{"status":"deleted","id":{}}})", a));
  // Only the placement in the other section is left. The row for 8000 went with its section,
  // without a separate request to remove it.
  EXPECT_EQ(placements(), std::vector<std::string>{fmt::format("{}:8100 null 0", b)});
  auto again = del(fmt::format("/sections/delete?id={}", a));
  EXPECT_EQ(again.status, 404);
  // The id is a number in the success body but a string in `error_params`, so the two are written
  // differently in the expected text.
  EXPECT_EQ(again.body, fmt::format(R"({{"error":"AnnualReportSection '{}' not found","error_key":"error.not_found",)"
                                    R"("error_params":{{"entity":"AnnualReportSection","id":"{}"}}}})",
                                    a, a));
  // The account is free to go elsewhere; the other section kept its order.
  EXPECT_EQ(post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000"}})", b)).status, 200);
  EXPECT_EQ(placements(),
            (std::vector<std::string>{fmt::format("{}:8000 null 0", b), fmt::format("{}:8100 null 0", b)}));
  // An id that is no number, or none at all, is a bad request (400). The 404 above is kept for a
  // well-formed id that matches no section.
  EXPECT_EQ(del("/sections/delete?id=abc").status, 400);
  EXPECT_EQ(del("/sections/delete").status, 400);
}

TEST_F(AnnualReportTest, AReorderSetsTheSentOrdersOfTheCompanysSectionsInOneTransaction) {
  const std::int64_t a = section("balance_assets", "A");
  const std::int64_t b = section("balance_assets", "B");
  const std::int64_t foreign = section("balance_assets", "C", "acme");
  // An empty list is accepted as a reorder of nothing and is not an error.
  EXPECT_EQ(post("/sections/reorder", R"({"items":[]})").body, R"({"status":"reordered","count":0})");

  // Another company's section, or one that does not exist, is not found, and nothing is reordered.
  for (std::int64_t missing : {foreign, std::int64_t{999}}) {
    // The valid item is placed first on purpose. If the handler stored items as it went and kept
    // them on failure, section A would have order 30, and the count after the loop, which expects
    // 0, would catch it.
    auto refused = post("/sections/reorder", fmt::format(R"({{"items":[{{"id":{},"sort_order":30}},)"
                                                         R"({{"id":{},"sort_order":5}}]}})",
                                                         a, missing));
    EXPECT_EQ(refused.status, 404) << missing;
    EXPECT_EQ(error_key(refused), "error.not_found") << missing;
  }
  EXPECT_EQ(count("SELECT sort_order FROM annual_report_sections WHERE id = ?1", {a}), 0);

  // Section A is named twice, first with 30 and then with 10. The items are applied in the order
  // sent, so 10 stays, and the reported count of 3 is the number of items and not of sections.
  // With B at 1, the list then shows B before A.
  auto reordered = post("/sections/reorder", fmt::format(R"({{"items":[{{"id":{},"sort_order":30}},)"
                                                         R"({{"id":{},"sort_order":1}},{{"id":{},"sort_order":10}}]}})",
                                                         a, b, a));
  EXPECT_EQ(reordered.body, R"({"status":"reordered","count":3})");
  EXPECT_EQ(get("/sections").body, "[" + section_json(b, "default", "balance_assets", 1, "B") + "," +
                                       section_json(a, "default", "balance_assets", 10, "A") + "]");
  EXPECT_EQ(count("SELECT sort_order FROM annual_report_sections WHERE id = ?1", {foreign}), 0);

  // A statement that fails undoes the items before it.
  ASSERT_TRUE(pool().execute_batch(
      fmt::format("CREATE TRIGGER refuse_b BEFORE UPDATE ON annual_report_sections WHEN NEW.id = {} "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                  b)));
  // A is updated first and succeeds; the trigger then stops the update of B. RAISE(ABORT) in
  // SQLite undoes only its own statement and leaves the transaction open, so A returns to 10 only
  // if the handler rolls the whole transaction back.
  auto failed = post("/sections/reorder",
                     fmt::format(R"({{"items":[{{"id":{},"sort_order":2}},{{"id":{},"sort_order":3}}]}})", a, b));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(error_key(failed), "error.storage");
  EXPECT_EQ(count("SELECT sort_order FROM annual_report_sections WHERE id = ?1", {a}), 10);
}

// ---------------------------------------------------------------- the company a request acts on

TEST_F(AnnualReportTest, ABodysCompanyIsCheckedBeforeAnythingIsReadAndAMissingCompanyStoresNothing) {
  const std::int64_t acme_section = section("pl_revenue", "Omzet", "acme");
  const std::int64_t beta_section = section("pl_revenue", "Omzet", "beta");
  // The user is set up for acme alone, which makes beta and `default` both out of reach. The
  // requests below carry this session in place of the administrator's.
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  // The query string names acme in each of these calls, so a 403 can only come from the company in
  // the body.
  auto as_clerk = [&](std::string_view method, std::string_view path, std::string body) {
    return call_json(method, fmt::format("/api/v1/annual-report{}?company_id=acme", path), {clerk}, std::move(body));
  };
  // The query names a company the clerk may use; the body names one the clerk may not.
  const std::tuple<std::string_view, std::string_view, std::string> writes[] = {
      {"POST", "/sections", R"({"company_id":"beta","parent":"x","label":""})"},
      {"PUT", "/sections/update", fmt::format(R"({{"company_id":"beta","id":{},"label":"Weg"}})", beta_section)},
      {"POST", "/sections/reorder",
       fmt::format(R"({{"company_id":"beta","items":[{{"id":{},"sort_order":9}}]}})", beta_section)},
      {"POST", "/sections/accounts",
       fmt::format(R"({{"company_id":"beta","section_id":{},"account_id":" "}})", beta_section)},
      {"POST", "/sections/accounts/bulk",
       fmt::format(R"({{"company_id":"acme","mappings":[{{"section_id":{},"account_id":"8000"}},)"
                   R"({{"section_id":{},"company_id":"beta","account_id":"8000"}}]}})",
                   acme_section, beta_section)},
      {"POST", "/sections/accounts/bulk",
       fmt::format(
           R"({{"company_id":"beta","mappings":[{{"section_id":{},"company_id":"acme","account_id":"8000"}}]}})",
           acme_section)},
      {"POST", "/texts", R"({"company_id":"beta","key":"","value":"x"})"},
  };
  // Several bodies for beta also hold an error that would give 400: an unknown parent, a blank
  // account, an empty key. The 403 shows that access is checked before them. The two bulk cases
  // cover both levels: one item of beta inside an acme request, and an outer beta whose only item
  // names acme. Either is enough to refuse the whole request.
  for (const auto& [method, path, body] : writes) {
    auto denied = as_clerk(method, path, body);
    EXPECT_EQ(denied.status, 403) << path << " " << body;
  }
  // The mixed bulk request began with an item for acme that the clerk may write. It must be
  // missing as well, since one forbidden item refuses the request before anything is placed.
  EXPECT_TRUE(placements("acme").empty());
  EXPECT_TRUE(placements("beta").empty());
  EXPECT_EQ(texts_of("beta"), 0);
  EXPECT_EQ(get("/sections?company_id=beta").body,
            "[" + section_json(beta_section, "beta", "pl_revenue", 0, "Omzet") + "]");
  // The clerk's own company is reached, and an absent company is `default`, which the clerk is not listed for.
  EXPECT_EQ(as_clerk("POST", "/sections", R"({"company_id":"acme","parent":"pl_tax","label":"Vpb"})").status, 200);
  // The query still says acme here, but it does not stand in for the company missing from the
  // body.
  EXPECT_EQ(as_clerk("POST", "/sections", R"({"parent":"pl_tax","label":"Vpb"})").status, 403);

  // An administrator passes the access check for a company that does not exist; the write's key
  // check finds no company.
  for (const auto& [path, body] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"/sections", R"({"company_id":"nope","parent":"pl_tax","label":"Vpb"})"},
           {"/texts", R"({"company_id":"nope","key":"legal_form","value":"Stichting"})"}}) {
    auto refused = post(path, body);
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(refused.body, R"({"error":"Company 'nope' not found","error_key":"error.not_found",)"
                            R"("error_params":{"entity":"Company","id":"nope"}})");
  }
  // These counts use the table because there is no company whose list could be trusted to show
  // stray rows; they must stay 0 after the refused writes.
  EXPECT_EQ(sections_of("nope"), 0);
  EXPECT_EQ(texts_of("nope"), 0);
}

// ---------------------------------------------------------------- account placement

TEST_F(AnnualReportTest, AnAccountSitsInOneSectionOfItsCompanyAndAnAddMovesIt) {
  const std::int64_t a = section("pl_revenue", "A");
  const std::int64_t b = section("pl_revenue", "B");
  const std::int64_t foreign = section("pl_revenue", "A", "acme");
  // The same account number is placed in acme first, so the moves below would show it if they
  // matched on the account without the company.
  ASSERT_EQ(
      post("/sections/accounts", fmt::format(R"({{"company_id":"acme","section_id":{},"account_id":"8000"}})", foreign))
          .status,
      200);

  auto first =
      post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000","sub_label":"Omzet hoog",)"
                                             R"("sort_order":3}})",
                                             a));
  EXPECT_EQ(first.body, fmt::format(R"({{"status":"added","section_id":{},"account_id":"8000"}})", a));
  auto moved = post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000","sub_label":"x"}})", b));
  EXPECT_EQ(moved.body, fmt::format(R"({{"status":"added","section_id":{},"account_id":"8000"}})", b));
  // One row, not two: placing 8000 in B removed it from A. The order is 0 and not the earlier 3,
  // so a move writes a new placement from the request and carries nothing over from the old one.
  EXPECT_EQ(placements(), std::vector<std::string>{fmt::format("{}:8000 x 0", b)});
  // Again into the same section without the optional fields: both are reset.
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000"}})", b));
  EXPECT_EQ(placements(), std::vector<std::string>{fmt::format("{}:8000 null 0", b)});
  // The other company's placement of the same account is its own.
  EXPECT_EQ(placements("acme"), std::vector<std::string>{fmt::format("{}:8000 null 0", foreign)});

  // Ids are stored as sent and not looked up in the chart of accounts; the array form holds all five values.
  EXPECT_EQ(post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":" 1000 "}})", a)).body,
            fmt::format(R"({{"status":"added","section_id":{},"account_id":" 1000 "}})", a));
  // The array order is company, section, account, sub label, sort order. The nulls become
  // `default`, no sub label and order 0. An array with fewer values does not fit the record and is
  // refused with 422 on the next line.
  EXPECT_EQ(post("/sections/accounts", fmt::format(R"([null,{},"99999",null,null])", a)).status, 200);
  EXPECT_EQ(post("/sections/accounts", fmt::format(R"([null,{}])", a)).status, 422);
  // A space sorts before the digits, so " 1000 " precedes "99999". The two spaces before `null` in
  // the expected text are the one that ends the stored id and the separator of the format.
  EXPECT_EQ(placements(),
            (std::vector<std::string>{fmt::format("{}: 1000  null 0", a), fmt::format("{}:99999 null 0", a),
                                      fmt::format("{}:8000 null 0", b)}));
}

TEST_F(AnnualReportTest, AnAddIsRefusedForABlankAccountOrASectionOutsideTheCompany) {
  const std::int64_t a = section("pl_revenue", "A");
  const std::int64_t foreign = section("pl_revenue", "A", "acme");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // A blank account is reported even when the section does not exist, so it is checked before the
  // section. A section of another company gets the same message as one that does not exist. The
  // empty company is not replaced by `default`; that happens only when the field is absent or
  // null.
  const Case cases[] = {
      {fmt::format(R"({{"section_id":{},"account_id":"   "}})", a), 400, "account_id is required"},
      {fmt::format(R"({{"section_id":{},"account_id":""}})", a), 400, "account_id is required"},
      {R"({"section_id":999,"account_id":" "})", 400, "account_id is required"},  // before any database work
      {fmt::format(R"({{"section_id":{},"account_id":"8000"}})", foreign), 404,
       fmt::format("AnnualReportSection '{}' not found", foreign)},
      {R"({"section_id":999,"account_id":"8000"})", 404, "AnnualReportSection '999' not found"},
      // An empty company is the company with the empty id, which does not exist.
      {fmt::format(R"({{"company_id":"","section_id":{},"account_id":"8000"}})", a), 404, "Company '' not found"},
  };
  for (const Case& c : cases) {
    auto refused = post("/sections/accounts", c.body);
    EXPECT_EQ(refused.status, c.status) << c.body;
    EXPECT_EQ(error_text(refused), c.error) << c.body;
  }
  EXPECT_TRUE(placements().empty());
  EXPECT_TRUE(placements("acme").empty());
}

TEST_F(AnnualReportTest, TheListAndTheRemovalStayInsideTheCompany) {
  const std::int64_t a = section("pl_revenue", "A");
  const std::int64_t foreign = section("pl_revenue", "A", "acme");
  // The accounts are added in an order that differs from the expected listing, so insertion order
  // cannot pass for sorting. The account with order -1 shows that negative orders are accepted and
  // come before 0.
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"200"}})", a));
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"1000","sub_label":"Kas"}})", a));
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"0500","sort_order":-1}})", a));
  post("/sections/accounts", fmt::format(R"({{"company_id":"acme","section_id":{},"account_id":"300"}})", foreign));

  // By sort order, then by account id as text: 1000 before 200.
  EXPECT_EQ(get(fmt::format("/sections/accounts?section_id={}", a)).body,
            fmt::format(
                R"([{{"section_id":{0},"company_id":"default","account_id":"0500","sub_label":null,"sort_order":-1}},)"
                R"({{"section_id":{0},"company_id":"default","account_id":"1000","sub_label":"Kas","sort_order":0}},)"
                R"({{"section_id":{0},"company_id":"default","account_id":"200","sub_label":null,"sort_order":0}}])",
                a));
  // Listing a section of another company, or one that does not exist, gives an empty list and no
  // 404. A `section_id` that is absent or no number is still a bad request.
  EXPECT_EQ(get(fmt::format("/sections/accounts?section_id={}", foreign)).body, "[]");
  EXPECT_EQ(get("/sections/accounts?section_id=999").body, "[]");
  EXPECT_EQ(get("/sections/accounts").status, 400);
  EXPECT_EQ(get("/sections/accounts?section_id=x").status, 400);

  // Account 300 really is placed in this section, but for acme. The request names no company and
  // so acts on `default`, where there is no such placement; the next line checks that acme's row
  // survived.
  EXPECT_EQ(del(fmt::format("/sections/accounts/delete?section_id={}&account_id=300", foreign)).status, 404);
  EXPECT_EQ(placements("acme").size(), 1U);
  EXPECT_EQ(del(fmt::format("/sections/accounts/delete?section_id={}&account_id=200", a)).body,
            R"({"status":"removed"})");
  auto again = del(fmt::format("/sections/accounts/delete?section_id={}&account_id=200", a));
  EXPECT_EQ(again.status, 404);
  // A placement has no id of its own, so the error names it by section and account joined with a
  // slash, such as "12/8000". A section that does not exist gives the same kind of message and no
  // separate error for the section.
  EXPECT_EQ(error_text(again), fmt::format("AnnualReportSectionAccount '{}/200' not found", a));
  auto none = del("/sections/accounts/delete?section_id=12&account_id=8000");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, R"({"error":"AnnualReportSectionAccount '12/8000' not found","error_key":"error.not_found",)"
                       R"("error_params":{"entity":"AnnualReportSectionAccount","id":"12/8000"}})");
  EXPECT_EQ(del("/sections/accounts/delete?section_id=12").status, 400);
}

TEST_F(AnnualReportTest, ABulkPlacementAppliesAllItsItemsOrNone) {
  const std::int64_t a = section("pl_revenue", "A");
  const std::int64_t b = section("pl_revenue", "B");
  const std::int64_t foreign = section("pl_revenue", "A", "acme");
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"4000"}})", a));
  post("/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"8000"}})", a));
  // The state to which each failed request must return: 4000 and 8000 both in A. The failing
  // requests would move 8000 to B or add 9000, so the comparison catches both an old placement
  // that was lost and a new one that stayed.
  const std::vector<std::string> before = placements();

  EXPECT_EQ(post("/sections/accounts/bulk", R"({"mappings":[]})").body, R"({"status":"applied","count":0})");
  // The third item names a missing section: the first two are undone.
  auto missing = post("/sections/accounts/bulk",
                      fmt::format(R"({{"mappings":[{{"section_id":{0},"account_id":"8000"}},{{"section_id":{0},)"
                                  R"("account_id":"9000"}},{{"section_id":999,"account_id":"1000"}}]}})",
                                  b));
  EXPECT_EQ(missing.status, 404);
  // The error names the section of the item that failed, so the caller can tell which one stopped
  // the request.
  EXPECT_EQ(error_text(missing), "AnnualReportSection '999' not found");
  // A section of another company counts as missing for this one.
  EXPECT_EQ(post("/sections/accounts/bulk", fmt::format(R"({{"mappings":[{{"section_id":{},"account_id":"9000"}},)"
                                                        R"({{"section_id":{},"account_id":"1000"}}]}})",
                                                        b, foreign))
                .status,
            404);
  // The last item's account is blank: nothing is applied.
  auto blank = post("/sections/accounts/bulk",
                    fmt::format(R"({{"mappings":[{{"section_id":{},"account_id":"8000"}},{{"section_id":{},)"
                                R"("account_id":" "}}]}})",
                                b, b));
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(error_text(blank), "account_id is required");
  EXPECT_EQ(placements(), before);
  EXPECT_TRUE(placements("acme").empty());

  // The later item decides; every item counts; an item names its own company; 4000 is left alone.
  auto applied = post("/sections/accounts/bulk",
                      fmt::format(R"({{"mappings":[{{"section_id":{0},"account_id":"8000","sub_label":"eerst"}},)"
                                  R"({{"section_id":{1},"account_id":"8000","sort_order":2}},)"
                                  R"({{"section_id":{2},"company_id":"acme","account_id":"8000"}},)"
                                  R"([{1},null,"9000","s",1]]}})",
                                  a, b, foreign));
  // The first two items both place 8000, so four items leave only three placements behind, and the
  // count is still 4. The last item is an array whose order is section, company, account, sub
  // label, sort order; in a single add the company comes first. Its null company falls back to
  // that of the request.
  EXPECT_EQ(applied.body, R"({"status":"applied","count":4})");
  // Account 8000 ended in B with order 2 and without the sub label "eerst": the second item
  // replaced the first and took nothing from it.
  EXPECT_EQ(placements(), (std::vector<std::string>{fmt::format("{}:4000 null 0", a), fmt::format("{}:8000 null 2", b),
                                                    fmt::format("{}:9000 s 1", b)}));
  EXPECT_EQ(placements("acme"), std::vector<std::string>{fmt::format("{}:8000 null 0", foreign)});
}

// ---------------------------------------------------------------- texts

TEST_F(AnnualReportTest, TextsAreOneValuePerCompanyAndKeyListedByKey) {
  // Texts come back as one object from key to value, so a company without texts gives `{}`, where
  // the section list gives `[]`.
  EXPECT_EQ(get("/texts").body, "{}");
  // Keys are stored as sent: " legal_form " with its spaces becomes a second key beside
  // "legal_form". An empty value is accepted, and the company may be null or left out.
  for (std::string_view body :
       {R"({"key":"result_principles","value":"R"})", R"({"key":"business_activity","value":""})",
        R"({"company_id":null,"key":"legal_form","value":"Eenmanszaak"})", R"([null," legal_form ","met spaties"])"}) {
    auto saved = post("/texts", body);
    EXPECT_EQ(saved.status, 200) << body;
  }
  EXPECT_EQ(post("/texts", R"({"key":"legal_form","value":"Stichting"})").body,
            R"({"status":"saved","key":"legal_form"})");
  post("/texts", R"({"company_id":"acme","key":"legal_form","value":"Vereniging"})");
  // Sorted by key as text; the key that starts with a space therefore comes first. "Stichting" has
  // replaced the earlier "Eenmanszaak".
  EXPECT_EQ(get("/texts").body, R"({" legal_form ":"met spaties","business_activity":"","legal_form":"Stichting",)"
                                R"("result_principles":"R"})");
  EXPECT_EQ(get("/texts?company_id=acme").body, R"({"legal_form":"Vereniging"})");
  // Counted in the table because two rows under one key might not be visible in the JSON object.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE company_id = 'default' AND key = 'legal_form'"), 1);

  // A rewrite also renews the time of the last write.
  ASSERT_TRUE(pool().execute("UPDATE annual_report_texts SET updated_at = '2000-01-01 00:00:00'"));
  post("/texts", R"({"key":"legal_form","value":"Maatschap"})");
  // The statement above set the time back on every row, acme's included, so exactly one newer row
  // means that the write touched no other text. Times in this format sort as text in the order of
  // time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE updated_at > '2000-01-01 00:00:00'"), 1);

  for (std::string_view key : {"", "   ", R"(\t\u3000)"}) {  // JSON escapes of a tab and an ideographic space
    auto refused = post("/texts", fmt::format(R"({{"key":"{}","value":"x"}})", key));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error_text(refused), "key is required");
  }
  // A value may be empty but must be present: without it the body does not fit the record, in the
  // object form and in the array form alike.
  EXPECT_EQ(post("/texts", R"({"key":"a"})").status, 422);
  EXPECT_EQ(post("/texts", R"([null,"a"])").status, 422);
  // The four are " legal_form ", "business_activity", "legal_form" and "result_principles"; the
  // refused requests added nothing.
  EXPECT_EQ(texts_of("default"), 4);
}

TEST_F(AnnualReportTest, TheDefaultTextsOfALegalFormComeInTemplateOrder) {
  auto bv = get("/text-defaults?legal_form=bv");
  ASSERT_EQ(bv.status, 200);
  std::vector<std::string> keys;
  // The parsed value is held in a variable so that it lives as long as the loop over its members.
  // The loop collects the keys in the order of the response, which is the order under test; saved
  // texts are listed by key instead.
  const json::Value defaults = body_json(bv);
  for (const auto& [key, value] : defaults.as_object()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"legal_form", "business_activity", "valuation_principles", "result_principles",
                                      "off_balance_obligations", "profit_destination", "continuity_statement"}));
  EXPECT_TRUE(bv.body.starts_with(
      R"({"legal_form":"Besloten vennootschap","business_activity":"De vennootschap houdt zich bezig met...",)"))
      << bv.body;
  EXPECT_NE(bv.body.find(R"("off_balance_obligations":"")"), std::string::npos);
  EXPECT_NE(bv.body.find("financi\u00eble positie"), std::string::npos);
  EXPECT_NE(bv.body.find(R"("valuation_principles":"Algemeen\nDe jaarrekening)"), std::string::npos);
  EXPECT_NE(get("/text-defaults?legal_form=stichting").body.find(R"("legal_form":"Stichting")"), std::string::npos);

  // The legal form must match exactly: capitals, a trailing space and an empty value are refused
  // and not normalised.
  for (std::string_view form : {"BV", "bv%20", ""}) {
    auto refused = get(fmt::format("/text-defaults?legal_form={}", form));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error_key(refused), "error.validation");
  }
  EXPECT_EQ(error_text(get("/text-defaults?legal_form=BV")), "Invalid legal_form 'BV'");
  // The message shows the value after URL decoding, hence the space before the closing quote.
  EXPECT_EQ(error_text(get("/text-defaults?legal_form=bv%20")), "Invalid legal_form 'bv '");
  auto missing = get("/text-defaults");
  EXPECT_EQ(missing.status, 400);
  // A missing parameter is refused while the query string is read. The answer is then plain text,
  // not the JSON object with `error` and `error_key` that the handler's own refusals carry.
  EXPECT_EQ(missing.body, "Failed to deserialize query string: missing field `legal_form`");
  EXPECT_EQ(texts_of("default"), 0);
}

// ---------------------------------------------------------------- the default layout

TEST_F(AnnualReportTest, TheTemplateIsAppliedOnceToACompanyWithoutSections) {
  // One key that the template also fills and one that it does not. The first must be overwritten
  // and the second left alone, and setting both times back makes it visible which rows were
  // written.
  post("/texts", R"({"key":"profit_destination","value":"Eigen tekst"})");
  post("/texts", R"({"key":"employees_note","value":"Geen personeel"})");
  ASSERT_TRUE(pool().execute("UPDATE annual_report_texts SET updated_at = '2000-01-01 00:00:00'"));

  auto applied = post("/apply-template?legal_form=bv", "");
  // The 7 counts the texts written, including the one that replaced `profit_destination`. The
  // company therefore has 8 texts afterwards, and not 9.
  EXPECT_EQ(applied.body, R"({"status":"applied","legal_form":"bv","sections_created":23,"texts_created":7})");
  EXPECT_EQ(sections_of("default"), 23);

  // What blocks a second application is that the company has sections. The error names the
  // template by its company, so the id is `default` and not the legal form.
  auto again = post("/apply-template?legal_form=bv", "");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body,
            R"({"error":"AnnualReportTemplate 'default' already exists","error_key":"error.already_exists",)"
            R"("error_params":{"entity":"AnnualReportTemplate","id":"default"}})");
  EXPECT_EQ(sections_of("default"), 23);
  // The legal form is checked before the tree.
  auto capitals = post("/apply-template?legal_form=BV", "");
  EXPECT_EQ(capitals.status, 400);
  EXPECT_EQ(error_text(capitals),
            "Invalid legal_form 'BV' (must be one of: eenmanszaak, vof, maatschap, cv, bv, nv, "
            "stichting, vereniging, cooperatie)");
  EXPECT_EQ(post("/apply-template", "").status, 400);

  auto expenses = body_json(get("/sections?parent=pl_expenses")).as_array();
  // An ASSERT, because the elements 0 and 7 are read next and a shorter list would be indexed past
  // its end.
  ASSERT_EQ(expenses.size(), 8U);
  EXPECT_EQ(*expenses[0].find("label"), json::Value("Bruto-marge"));
  EXPECT_EQ(*expenses[0].find("sort_order")->as_i64(), 10);
  EXPECT_TRUE(expenses[0].find("calculated")->as_bool());
  EXPECT_EQ(*expenses[0].find("calculated_formula"), json::Value("pl_revenue - pl_cost_of_sales"));
  EXPECT_EQ(*expenses[7].find("label"), json::Value("Algemene kosten"));
  EXPECT_EQ(*expenses[7].find("sort_order")->as_i64(), 80);
  // Every parent's first section is at 10; one calculated row; four sections in detail; ids in template order.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_sections WHERE sort_order = 10"), 6);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM annual_report_sections WHERE calculated = 1 AND calculated_formula IS NOT NULL"), 1);
  // The query before this one counts formulas on calculated rows, this one formulas on any row.
  // Both being 1 means that no uncalculated section was given a formula.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_sections WHERE calculated_formula IS NOT NULL"), 1);
  // The labels are joined in the order in which the inner query hands them over, by id. The result
  // thus checks both which sections show detail and that the ids follow the order of the template.
  auto detail = pool().fetch_one(
      "SELECT group_concat(label, '|') AS labels FROM (SELECT label FROM annual_report_sections WHERE show_detail = 1 "
      "ORDER BY id)");
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->lenient_text("labels"), "Materiele vaste activa|Liquide middelen|Eigen vermogen|Netto-omzet");

  // The template's texts replace the company's under the same keys; other keys are kept as they were.
  EXPECT_EQ(texts_of("default"), 8);
  auto texts = body_json(get("/texts"));
  EXPECT_EQ(*texts.find("legal_form"), json::Value("Besloten vennootschap"));
  EXPECT_EQ(*texts.find("off_balance_obligations"), json::Value(""));
  EXPECT_EQ(*texts.find("profit_destination"),
            json::Value("De algemene vergadering van aandeelhouders beslist over de bestemming van het resultaat."));
  EXPECT_EQ(*texts.find("employees_note"), json::Value("Geen personeel"));
  // One row still has the old time, and the next check shows that it is `employees_note`. The
  // replaced `profit_destination` must then have been given a new time along with its new text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE updated_at = '2000-01-01 00:00:00'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_texts WHERE key = 'employees_note' AND "
                  "updated_at = '2000-01-01 00:00:00'"),
            1);

  // Once every section is gone, the template can be applied again (here for another form).
  const json::Value tree = body_json(get("/sections"));
  for (const auto& s : tree.as_array()) {
    ASSERT_EQ(del(fmt::format("/sections/delete?id={}", *s.find("id")->as_i64())).status, 200);
  }
  // The eight texts are still stored at this point and do not prevent the application: only
  // sections do. The new form's texts replace the old ones, as the next line shows for
  // `legal_form`.
  EXPECT_EQ(post("/apply-template?legal_form=stichting&company_id=default", "").status, 200);
  EXPECT_EQ(*body_json(get("/texts")).find("legal_form"), json::Value("Stichting"));
  EXPECT_EQ(sections_of("default"), 23);
}

TEST_F(AnnualReportTest, TheTextsListedAfterTheTemplateAreItsSevenInKeyOrder) {
  // This request has no body, so its company comes from the query string, unlike the writes with a
  // JSON body.
  ASSERT_EQ(post("/apply-template?legal_form=bv&company_id=acme", "").status, 200);
  std::vector<std::string> keys;
  const json::Value texts = body_json(get("/texts?company_id=acme"));
  for (const auto& [key, value] : texts.as_object()) keys.push_back(key);
  // The same seven keys as in the template, but sorted as text: `legal_form`, first in the
  // template, is third here.
  EXPECT_EQ(keys, (std::vector<std::string>{"business_activity", "continuity_statement", "legal_form",
                                            "off_balance_obligations", "profit_destination", "result_principles",
                                            "valuation_principles"}));
  // The application for acme must leave `default` without sections and without texts.
  EXPECT_EQ(sections_of("default"), 0);
  EXPECT_EQ(texts_of("default"), 0);
}

// Sections and texts are written together: a failure part-way leaves the company as it was.
TEST_F(AnnualReportTest, AFailedApplicationLeavesNeitherSectionsNorTexts) {
  auto missing = post("/apply-template?legal_form=vof&company_id=nope", "");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_key(missing), "error.not_found");
  EXPECT_EQ(sections_of("nope"), 0);
  EXPECT_EQ(texts_of("nope"), 0);

  post("/texts", R"({"key":"legal_form","value":"Eigen"})");
  // `continuity_statement` is the last key in the order in which the default texts are listed.
  // Only this one insert fails, so whatever was written before it has to be undone by the
  // transaction.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_continuity BEFORE INSERT ON annual_report_texts WHEN NEW.key = 'continuity_statement' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_EQ(post("/apply-template?legal_form=vof", "").status, 500);
  EXPECT_EQ(sections_of("default"), 0);
  // The template has a text for `legal_form` too, so "Eigen" surviving means that a replaced text
  // is restored as well, and not only that new rows are taken back.
  EXPECT_EQ(get("/texts").body, R"({"legal_form":"Eigen"})");
}

// Two applications at once: the check and the inserts act as one, so one tree is written and the
// other request is refused.
TEST_F(AnnualReportTest, ConcurrentApplicationsWriteOneTree) {
  constexpr int kRequests = 4;
  // Sized before the threads start, so the vector never grows while they run. Each thread writes
  // only its own element, which needs no lock.
  std::vector<int> statuses(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // `i` is captured by value because the loop changes it while the threads run; `statuses` is
    // shared by reference and outlives them.
    threads.emplace_back([&, i] { statuses[i] = post("/apply-template?legal_form=nv", "").status; });
  }
  // The threads must be joined before the statuses are read, and also before `threads` is
  // destroyed: destroying a thread that is still joinable ends the program.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::ranges::count(statuses, 200), 1);
  // The losing requests must get the ordinary 409, so waiting for the winner may not surface as a
  // storage error with 500.
  EXPECT_EQ(std::ranges::count(statuses, 409), kRequests - 1);
  // If two requests had both found the company empty and written their trees, there would be 46
  // sections here.
  EXPECT_EQ(sections_of("default"), 23);
  EXPECT_EQ(texts_of("default"), 7);
}

}  // namespace
}  // namespace mendavor::api::testing
