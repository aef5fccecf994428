// The fixed-asset routes under /api/v1/annual-report: the register (list, create, update,
// delete), the depreciation schedule of a year and the year's depreciation booking.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// Drives the fixed-asset routes through the API fixture and compares answers and stored rows with
// exact expected values. The first fixture sets up an administrator and the ledger accounts, and
// its request helpers add the common route prefix and the session header. A second fixture builds
// on it with one stored camera and a reader that turns a booking into text lines. The tests go
// from the register to the yearly schedule and then to the booking made from that schedule, so the
// amounts of the camera return in all later parts.
constexpr std::string_view kPrefix = "/api/v1/annual-report/fixed-assets";

// Base of both groups of tests. The helpers that return a value check with EXPECT, since the
// ASSERT macros need a function returning void; after a failure they hand back a fallback value
// and the test goes on.
class FixedAssetsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The session header made here goes with each request of the helpers below, so this must run
    // before the first call to get, post, put, del or create.
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    // The accounts the assets name.
    ASSERT_TRUE(
        pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
                       "('default', '0300', 'Inventaris', 'Balance'), ('default', '0310', 'Afschrijving inventaris', "
                       "'Balance'), ('default', '4410', 'Afschrijvingskosten', 'ProfitLoss')"));
    // The accounts the depreciation books on by default and by the settings the tests give.
    seed_accounts({"00400", "0210", "0400", "4400", "44400", "4810"});
  }

  http::Response get(std::string_view path) { return call("GET", fmt::format("{}{}", kPrefix, path), {admin_}); }
  http::Response del(std::string_view path) { return call("DELETE", fmt::format("{}{}", kPrefix, path), {admin_}); }
  // The path is what follows the prefix, so an empty path addresses the create route itself. An
  // empty body means a request without JSON, as the two depreciation routes take their input from
  // the query; an empty JSON text can therefore not be sent through this helper.
  http::Response post(std::string_view path, std::string_view body = {}) {
    if (body.empty()) return call("POST", fmt::format("{}{}", kPrefix, path), {admin_});
    return call_json("POST", fmt::format("{}{}", kPrefix, path), {admin_}, std::string(body));
  }
  // The asset is named by the id inside the body, not by the path. Without a company_id the update
  // looks in company default, which the test with the asset of acme relies on.
  http::Response put(std::string_view body) {
    return call_json("PUT", fmt::format("{}/update", kPrefix), {admin_}, std::string(body));
  }

  // Creates an asset from the body's members (inside the braces); its id.
  std::string create(std::string_view members) {
    // The tripled braces give one literal pair around the members: "description":"M" is sent as
    // {"description":"M"}.
    auto created = post("", fmt::format("{{{}}}", members));
    EXPECT_EQ(created.status, 200) << members << ": " << created.body;
    const json::Value body = body_json(created);
    const json::Value* id = body.find("id");
    return id && id->is_string() ? id->as_string() : "";
  }

  // One stored column of the asset.
  std::string column(std::string_view id, std::string_view name) {
    // A column name cannot be a bound parameter, so it is formatted into the statement, while the
    // id is bound. The row is looked up by id alone, whatever its company, so a test can also see
    // that another company's asset is still there.
    auto row = pool().fetch_optional(fmt::format("SELECT {} AS v FROM fixed_assets WHERE id = ?1", name), {id});
    EXPECT_TRUE(row && *row);
    // A NULL column reads as the text "NULL" and an absent row as "missing", so a comparison can
    // tell the two apart.
    return row && *row ? (*row)->lenient_text("v").value_or("NULL") : "missing";
  }

  // The descriptions a list answer holds, in its order.
  static std::vector<std::string> descriptions(const http::Response& list) {
    std::vector<std::string> shown;
    const json::Value body = body_json(list);
    // An answer that is not an array, such as an error object, comes back whole as the single
    // element, so a failed comparison prints what the route really said.
    if (!body.is_array()) return {list.body};
    for (const auto& item : body.as_array()) shown.push_back(item.find("description")->as_string());
    return shown;
  }

  static std::string error_text(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* error = body.find("error");
    // Falls back to the whole body when there is no error text, so that a mismatch shows the
    // complete answer.
    return error && error->is_string() ? error->as_string() : response.body;
  }

  // Counts the transactions of one company in whatever journal, so rows a test inserts by hand
  // count too.
  std::int64_t bookings(std::string_view company = "default") {
    return count("SELECT COUNT(*) FROM transactions WHERE company_id = ?1", {company});
  }

  std::pair<std::string, std::string> admin_;
};

