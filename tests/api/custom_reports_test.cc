// The saved custom report routes: the stored definition's exact text, the answers of list and get,
// the refusals of create and update (by the body reader, the check of the definition, the chart
// type and the table's own constraints), who sees and who changes a report, the three states of an
// update's description, and the delete.
#include <gtest/gtest.h>

#include <regex>

#include "core/clock.h"
#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

// Sends definitions through the create, update, delete, get and list routes and then reads
// saved_reports directly, so the answer and the stored row are checked apart from each other. This
// smallest accepted definition feeds most creates, and its stored counterpart below is what they
// must leave behind. Requests go out under the session of a chosen user, since ownership and
// company decide what a route finds. The refusal cases end by counting rows or rereading columns,
// to prove that nothing was written.
constexpr std::string_view kMinimalConfig = R"({"rows":{"type":"account"},"columns":{"type":"total"}})";

// What the minimal definition becomes once stored, with each omitted part filled in by its
// default. It is compared character by character, so the order of the keys and the form of the
// numbers, 20.0 and not 20, are part of the contract.
constexpr std::string_view kMinimalStored =
    R"({"rows":{"type":"account"},"columns":{"type":"total"},"measure":"debit_minus_credit",)"
    R"("filter":{"account_range":null,"account_ids":null,"journal_ids":null,"date_range":null,"relation_ids":null,)"
    R"("dimension_filters":[]},"sort":{"by":"label","direction":"asc"},)"
    R"("insights":{"enabled":false,"percent_threshold":20.0,"amount_threshold":100.0,"top_n":5}})";

// Opens the 422 answers of the body reader checked here. Refusals by the later checks carry an
// error key instead.
constexpr std::string_view kBodyFit = "Failed to deserialize the JSON body into the target type: ";

// Adds two ordinary users of the default company to the base fixture, whose admin_ is used beside
// them. With equal roles, any difference between what anna and bert may do comes from who owns a
// report.
class CustomReportsTest : public FiscalApiTest {
 protected:
  // The base comes first, since the sessions below are added through it.
  void SetUp() override {
    FiscalApiTest::SetUp();
    anna_ = session_header(add_session(add_user("anna", {{"default", "Boekhouder"}}, {"default"})));
    bert_ = session_header(add_session(add_user("bert", {{"default", "Boekhouder"}}, {"default"})));
  }

  // The route name and the query are joined without a separator, so a query must start with its
  // own question mark.
  http::Response post_as(const std::pair<std::string, std::string>& who, std::string_view route, std::string body,
                         std::string_view query = "") {
    return call_json("POST", fmt::format("/api/v1/custom-reports/{}{}", route, query), {who}, std::move(body));
  }
  http::Response get_as(const std::pair<std::string, std::string>& who, std::string_view target) {
    return call("GET", fmt::format("/api/v1/custom-reports/{}", target), {who});
  }

  // Creates a report named `name` as `who`; its id.
  std::string create(const std::pair<std::string, std::string>& who, std::string_view name,
                     std::string_view extra = "") {
    // The extra text lands right behind the config, so it has to begin with a comma, as in
    // ,"chart_type":"line". The name is pasted in without escaping and must not contain quotes.
    auto created = post_as(who, "create", fmt::format(R"({{"name":"{}","config":{}{}}})", name, kMinimalConfig, extra));
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    EXPECT_EQ(created.status, 200) << created.body;
    const json::Value body = body_json(created);
    const json::Value* id = body.find("id");
    // An answer without a usable id yields an empty text, so a failed create shows up in the
    // caller's later checks and does not crash here.
    return id && id->is_string() ? id->as_string() : "";
  }

  // The ids in the list `who` gets, in their order.
  std::vector<std::string> listed(const std::pair<std::string, std::string>& who, std::string_view company = "") {
    // Without a company the request leaves the choice to the server, which takes default.
    auto list = get_as(who, company.empty() ? "list" : fmt::format("list?company_id={}", company));
    EXPECT_EQ(list.status, 200) << list.body;
    std::vector<std::string> ids;
    auto body = body_json(list);
    for (const json::Value& item : body.find("items")->as_array()) ids.push_back(item.find("id")->as_string());
    return ids;
  }