// ---------------------------------------------------------------- the register

TEST_F(FixedAssetsTest, ACreatedAssetTakesItsDefaultsAndItsPurchaseDateInCanonicalForm) {
  auto created = post("", R"({"description":"M","purchase_date":"2024-3-7","purchase_price":"1000"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  // The pattern is that of a random UUID in lower case: the third group starts with the version
  // digit 4 and the fourth with a variant digit 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(created.body, fmt::format(R"({{"status":"created","id":"{}"}})", id));
  // With three fields sent, the rest shows the defaults: method linear, 5 years, residual value
  // "0" and null for the optional fields. The price stays "1000", without decimals added.
  EXPECT_EQ(get("").body,
            fmt::format(R"([{{"id":"{}","company_id":"default","description":"M","category":null,)"
                        R"("purchase_date":"2024-03-07","purchase_price":"1000","depreciation_method":"linear",)"
                        R"("depreciation_years":5,"asset_account_id":null,"accumulated_depreciation_account_id":null,)"
                        R"("expense_account_id":null,"disposed_date":null,"residual_value":"0","notes":null}}])",
                        id));

  // Every field as sent, the amounts' texts untouched, the disposal date canonical too.
  const std::string full = create(
      R"("company_id":"default","description":" Bus ","category":"Vervoer","purchase_date":"2023-01-02",)"
      R"("purchase_price":"1200.50","depreciation_method":"none","depreciation_years":8,"asset_account_id":"0300",)"
      R"("accumulated_depreciation_account_id":"0310","expense_account_id":"4410","disposed_date":"2025-6-1",)"
      R"("residual_value":"0.50","notes":"n")");
  // The category filter leaves out the first asset, whose category is null. The description keeps
  // its outer spaces: blanks matter for the check on an empty description, but the stored text is
  // not trimmed.
  EXPECT_EQ(get("?category=Vervoer").body,
            fmt::format(R"([{{"id":"{}","company_id":"default","description":" Bus ","category":"Vervoer",)"
                        R"("purchase_date":"2023-01-02","purchase_price":"1200.50","depreciation_method":"none",)"
                        R"("depreciation_years":8,"asset_account_id":"0300",)"
                        R"("accumulated_depreciation_account_id":"0310","expense_account_id":"4410",)"
                        R"("disposed_date":"2025-06-01","residual_value":"0.50","notes":"n"}}])",
                        full));
  // The array form gives every field in declaration order.
  ASSERT_EQ(post("", R"([null,"Arr",null,"2024-01-01","5",null,null,null,null,null,null,null,null])").status, 200);
  // The three assets made above all stay out of acme, including the one from the array form, whose
  // company slot is null.
  EXPECT_EQ(get("?company_id=acme").body, "[]");
}

TEST_F(FixedAssetsTest, CreateReportsTheFirstFaultInItsOrderAndStoresNothing) {
  // Nearly every case carries a second fault that is checked later, so the message proves the
  // order and not just the check. The order is description, purchase date, price, method, years,
  // residual value, disposal date. With residual value "" and disposal date "x", for example, the
  // residual value is reported. A no-break space counts as blank, and the method is compared with
  // regard to case.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"("description":"   ","purchase_date":"x","purchase_price":"x")", "description is required"},
      {R"("description":"\u00a0","purchase_date":"2024-01-01","purchase_price":"1")", "description is required"},
      {R"("description":"M","purchase_date":"2024-02-30","purchase_price":"x")", "Invalid date: 2024-02-30"},
      {R"("description":"M","purchase_date":"07-03-2024","purchase_price":"1")", "Invalid date: 07-03-2024"},
      {R"("description":"M","purchase_date":"2024-03-07x","purchase_price":"1")", "Invalid date: 2024-03-07x"},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"abc","depreciation_method":"x")",
       "Invalid decimal for 'purchase_price': abc"},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"1","depreciation_method":"Linear",)"
       R"("depreciation_years":0)",
       "Invalid depreciation_method 'Linear' (must be 'linear' or 'none')"},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"1","depreciation_method":"")",
       "Invalid depreciation_method '' (must be 'linear' or 'none')"},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"1","depreciation_method":"none",)"
       R"("depreciation_years":0,"residual_value":"x")",
       "depreciation_years must be >= 1"},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"1","residual_value":"",)"
       R"("disposed_date":"x")",
       "Invalid decimal for 'residual_value': "},
      {R"("description":"M","purchase_date":"2024-01-01","purchase_price":"1","disposed_date":"")", "Invalid date: "},
  };
  for (const auto& [members, message] : refusals) {
    // The members are wrapped in braces here and posted directly, because create() expects status
    // 200.
    auto refused = post("", fmt::format("{{{}}}", members));
    EXPECT_EQ(refused.status, 400) << members;
    EXPECT_EQ(error_key(refused), "error.validation") << members;
    EXPECT_EQ(error_text(refused), message) << members;
  }
  // The body reader refuses what does not fit the record: a JSON number for a decimal or a date,
  // a text for the years, a missing required field.
  for (std::string_view body :
       {R"({"description":"M","purchase_date":"2024-01-01","purchase_price":1000})",
        R"({"description":"M","purchase_date":"2024-01-01","purchase_price":"1","residual_value":0})",
        R"({"description":"M","purchase_date":"2024-01-01","purchase_price":"1","depreciation_years":"5"})",
        R"({"description":"M","purchase_price":"1"})"}) {
    // Status 422 marks a body that does not fit the record, against 400 above for a body that was
    // read but holds a bad value.
    EXPECT_EQ(post("", body).status, 422) << body;
  }
  // Covers both loops at once: neither a refused value nor an unreadable body may leave a row
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets"), 0);
  // A company that does not exist is refused before anything is written.
  auto unknown = post("?company_id=nope", R"({"company_id":"nope","description":"M","purchase_date":"2024-01-01",)"
                                          R"("purchase_price":"1"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets"), 0);
}

TEST_F(FixedAssetsTest, UpdateMergesTheSentFieldsOverTheStoredRow) {
  const std::string id =
      create(R"("description":"Bus","category":"Vervoer","purchase_date":"2024-01-05","purchase_price":"1000",)"
             R"("expense_account_id":"4410","disposed_date":"2026-01-01","notes":"n")");
  const std::string before = get("").body;
  // An update with just the id is valid. It answers "updated" and must leave every field of the
  // list answer as it was.
  EXPECT_EQ(put(fmt::format(R"({{"id":"{}"}})", id)).body, fmt::format(R"({{"status":"updated","id":"{}"}})", id));
  EXPECT_EQ(get("").body, before);

  // Null keeps the stored value; sent dates are stored canonical; "" clears the disposal date.
  auto updated = put(fmt::format(R"({{"id":"{}","category":null,"notes":null,"purchase_date":"2024-3-7",)"
                                 R"("purchase_price":"999.90","depreciation_years":3,"disposed_date":""}})",
                                 id));
  ASSERT_EQ(updated.status, 200) << updated.body;
  // Because null means "not sent", a category or note cannot be emptied by sending null; the
  // disposal date has the empty string for that.
  EXPECT_EQ(column(id, "category"), "Vervoer");
  EXPECT_EQ(column(id, "notes"), "n");
  EXPECT_EQ(column(id, "purchase_date"), "2024-03-07");
  EXPECT_EQ(column(id, "purchase_price"), "999.90");
  // Reads the number without a WHERE clause, which works because this test stores a single asset.
  EXPECT_EQ(count("SELECT depreciation_years FROM fixed_assets"), 3);
  EXPECT_EQ(column(id, "disposed_date"), "NULL");
  // A date sent in short form still falls in its year: stored as "2024-3-7" it would sort after
  // "2024-12-31" and drop out of the 2024 list.
  EXPECT_EQ(descriptions(get("?year=2024")), std::vector<std::string>{"Bus"});
  ASSERT_EQ(put(fmt::format(R"({{"id":"{}","disposed_date":"2025-2-3","description":"Bus 2"}})", id)).status, 200);
  EXPECT_EQ(column(id, "disposed_date"), "2025-02-03");
  // The asset was bought on 2024-03-07 and disposed of on 2025-02-03, so it was still in use
  // during part of 2025 and belongs in that year's list.
  EXPECT_EQ(descriptions(get("?year=2025")), std::vector<std::string>{"Bus 2"});

  // The checks in their order: description, purchase date, price, method, years, disposal date,
  // residual value; nothing is written on a refusal.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"("description":" ","purchase_date":"x")", "description is required"},
      {R"("purchase_date":"2024-02-30","purchase_price":"x")", "Invalid date: 2024-02-30"},
      {R"("purchase_price":"1,5","depreciation_method":"x")", "Invalid decimal for 'purchase_price': 1,5"},
      {R"("depreciation_method":"x","depreciation_years":0)",
       "Invalid depreciation_method 'x' (must be 'linear' or 'none')"},
      {R"("depreciation_years":-1,"disposed_date":"x")", "depreciation_years must be >= 1"},
      {R"("disposed_date":"2024-13-01","residual_value":"x")", "Invalid date: 2024-13-01"},
      {R"("residual_value":"x")", "Invalid decimal for 'residual_value': x"},
  };
  const std::string stored = get("").body;
  for (const auto& [members, message] : refusals) {
    // The id comes first and the members follow after a comma, so each refusal concerns an asset
    // that exists and the 400 comes from the field checks, not from the lookup.
    auto refused = put(fmt::format(R"({{"id":"{}",{}}})", id, members));
    EXPECT_EQ(refused.status, 400) << members;
    EXPECT_EQ(error_text(refused), message) << members;
  }
  EXPECT_EQ(get("").body, stored);
}