  // Reads one stored column as text, whatever its type, so a pinned flag compares as 1. The column
  // name goes straight into the statement, because a placeholder can stand for a value but not for
  // a name; callers pass fixed names.
  std::string column(std::string_view id, std::string_view name) {
    auto row =
        pool().fetch_one(fmt::format("SELECT CAST({} AS TEXT) AS v FROM saved_reports WHERE id = ?1", name), {id});
    EXPECT_TRUE(row) << id;
    // A null column and a missing row get markers of their own, so neither is mistaken for an
    // empty text. The update cases depend on telling null from empty for the description.
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }

  std::pair<std::string, std::string> anna_;
  std::pair<std::string, std::string> bert_;
};

TEST_F(CustomReportsTest, CreateStoresTheNormalisedDefinitionAndGetAnswersTheReport) {
  // The blanks around the name are deliberate: the report comes back as R1, so create trims before
  // it stores.
  auto created = post_as(admin_, "create", fmt::format(R"({{"name":"  R1 ","config":{}}})", kMinimalConfig));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_TRUE(std::regex_match(id, std::regex("rep_[0-9a-f]{32}"))) << id;
  EXPECT_EQ(created.body, fmt::format(R"({{"id":"{}","status":"created"}})", id));
  // The row holds the completed definition, not the text that was sent.
  EXPECT_EQ(column(id, "config_json"), kMinimalStored);
  EXPECT_EQ(column(id, "company_id"), "default");

  const std::string stamp = column(id, "created_at");
  // Both stamps come from the same moment, so an untouched report shows equal times.
  EXPECT_EQ(column(id, "updated_at"), stamp);
  EXPECT_EQ(stamp.find('T'), std::string::npos);  // the column default's form
  auto got = get_as(admin_, fmt::format("get?id={}", id));
  EXPECT_EQ(got.status, 200);
  // The whole body is compared, which fixes the order of the fields too. The description is
  // present as null, and the owner is the caller although the request named none.
  EXPECT_EQ(got.body, fmt::format(R"({{"id":"{}","name":"R1","description":null,"report_type":"ledger","config":{},)"
                                  R"("visibility":"private","owner_user_id":"user-admin","chart_type":"none",)"
                                  R"("pinned_dashboard":false,"created_at":"{}","updated_at":"{}"}})",
                                  id, kMinimalStored, stamp, stamp));
  auto list = get_as(admin_, "list");
  // The list item matches the get answer except for the definition, which the list leaves out.
  EXPECT_EQ(list.body, fmt::format(R"({{"items":[{{"id":"{}","name":"R1","description":null,"report_type":"ledger",)"
                                   R"("visibility":"private","owner_user_id":"user-admin","chart_type":"none",)"
                                   R"("pinned_dashboard":false,"created_at":"{}","updated_at":"{}"}}]}})",
                                   id, stamp, stamp));

  // Every field sent; the body's owner is not taken, the request's user is.
  auto full =
      post_as(anna_, "create",
              R"({"name":"Omzet","description":"per kwartaal","report_type":"profit_loss","visibility":"shared",)"
              R"("owner_user_id":"user-bert","config":{"rows":["journal"],"columns":["period","quarter"],)"
              R"("measure":"credit_minus_debit"},"chart_type":"bar","pinned_dashboard":true})");
  ASSERT_EQ(full.status, 200) << full.body;
  const std::string full_id = body_json(full).find("id")->as_string();
  // Read back by bert on purpose: he finds it because it is shared, and he sees anna as owner
  // although the body named him.
  auto answer = body_json(get_as(bert_, fmt::format("get?id={}&company_id=default", full_id)));
  EXPECT_EQ(answer.find("owner_user_id")->as_string(), "user-anna");
  EXPECT_EQ(answer.find("report_type")->as_string(), "profit_loss");
  EXPECT_EQ(answer.find("description")->as_string(), "per kwartaal");
  EXPECT_EQ(answer.find("chart_type")->as_string(), "bar");
  EXPECT_TRUE(answer.find("pinned_dashboard")->as_bool());
  EXPECT_EQ(column(full_id, "pinned_dashboard"), "1");
  // The short form ["period","quarter"] is stored as a tagged object, so both ways of writing a
  // definition end up as the same text.
  EXPECT_TRUE(column(full_id, "config_json")
                  .starts_with(R"({"rows":{"type":"journal"},"columns":{"type":"period","granularity":"quarter"},)"
                               R"("measure":"credit_minus_debit",)"));
}