TEST_F(FixedAssetsTest, AnotherCompanysAssetIsNotFoundForUpdateOrDelete) {
  // The company is given in the body here. The update and the first delete below name no company,
  // so they search default and must not find this asset.
  const std::string id = create(R"("company_id":"acme","description":"M","purchase_date":"2024-01-01",)"
                                R"("purchase_price":"1")");
  // The lookup comes first, so a faulty body still gets the 404.
  auto update = put(fmt::format(R"({{"id":"{}","purchase_date":"2024-02-30"}})", id));
  EXPECT_EQ(update.status, 404);
  EXPECT_EQ(update.body, fmt::format(R"({{"error":"FixedAsset '{}' not found","error_key":"error.not_found",)"
                                     R"("error_params":{{"entity":"FixedAsset","id":"{}"}}}})",
                                     id, id));
  // The delete route takes its company from the query. The row must survive this call, which the
  // next line checks by id alone.
  EXPECT_EQ(del(fmt::format("/delete?id={}", id)).status, 404);
  EXPECT_EQ(column(id, "description"), "M");

  auto deleted = del(fmt::format("/delete?id={}&company_id=acme", id));
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  // A second delete of the same id is an error and not a silent success, since the row is gone by
  // then.
  EXPECT_EQ(error_key(del(fmt::format("/delete?id={}&company_id=acme", id))), "error.not_found");
  EXPECT_EQ(put(R"({"id":"nope"})").status, 404);
  EXPECT_EQ(del("/delete").status, 400);  // the query reader wants the id
}

TEST_F(FixedAssetsTest, TheListFiltersByCategoryAndByTheYearsAnAssetWasInUse) {
  // The assets sit on both sides of each boundary of 2024. An asset belongs to a year when it was
  // bought on or before 31 December and not disposed of before 1 January, so 2024-12-31 and
  // 2024-01-01 still count while 2025-01-01 and 2023-12-31 do not.
  create(R"("description":"bought on the last day","category":"A","purchase_date":"2024-12-31","purchase_price":"1")");
  create(R"("description":"disposed on the first day","purchase_date":"2019-05-01","purchase_price":"1",)"
         R"("disposed_date":"2024-01-01")");
  create(R"("description":"never disposed","category":"A","purchase_date":"2020-01-01","purchase_price":"1")");
  create(R"("description":"bought too late","category":"A","purchase_date":"2025-01-01","purchase_price":"1")");
  create(R"("description":"disposed too early","purchase_date":"2019-05-01","purchase_price":"1",)"
         R"("disposed_date":"2023-12-31")");
  // Same purchase date: by description, in byte order.
  create(R"("description":"a","category":"","purchase_date":"2018-01-01","purchase_price":"1")");
  // In byte order "B" (0x42) comes before "a" (0x61); a comparison that ignores case would turn
  // them round.
  create(R"("description":"B","category":"","purchase_date":"2018-01-01","purchase_price":"1")");

  EXPECT_EQ(descriptions(get("?year=2024")), (std::vector<std::string>{"B", "a", "disposed on the first day",
                                                                       "never disposed", "bought on the last day"}));
  EXPECT_EQ(descriptions(get("?category=A")),
            (std::vector<std::string>{"never disposed", "bought on the last day", "bought too late"}));
  EXPECT_EQ(descriptions(get("?category=A&year=2024")),
            (std::vector<std::string>{"never disposed", "bought on the last day"}));
  // An empty category in the query is a real filter. It matches the stored empty text, but not the
  // two assets without a category.
  EXPECT_EQ(descriptions(get("?category=")), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(descriptions(get("?year=2017")), std::vector<std::string>{});

  // 40000 fits the integer the query reader wants, so it gets through to the check on the year
  // itself. The queries below fail earlier, in the reader: 2147483648 is one more than a signed
  // 32-bit integer holds, and a key given twice is refused as well.
  auto far = get("?year=40000");
  EXPECT_EQ(far.status, 400);
  EXPECT_EQ(error_text(far), "Invalid year: 40000");
  for (std::string_view query : {"?year=x", "?year=2147483648", "?year=2024&year=2025"}) {
    auto refused = get(query);
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_TRUE(refused.body.starts_with("Failed to deserialize query string: ")) << refused.body;
  }
}

// ---------------------------------------------------------------- the depreciation schedule

TEST_F(FixedAssetsTest, TheScheduleDepreciatesEveryAssetAndTotalsThem) {
  // Without assets the totals are a plain "0" and the schedule an empty array; the answer is still
  // a full one. The decimals in the totals further down come from the amounts that are added.
  auto empty = post("/calculate-depreciation?year=2024&company_id=acme");
  EXPECT_EQ(empty.body, R"({"year":2024,"company_id":"acme","total_depreciation":"0","total_accumulated":"0",)"
                        R"("total_book_value":"0","asset_count":0,"schedule":[]})");

  const std::string camera = create(R"("description":"Camera","category":"Foto","purchase_date":"2023-04-15",)"
                                    R"("purchase_price":"12000.00","residual_value":"0.00")");
  // The camera costs 12000.00 over 5 years, so 2400.00 a year or 200.00 a month. The month of
  // purchase counts whole: April to December 2023 is 9 months, 1800.00, which leaves a book value
  // of 10200.00.
  auto year2023 = post("/calculate-depreciation?year=2023");
  ASSERT_EQ(year2023.status, 200) << year2023.body;
  EXPECT_EQ(year2023.body,
            fmt::format(R"({{"year":2023,"company_id":"default","total_depreciation":"1800.00",)"
                        R"("total_accumulated":"1800.00","total_book_value":"10200.00","asset_count":1,"schedule":[)"
                        R"({{"asset_id":"{}","description":"Camera","category":"Foto","purchase_date":"2023-04-15",)"
                        R"("purchase_price":"12000.00","residual_value":"0.00","depreciation_method":"linear",)"
                        R"("depreciation_years":5,"depreciation_this_year":"1800.00",)"
                        R"("accumulated_depreciation":"1800.00","book_value_end_of_year":"10200.00",)"
                        R"("months_in_year":9,"fully_depreciated":false}}]}})",
                        camera));
  // By the end of 2027 the camera has lost 1800.00 + 4 x 2400.00 = 11400.00, so 2028 takes the
  // last 600.00, the 3 months that 2023 lacked. The parsed value needs a name because the line
  // below refers into it.
  const json::Value last = body_json(post("/calculate-depreciation?year=2028"));
  const json::Value& line = last.find("schedule")->as_array().at(0);
  EXPECT_EQ(line.find("depreciation_this_year")->as_string(), "600.00");
  EXPECT_EQ(line.find("fully_depreciated")->as_bool(), true);

  // Unreadable amounts count as 0 and show as 0; a method the register refuses is not depreciated.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, residual_value) "
      "VALUES ('odd', 'default', 'Odd', '2024-01-01', 'abc', '')"));
  const json::Value mixed = body_json(post("/calculate-depreciation?year=2024"));
  EXPECT_EQ(mixed.find("asset_count")->as_i64().value_or(-1), 2);
  // The schedule runs by purchase date, so the camera of 2023 stands at index 0 and this asset of
  // 2024 at index 1.
  const json::Value& odd = mixed.find("schedule")->as_array().at(1);
  EXPECT_EQ(odd.find("purchase_price")->as_string(), "0");
  EXPECT_EQ(odd.find("residual_value")->as_string(), "0");
  // With a price of 0 there is nothing left to depreciate, so the asset shows as fully depreciated
  // at once.
  EXPECT_EQ(odd.find("fully_depreciated")->as_bool(), true);
  // The camera alone makes this total: 12000.00 - 1800.00 - 2400.00 = 7800.00, and the unreadable
  // asset adds 0.
  EXPECT_EQ(mixed.find("total_book_value")->as_string(), "7800.00");

  // One unreadable stored date fails the whole schedule.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, disposed_date) "
      "VALUES ('bad', 'default', 'Bad', '2024-01-01', '1', '2024-13-01')"));
  // The month 13 stands in the disposal date, so that date is read too. The refusal names the
  // faulty text but not the asset, and no partial schedule is given.
  auto refused = post("/calculate-depreciation?year=2024");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"Invalid date: 2024-13-01","error_key":"error.validation","error_params":{}})");
  EXPECT_EQ(post("/calculate-depreciation").status, 400);  // the year is required
}