TEST_F(CustomReportsTest, RefusedCreatesAnswerTheirReasonAndStoreNothing) {
  struct Case {
    std::string body;
    int status;
    std::string answer;  // the error key of a JSON answer, else a part of the plain text
  };
  // The rest is placed behind the config and brings its own comma. The wrapper also sets the
  // positions in the reader's messages: 21 characters precede the config, so column 95 in a case
  // below is the closing quote of "Total". A longer name would shift it.
  auto with_config = [](std::string_view config, std::string_view rest = "") {
    return fmt::format(R"({{"name":"R","config":{}{}}})", config, rest);
  };
  // An extra key holding 126 nested arrays, inside the three objects of body, config and rows,
  // comes to 129 levels. The reader gives up on the depth itself, which answers 400 and not the
  // 422 of an ill-fitting field.
  const std::string deep = R"({"rows":{"type":"account","x":)" + std::string(126, '[') + std::string(126, ']') +
                           R"(},"columns":{"type":"total"}})";
  // Several cases are wrong in more than one way to pin the order of the checks: a blank name wins
  // over a bad level and a bad chart type, and a bad level wins over a bad chart type. A name of
  // nothing but an em space and a line break is blank as well. The array body stops at length 6,
  // because config is the element at index 6 and the four before it may be left off while config
  // may not.
  const Case cases[] = {
      {with_config(kMinimalConfig, R"(,"chart_type":"Bar")"), 400, "error.report.invalid_chart_type"},
      {R"({"name":"   ","config":{"rows":["account_group",6],"columns":["total"]},"chart_type":"x"})", 400,
       "error.report.name_required"},
      {R"({"name":"\u2003\n","config":{"rows":["account"],"columns":["total"]}})", 400, "error.report.name_required"},
      {with_config(R"({"rows":{"type":"account_group","level":6},"columns":{"type":"total"}})", R"(,"chart_type":"x")"),
       400, "error.report.invalid_account_group_level"},
      {with_config(
           R"({"rows":{"type":"account"},"columns":{"type":"comparison","current_year":1899,"previous_year":1899}})"),
       400, "error.report.comparison_years_equal"},
      {with_config(kMinimalConfig, R"(,"visibility":"public")"), 400, "error.validation"},
      {with_config(kMinimalConfig, R"(,"report_type":"pivot")"), 400, "error.validation"},
      // The body reader's refusals name the path of the field.
      {with_config(R"({"rows":{"type":"account"},"columns":{"type":"total"},"sort":{"by":"Total"}})"), 422,
       "config.sort.by: unknown variant `Total`, expected one of `label`, `total`, `code` at line 1 column 95"},
      {with_config(R"({"rows":{"type":"account"},"columns":{"type":"total"},"filter":{"account_ids":[4000]}})"), 422,
       "config.filter.account_ids[0]: invalid type: integer `4000`, expected a string"},
      {with_config(R"({"rows":["account"],"columns":["total"],"filter":{"account_range":[4000,"4999"]}})"), 422,
       "config.filter.account_range[0]: invalid type: integer `4000`, expected a string"},
      {with_config(R"({"rows":["account"],"columns":["total"],"filter":{"date_range":{"from":"2024-01-01"}}})"), 422,
       "config.filter.date_range: missing field `to`"},
      {with_config(R"({"rows":["account"],"columns":["total"],"insights":{"top_n":2.5}})"), 422,
       "config.insights.top_n: invalid type: floating point `2.5`, expected u32"},
      {with_config(R"({"rows":["account"],"columns":["total"],"insights":{"top_n":-1}})"), 422,
       "config.insights.top_n: invalid value: integer `-1`, expected u32"},
      {with_config(R"({"rows":{"type":"account_group","level":256},"columns":["total"]})"), 422,
       "config.rows: invalid value: integer `256`, expected u8"},
      {with_config(R"({"rows":{"type":"journals"},"columns":["total"]})"), 422,
       "config.rows.type: unknown variant `journals`, expected one of `account`, `account_group`, `dimension`, "
       "`journal`"},
      {with_config(R"({"rows":["account"],"columns":["total"],"sort":{},"sort":{}})"), 422,
       "config: duplicate field `sort`"},
      {with_config(deep), 400, "recursion limit exceeded"},
      {with_config("null"), 422, "config: invalid type: null, expected struct ReportConfig"},
      {R"({"name":"R"})", 422, "missing field `config`"},
      {R"({"name":null,"config":{"rows":["account"],"columns":["total"]}})", 422,
       "name: invalid type: null, expected a string"},
      {with_config(kMinimalConfig, R"(,"pinned_dashboard":null)"), 422,
       "pinned_dashboard: invalid type: null, expected a boolean"},
      {R"(["default","R"])", 422, "invalid length 6, expected struct CreatePayload with 9 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = post_as(admin_, "create", c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // Plain-text answers are matched in part, keyed ones exactly. The depth refusal is the one
    // case with status 400 that has no key, hence the second half of the condition.
    if (c.status >= 422 || c.answer.find("error.") != 0) {
      EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
      // Position 0 means the body begins with the phrase, so the path of the field follows it
      // directly.
      if (c.status == 422) EXPECT_EQ(answer.body.find(kBodyFit), 0u) << answer.body;
    } else {
      EXPECT_EQ(error_key(answer), c.answer) << answer.body;
    }
  }
  // Counted once after all cases, so a single row left behind by any of them shows up here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports"), 0);

  // The array form of the body, with the defaults of the values left off.
  auto positional =
      post_as(admin_, "create", fmt::format(R"([null,"P",null,"balance","shared",null,{}])", kMinimalConfig));
  // By position the values are company, name, description, report type, visibility, owner and
  // config. Chart type and pinning are cut off the end and take their defaults, none and 0.
  ASSERT_EQ(positional.status, 200) << positional.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports WHERE name = 'P' AND report_type = 'balance' "
                  "AND visibility = 'shared' AND chart_type = 'none' AND pinned_dashboard = 0"),
            1);
}