// ---------------------------------------------------------------- the year's booking

class DepreciationBookingTest : public FixedAssetsTest {
 protected:
  void SetUp() override {
    FixedAssetsTest::SetUp();
    // Needs the session header and accounts of the base SetUp, hence the order. The camera names
    // no accounts of its own, so its booking lines show which accounts the defaults or the
    // settings give.
    camera_ = create(R"("description":"Camera","purchase_date":"2023-04-15","purchase_price":"12000.00",)"
                     R"("residual_value":"0.00")");
  }

  // The booking's header and lines as text.
  std::vector<std::string> booking(std::int64_t id) {
    // The header comes first as journal, description, date, period, year and posted flag; then
    // each line in order of line_nr. One comparison of the list thus covers the number of lines,
    // their order and their content.
    std::vector<std::string> shown;
    auto header = pool().fetch_one(
        "SELECT journal_id, description, date, period_number, fiscal_year, is_posted FROM transactions "
        "WHERE company_id = 'default' AND id = ?1",
        {id});
    EXPECT_TRUE(header) << id;
    // Without a header the result is an empty list, so the caller's comparison fails instead of
    // the header being read.
    if (!header) return shown;
    shown.push_back(fmt::format("{} {} {} {} {} {}", *header->lenient_text("journal_id"),
                                *header->lenient_text("description"), *header->lenient_text("date"),
                                *header->lenient_int64("period_number"), *header->lenient_int64("fiscal_year"),
                                *header->lenient_int64("is_posted")));
    auto lines = pool().fetch_all(
        "SELECT line_nr, debit_credit, account_id, amount, description, effective_date FROM transaction_lines "
        "WHERE company_id = 'default' AND transaction_id = ?1 ORDER BY line_nr",
        {id});
    for (const auto& line : lines.value_or(std::vector<storage::Row>{})) {
      shown.push_back(fmt::format("{} {} {} {} {} {}", *line.lenient_int64("line_nr"),
                                  *line.lenient_text("debit_credit"), *line.lenient_text("account_id"),
                                  *line.lenient_text("amount"), *line.lenient_text("description"),
                                  *line.lenient_text("effective_date")));
    }
    return shown;
  }

  // The id is new in each test, and the booking lines carry it in their description, so expected
  // texts are built with it.
  std::string camera_;
};

TEST_F(DepreciationBookingTest, BooksTheYearOnceAsOneMemorialBookingThatPostsAtOnce) {
  // A hard approval rule that would hold any booking: the depreciation posts at once all the same.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) VALUES "
      R"(('r1', 'default', 'Alles', '{"type":"amount_over","amount":"1","side":"debit"}', 'g', 'hard'))"));
  // No settings are stored in this test, so journal MEMO, expense account 44400 and accumulated
  // account 00400 are the defaults.
  auto posted = post("/post-depreciation?year=2023");
  ASSERT_EQ(posted.status, 200) << posted.body;
  const std::int64_t id = *body_json(posted).find("transaction_id")->as_i64();
  EXPECT_EQ(posted.body, fmt::format(R"({{"status":"posted","transaction_id":{},"year":2023,)"
                                     R"("total_depreciation":"1800.00","asset_count":1,"journal_id":"MEMO"}})",
                                     id));
  // The booking falls on the last day of the year in period 12, and the final 1 in the header
  // means posted. Each asset gives a debit on the expense account and an equal credit on the
  // accumulated account, so the booking balances per asset.
  EXPECT_EQ(booking(id), (std::vector<std::string>{
                             "MEMO Afschrijving 2023 2023-12-31 12 2023 1",
                             fmt::format("1 Debit 44400 1800.00 Camera ({}) 2023-12-31", camera_),
                             fmt::format("2 Credit 00400 1800.00 Camera ({}) 2023-12-31", camera_),
                         }));
  // The rule asks approval from an amount of 1, far below 1800.00, yet no request may be left
  // waiting beside the posted booking.
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests"), 0);

  // A repeat is not an error: it gives the id of the first booking, and the count below shows that
  // no second one was made.
  auto again = post("/post-depreciation?year=2023");
  EXPECT_EQ(again.body, fmt::format(R"({{"status":"already_posted","transaction_id":{},"year":2023,)"
                                    R"("message":"Afschrijvings-boeking voor dit jaar bestaat al."}})",
                                    id));
  EXPECT_EQ(bookings(), 1);
}