TEST_F(CustomReportsTest, ANameIsUniquePerCompanyAndTheBodysCompanyIsTheOneActedOn) {
  const std::string first = create(admin_, "Omzet", R"(,"description":"eerste")");
  auto again = post_as(admin_, "create", fmt::format(R"({{"name":"Omzet","config":{}}})", kMinimalConfig));
  EXPECT_EQ(again.status, 409);
  // The conflict names the field at fault, which lets a caller point at the name and not merely
  // report a failure.
  EXPECT_EQ(again.body,
            R"({"error":"A record with the same name already exists","error_key":"error.conflict.duplicate",)"
            R"("error_params":{"fields":"name"}})");
  // The second create carried no description, so the first report keeping its own proves that it
  // was refused and not turned into an overwrite.
  EXPECT_EQ(column(first, "description"), "eerste");

  // The body names acme while the query names default: the report goes to acme.
  auto elsewhere =
      post_as(admin_, "create", fmt::format(R"({{"company_id":"acme","name":"Omzet","config":{}}})", kMinimalConfig),
              "?company_id=default");
  ASSERT_EQ(elsewhere.status, 200) << elsewhere.body;
  const std::string acme_id = body_json(elsewhere).find("id")->as_string();
  EXPECT_EQ(column(acme_id, "company_id"), "acme");
  // The name Omzet now exists in both companies: uniqueness is per company.
  EXPECT_EQ(listed(admin_, "acme"), std::vector<std::string>{acme_id});
  // The id is right but the request falls to the default company, and even the admin does not find
  // it there.
  EXPECT_EQ(get_as(admin_, fmt::format("get?id={}", acme_id)).status, 404);

  // A caller that does not reach acme is refused before anything is written, whatever the query.
  auto refused =
      post_as(anna_, "create", fmt::format(R"({{"company_id":"acme","name":"Ander","config":{}}})", kMinimalConfig));
  EXPECT_EQ(refused.status, 403);
  // This refusal carries its key in the error field itself, so it is read from there.
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.company");
  auto deleted = post_as(anna_, "delete", fmt::format(R"({{"id":"{}","company_id":"acme"}})", acme_id));
  EXPECT_EQ(deleted.status, 403);
  // One report in each company remains, so neither the refused create nor the refused delete
  // reached the table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports"), 2);
}