TEST_F(DepreciationBookingTest, UsesEachAssetsOwnAccountsAndTheSettingsForTheRest) {
  // Method none means no charge, so this asset is missing from the lines and from the asset_count
  // of 3, though four assets are stored.
  create(R"("description":"Niet","purchase_date":"2020-01-01","purchase_price":"60","depreciation_method":"none")");
  ASSERT_TRUE(pool().execute_batch(
      // Bought on the same day: booked in the order of their ids, not of their descriptions.
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, expense_account_id, "
      "accumulated_depreciation_account_id) VALUES "
      "('b-bureau', 'default', 'Bureau', '2024-01-01', '600', '4810', NULL), "
      "('a-kast', 'default', 'Kast', '2024-01-01', '60', NULL, '0210');"
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'memo_journal', 'AFS'), "
      "('default', 'depreciation_expense_account', '4400'), ('default', 'depreciation_accumulated_account', '0400');"
      // An earlier depreciation of the year in another journal does not count.
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('default', 900, 'MEMO', 'Afschrijving 2024', 12, 2024, '2024-12-31');"));
  auto posted = post("/post-depreciation?year=2024");
  ASSERT_EQ(posted.status, 200) << posted.body;
  const json::Value answer = body_json(posted);
  EXPECT_EQ(answer.find("total_depreciation")->as_string(), "2532.00");  // 2400.00 + 120 + 12
  EXPECT_EQ(answer.find("asset_count")->as_i64().value_or(-1), 3);
  // The journal comes from the memo_journal setting. The search for an earlier booking is limited
  // to that journal too, which is why transaction 900 in MEMO does not lead to "already_posted".
  EXPECT_EQ(answer.find("journal_id")->as_string(), "AFS");
  // By purchase date, then id; accounts decided per asset and per side.
  EXPECT_EQ(booking(*answer.find("transaction_id")->as_i64()),
            (std::vector<std::string>{
                "AFS Afschrijving 2024 2024-12-31 12 2024 1",
                fmt::format("1 Debit 4400 2400.00 Camera ({}) 2024-12-31", camera_),
                fmt::format("2 Credit 0400 2400.00 Camera ({}) 2024-12-31", camera_),
                "3 Debit 4400 12 Kast (a-kast) 2024-12-31",
                "4 Credit 0210 12 Kast (a-kast) 2024-12-31",
                "5 Debit 4810 120 Bureau (b-bureau) 2024-12-31",
                "6 Credit 0400 120 Bureau (b-bureau) 2024-12-31",
            }));
}

TEST_F(DepreciationBookingTest, ABookingWhoseDescriptionStartsWithTheYearsTextCountsAsPosted) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('default', 77, 'MEMO', 'AFSCHRIJVING 2024 correctie', 12, 2024, '2024-12-31')"));
  // The match ignores case and accepts more text after the year, so "AFSCHRIJVING 2024 correctie"
  // counts as the booking "Afschrijving 2024". A booking made by hand with such a text therefore
  // blocks the automatic one.
  EXPECT_EQ(body_json(post("/post-depreciation?year=2024")).find("status")->as_string(), "already_posted");
  EXPECT_EQ(body_json(post("/post-depreciation?year=2024")).find("transaction_id")->as_i64().value_or(-1), 77);
  // Not another year's, nor another company's.
  EXPECT_EQ(body_json(post("/post-depreciation?year=2023")).find("status")->as_string(), "posted");
  // Transaction 77 belongs to default, so acme gets past that check. It has no assets, and the
  // answer is then a status of its own without a transaction id, not a booking of zero.
  auto other = post("/post-depreciation?year=2024&company_id=acme");
  EXPECT_EQ(other.body,
            R"({"status":"no_depreciation","year":2024,"message":"Geen activa met afschrijving in dit jaar."})");
  EXPECT_EQ(bookings("acme"), 0);
}