TEST_F(CustomReportsTest, APrivateReportIsItsOwnersAndASharedOneIsReadOnlyForOthers) {
  // Three owners are needed: anna, bert and nobody. The last can only be made in the table,
  // because create puts the caller in as owner.
  const std::string report = create(anna_, "Privé");
  const std::string bert_own = create(bert_, "Van Bert");
  ASSERT_TRUE(
      pool().execute("INSERT INTO saved_reports (id, company_id, name, config_json) VALUES ('rep_nobody', 'default', "
                     "'Van niemand', '{}')"));

  // These two are his own report and the one without an owner.
  EXPECT_EQ(listed(bert_).size(), 2u);
  for (const auto& id : listed(bert_)) EXPECT_NE(id, report);
  auto hidden = get_as(bert_, fmt::format("get?id={}", report));
  EXPECT_EQ(hidden.status, 404);
  // The answer is worded like that for an id that does not exist, so bert cannot tell that the
  // report is there. Update and delete must give the same body.
  EXPECT_EQ(hidden.body, fmt::format(R"({{"error":"SavedReport '{}' not found","error_key":"error.not_found",)"
                                     R"("error_params":{{"entity":"SavedReport","id":"{}"}}}})",
                                     report, report));
  for (std::string_view route : {"update", "delete"}) {
    // One body serves both routes; delete needs just the id and does not object to the name beside
    // it.
    auto refused = post_as(bert_, route, fmt::format(R"({{"id":"{}","name":"Gekaapt"}})", report));
    EXPECT_EQ(refused.status, 404) << route;
    EXPECT_EQ(refused.body, hidden.body);
  }

  // Shared: bert sees it, still cannot change or delete it.
  ASSERT_EQ(post_as(anna_, "update", fmt::format(R"({{"id":"{}","visibility":"shared"}})", report)).status, 200);
  auto seen = listed(bert_);
  EXPECT_NE(std::find(seen.begin(), seen.end(), report), seen.end());
  EXPECT_EQ(get_as(bert_, fmt::format("get?id={}", report)).status, 200);
  for (std::string_view route : {"update", "delete"}) {
    auto refused = post_as(bert_, route, fmt::format(R"({{"id":"{}","name":"Gekaapt"}})", report));
    // Still 404 although he can now read the report: sharing widens reading and nothing else.
    EXPECT_EQ(refused.status, 404) << route;
    EXPECT_EQ(error_key(refused), "error.not_found");
  }
  // Read from the table, past the routes that just refused.
  EXPECT_EQ(column(report, "name"), "Privé");
  EXPECT_EQ(column(report, "visibility"), "shared");

  // A report without an owner is everybody's; bert's own report is nobody else's.
  EXPECT_EQ(post_as(bert_, "update", R"({"id":"rep_nobody","name":"Van iedereen"})").status, 200);
  EXPECT_EQ(column("rep_nobody", "name"), "Van iedereen");
  EXPECT_EQ(get_as(anna_, fmt::format("get?id={}", bert_own)).status, 404);
  // Her own report and the ownerless one; bert's private report stays out.
  EXPECT_EQ(listed(anna_).size(), 2u);
  EXPECT_EQ(post_as(anna_, "delete", R"({"id":"rep_nobody"})").body, R"({"status":"deleted"})");
}