TEST_F(DepreciationBookingTest, RefusalsWriteNothing) {
  // A year without 31 December.
  auto far = post("/post-depreciation?year=300000");
  // The year is readable as a number, but no date can be made for its 31 December, so the refusal
  // names all three parts of the date.
  EXPECT_EQ(far.status, 400);
  EXPECT_EQ(far.body, R"({"error":"error.invalid_date|year=300000&month=12&day=31","error_key":"error.invalid_date",)"
                      R"("error_params":{"year":"300000","month":"12","day":"31"}})");
  // A closed period 12, or a closed period that holds 31 December.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2023, 12, 'december', '2023-12-01', '2023-12-31', 'Closed'), "
      "('default', 2025, 3, 'q', '2025-12-01', '2025-12-31', 'Closed')"));
  // The years each meet one side of the rule. For 2023 period 12 itself is closed; for 2025 there
  // is no closed period 12, but the closed period 3 runs through December and so contains the
  // booking date.
  for (std::string_view year : {"2023", "2025"}) {
    auto closed = post(fmt::format("/post-depreciation?year={}", year));
    EXPECT_EQ(closed.status, 403) << year;
    EXPECT_EQ(error_key(closed), "error.period_closed") << closed.body;
  }
  // An unreadable stored date, even of an asset without a charge.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, depreciation_method) "
      "VALUES ('bad', 'default', 'Bad', '2024-1-32', '1', 'none')"));
  // Day 32 does not exist. The asset has method none and would add no line, but its date is read
  // all the same, so one bad row stops the booking of the whole year.
  auto unreadable = post("/post-depreciation?year=2024");
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(error_text(unreadable), "Invalid date: 2024-1-32");
  EXPECT_EQ(bookings(), 0);

  // A read-only user is stopped at the gate; a client without booking.create by the route, and
  // so is a bookkeeper of another company.
  const std::tuple<std::string_view, Grant, int, std::string_view> callers[] = {
      {"lezer", {"default", "Readonly"}, 403, ""},
      {"klant", {"default", "Klant"}, 400, "error.permission_denied"},
      {"elders", {"acme", "Boekhouder"}, 400, "error.permission_denied"},
  };
  for (const auto& [name, grant, status, key] : callers) {
    // The last argument is the same for all three callers, so the grant is what makes the
    // difference. The request names no company and so concerns default, where the third caller
    // holds no grant.
    auto user = session_header(add_session(add_user(name, {grant}, {"default", "acme"})));
    auto refused = call("POST", fmt::format("{}/post-depreciation?year=2024", kPrefix), {user});
    EXPECT_EQ(refused.status, status) << name;
    if (!key.empty()) {
      EXPECT_EQ(error_text(refused), key) << name;
    }
  }
  EXPECT_EQ(bookings(), 0);
}

TEST_F(DepreciationBookingTest, RequestsAtTheSameTimeBookOnce) {
  constexpr int kRequests = 4;
  // All slots exist before the threads start, and each thread writes its own one, so no lock is
  // needed and the vector does not move. The index is captured by value because the loop variable
  // changes while the threads run.
  std::vector<std::string> statuses(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    threads.emplace_back([&, i] {
      const json::Value body = body_json(post("/post-depreciation?year=2024"));
      const json::Value* status = body.find("status");
      statuses[i] = status ? status->as_string() : "?";
    });
  }
  // Joining first ensures that every status is written before it is counted.
  for (auto& thread : threads) thread.join();
  // Whichever request wins, one of the four books and the other three must see its booking. A
  // check for an earlier booking that ran apart from the insert could let two requests through,
  // which the counts here would show.
  EXPECT_EQ(std::ranges::count(statuses, "posted"), 1);
  EXPECT_EQ(std::ranges::count(statuses, "already_posted"), kRequests - 1);
  EXPECT_EQ(bookings(), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