TEST_F(CustomReportsTest, AnUpdateChangesWhatItCarriesAndStampsTheTime) {
  const std::string id = create(admin_, "R1", R"(,"description":"oud","chart_type":"line")");
  // Created after the first report, so it would head the list, or tie with it, if the update below
  // did not move the first one up.
  const std::string other = create(admin_, "R2");
  // The last second of today, so that the update is later than the other report's creation.
  const std::string today = format_date(clock::today_utc());
  // Fixed after both creates, whose stamps therefore lie at or before this second. The fraction of
  // .125 is there to be dropped: the column holds whole seconds.
  clock::set_for_testing(*clock::parse_rfc3339(today + "T23:59:59.125+00:00"));

  auto update = [&](std::string body) { return post_as(admin_, "update", std::move(body)); };
  // No description key: kept; only the id: only updated_at changes.
  auto same = update(fmt::format(R"({{"id":"{}"}})", id));
  EXPECT_EQ(same.status, 200);
  EXPECT_EQ(same.body, R"({"status":"updated"})");
  // The stamp is written with a blank between date and time and no zone. With a T in between,
  // updated rows would sort after all others of the same day, whatever their time, because T ranks
  // above a blank in a text comparison.
  EXPECT_EQ(column(id, "updated_at"), today + " 23:59:59");  // the form the create's default wrote
  EXPECT_EQ(column(id, "description"), "oud");
  EXPECT_EQ(column(id, "name"), "R1");
  EXPECT_EQ(column(id, "chart_type"), "line");
  // The updated report is the latest changed: one form a field, so the texts sort as the times do.
  EXPECT_EQ(listed(admin_), (std::vector<std::string>{id, other}));

  EXPECT_EQ(update(fmt::format(R"({{"id":"{}","description":""}})", id)).status, 200);
  // An empty description is a value of its own and is stored as such, apart from the null further
  // down.
  EXPECT_EQ(column(id, "description"), "");
  EXPECT_EQ(update(fmt::format(R"({{"id":"{}","description":"nieuw","name":""}})", id)).status, 200);
  EXPECT_EQ(column(id, "description"), "nieuw");
  EXPECT_EQ(column(id, "name"), "");  // neither trimmed nor checked at update
  // Back to the running clock, so from here the stamp is checked by its shape: 19 characters with
  // a blank at index 10.
  clock::set_for_testing(std::nullopt);
  EXPECT_EQ(update(fmt::format(R"({{"id":"{}","description":null,"name":"R1"}})", id)).status, 200);
  // A null description clears the column, whereas leaving the key out kept it. This is the one
  // field for which null and absent differ.
  EXPECT_EQ(column(id, "description"), "<null>");
  const std::string stamp = column(id, "updated_at");
  EXPECT_EQ(stamp.size(), 19u) << stamp;
  EXPECT_EQ(stamp[10], ' ') << stamp;

  // Null fields other than description keep their columns; a new definition is checked and stored
  // in its normalised form.
  EXPECT_EQ(update(fmt::format(R"({{"id":"{}","config":null,"chart_type":null,"pinned_dashboard":null,)"
                               R"("visibility":null,"name":null}})",
                               id))
                .status,
            200);
  // A null definition leaves the stored one alone; it is neither emptied nor written as null.
  EXPECT_EQ(column(id, "config_json"), kMinimalStored);
  EXPECT_EQ(column(id, "chart_type"), "line");
  auto changed = update(fmt::format(R"({{"id":"{}","config":{{"rows":["account_group",2],"columns":["total"],)"
                                    R"("sort":["total","desc"]}},"pinned_dashboard":true,"chart_type":"bar"}})",
                                    id));
  EXPECT_EQ(changed.status, 200) << changed.body;
  // The first 45 characters end just inside the key of the columns, enough to show that the short
  // row form was stored as a tagged object with its level.
  EXPECT_EQ(column(id, "config_json").substr(0, 45), R"({"rows":{"type":"account_group","level":2},"c)");
  EXPECT_NE(column(id, "config_json").find(R"("sort":{"by":"total","direction":"desc"})"), std::string::npos);
  EXPECT_EQ(column(id, "pinned_dashboard"), "1");
  EXPECT_EQ(column(id, "chart_type"), "bar");

  // Refused: nothing changes.
  const std::string before = column(id, "updated_at");
  // The first three fail on the value they carry, the last on the name already held by the second
  // report. Each sends one wrong field with a valid id, so the key names the check that refused
  // it.
  const std::pair<std::string, std::string_view> refusals[] = {
      {fmt::format(R"({{"id":"{}","chart_type":"Line"}})", id), "error.report.invalid_chart_type"},
      {fmt::format(R"({{"id":"{}","config":{{"rows":["dimension"," "],"columns":["total"]}}}})", id),
       "error.report.empty_dimension_id"},
      {fmt::format(R"({{"id":"{}","visibility":"iedereen"}})", id), "error.validation"},
      {fmt::format(R"({{"id":"{}","name":"R2"}})", id), "error.conflict.duplicate"},
  };
  for (const auto& [body, key] : refusals) {
    SCOPED_TRACE(body);
    auto refused = update(body);
    EXPECT_EQ(error_key(refused), key);
  }
  auto fit = update(fmt::format(R"({{"id":"{}","description":7}})", id));
  EXPECT_EQ(fit.status, 422);
  // Column 60 is the digit 7 itself: the id has 36 characters, and with its quotes, keys and
  // punctuation 59 characters come before it.
  EXPECT_EQ(fit.body, std::string(kBodyFit) +
                          "description: invalid type: integer `7`, expected a string at line 1 "
                          "column 60");
  // The time stamp is compared as well, because an update that changed nothing else would still
  // have moved it.
  EXPECT_EQ(column(id, "updated_at"), before);
  EXPECT_EQ(column(id, "chart_type"), "bar");

  // An unknown id: not found, nothing written.
  auto unknown = update(R"({"id":"rep_onbekend","name":"X"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"SavedReport 'rep_onbekend' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"SavedReport","id":"rep_onbekend"}})");
  // An update does not create what it cannot find.
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports WHERE name = 'X'"), 0);
}

TEST_F(CustomReportsTest, DeleteAndGetOfMissingOrBrokenReports) {
  const std::string id = create(admin_, "R1");
  auto unknown = post_as(admin_, "delete", R"({"id":"rep_onbekend"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"SavedReport 'rep_onbekend' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"SavedReport","id":"rep_onbekend"}})");

  // A stored text that is no JSON reads as a null definition, never as a failure.
  ASSERT_TRUE(pool().execute("UPDATE saved_reports SET config_json = '{\"rows\":' WHERE id = ?1", {id}));
  auto broken = body_json(get_as(admin_, fmt::format("get?id={}", id)));
  ASSERT_TRUE(broken.is_object());
  // The rest of the report stays readable, so it can still be opened and repaired or removed.
  // Delete, a few steps on, works on this same broken row.
  EXPECT_TRUE(broken.find("config")->is_null());
  EXPECT_EQ(get_as(admin_, "get").status, 400);  // the id is required

  auto deleted = post_as(admin_, "delete", fmt::format(R"({{"id":"{}"}})", id));
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  EXPECT_EQ(get_as(admin_, fmt::format("get?id={}", id)).status, 404);
  // A second delete answers like one for an unknown id, not like a success.
  EXPECT_EQ(post_as(admin_, "delete", fmt::format(R"({{"id":"{}"}})", id)).status, 404);
}

TEST_F(CustomReportsTest, WritesNeedTheCustomReportKeyWhileReadsDoNot) {
  // Reaches the same company as the others but has a role without the right to write reports.
  const auto client = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
  const std::string id = create(admin_, "Gedeeld", R"(,"visibility":"shared")");
  // The report is shared, so visibility cannot be what stops the writes below.
  EXPECT_EQ(listed(client), std::vector<std::string>{id});
  EXPECT_EQ(get_as(client, fmt::format("get?id={}", id)).status, 200);
  // Each body is complete and valid for the route at the same index, which leaves the permission
  // as the reason for the refusal. The report belongs to the admin, so the update and the delete
  // would otherwise end in not found; the permission is looked at first.
  const std::string bodies[] = {
      fmt::format(R"({{"name":"K","config":{}}})", kMinimalConfig),
      fmt::format(R"({{"id":"{}","name":"K"}})", id),
      fmt::format(R"({{"id":"{}"}})", id),
  };
  const std::string_view routes[] = {"create", "update", "delete"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto refused = post_as(client, routes[i], bodies[i]);
    // A missing permission answers 400 with its own key, while a company out of reach answers 403.
    EXPECT_EQ(refused.status, 400) << routes[i] << ": " << refused.body;
    EXPECT_EQ(error_key(refused), "error.permission_denied") << routes[i];
  }
  // The shared report kept its name, and the total of one on the next line shows that no K was
  // added.
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports WHERE name = 'Gedeeld'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_reports"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
