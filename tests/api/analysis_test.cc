// The analysis routes: dimensions and values (created trimmed, changed with three-state fields,
// listed in their orders, deleted unless a booking line is tagged with them), the tags of booking
// lines (one, a batch all or nothing, untag, the lists, the usage count), the company a write
// acts on, and bad input that writes nothing. The rows the tags and a dimension's deletion write
// and keep are tested on the room in tests/dimensions/.
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "api_fixture.h"
#include "dimensions/booking_rows.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kBase = "/api/v1/analysis";

class AnalysisTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response post(std::string_view path, std::string body, std::string_view query = "") {
    return call_json("POST", fmt::format("{}{}{}", kBase, path, query), {admin_}, std::move(body));
  }
  http::Response get(std::string_view path_and_query) {
    return call("GET", fmt::format("{}{}", kBase, path_and_query), {admin_});
  }

  // The id a create answers, after checking its form.
  std::string created(const http::Response& answer, std::string_view prefix) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::string id = body_json(answer).find("id") ? body_json(answer).find("id")->as_string() : "";
    EXPECT_TRUE(std::regex_match(id, std::regex(std::string(prefix) + "[0-9a-f]{32}"))) << id;
    EXPECT_EQ(answer.body, fmt::format(R"({{"id":"{}","status":"created"}})", id));
    return id;
  }
  std::string dimension(std::string_view code, std::string_view extra = "", std::string_view company = "default") {
    return created(post("/dimensions",
                        fmt::format(R"({{"company_id":"{}","code":"{}","name":"{}"{}}})", company, code, code, extra)),
                   "dim_");
  }
  std::string value(std::string_view dimension_id, std::string_view code, std::string_view company = "default") {
    return created(post("/values", fmt::format(R"({{"company_id":"{}","dimension_id":"{}","code":"{}","name":"{}"}})",
                                               company, dimension_id, code, code)),
                   "av_");
  }

  // A booking `id` of `lines` lines, written straight into the tables.
  void booking(std::int64_t id, int lines, std::string_view company = "default") {
    dimensions::testing::add_booking_with_lines(pool(), company, id, lines);
  }

  http::Response tag(std::int64_t transaction, std::int64_t line, std::string_view dimension_id,
                     std::string_view value_id) {
    return post("/lines/tag", fmt::format(R"({{"transaction_id":{},"line_nr":{},"dimension_id":"{}","value_id":"{}"}})",
                                          transaction, line, dimension_id, value_id));
  }
  http::Response untag(std::int64_t transaction, std::int64_t line, std::string_view dimension_id) {
    return post("/lines/untag", fmt::format(R"({{"transaction_id":{},"line_nr":{},"dimension_id":"{}"}})", transaction,
                                            line, dimension_id));
  }

  // The items of a list answer (a copy: the answer's body lives only as long as this call).
  std::vector<json::Value> items(std::string_view path_and_query) {
    auto body = body_json(get(path_and_query));
    const json::Value* list = body.is_object() ? body.find("items") : nullptr;
    EXPECT_TRUE(list && list->is_array()) << path_and_query;
    return list && list->is_array() ? list->as_array() : std::vector<json::Value>{};
  }

  std::int64_t tags() { return count("SELECT COUNT(*) FROM transaction_line_analysis"); }

  std::pair<std::string, std::string> admin_;
};

std::string item_field(const json::Value& item, std::string_view key) {
  return json::to_string(*item.find(key));
}

TEST_F(AnalysisTest, ADimensionIsCreatedTrimmedAndListedBySortOrderThenByteOrderOfItsCode) {
  auto answer = post("/dimensions", R"({"code":" KP ","name":" Kostenplaats "})");
  const std::string id = created(answer, "dim_");
  auto listed = items("/dimensions");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(item_field(listed[0], "code"), R"("KP")");
  EXPECT_EQ(item_field(listed[0], "name"), R"("Kostenplaats")");
  EXPECT_EQ(item_field(listed[0], "sort_order"), "0");
  EXPECT_EQ(item_field(listed[0], "active"), "true");
  EXPECT_EQ(item_field(listed[0], "icon"), "null");
  EXPECT_EQ(item_field(listed[0], "description"), "null");
  EXPECT_EQ(item_field(listed[0], "id"), "\"" + id + "\"");

  // Codes that differ in case are different codes; upper case sorts first. A lower sort order
  // wins over any code; an inactive dimension is listed too.
  dimension("a");
  dimension("A");
  dimension("z", R"(,"sort_order":-1,"active":false,"icon":"📁","description":" vrij ")");
  std::vector<std::string> order;
  for (const auto& item : items("/dimensions")) {
    order.push_back(item.find("code")->as_string());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"z", "A", "KP", "a"}));
  auto first = items("/dimensions").at(0);
  EXPECT_EQ(item_field(first, "active"), "false");
  EXPECT_EQ(item_field(first, "icon"), R"("📁")");
  EXPECT_EQ(item_field(first, "description"), R"(" vrij ")");  // only code and name are trimmed

  // Another company's list is its own; a code may not be used twice in one company.
  EXPECT_EQ(get("/dimensions?company_id=acme").body, R"({"items":[]})");
  auto twice = post("/dimensions", R"({"code":"KP","name":"Ander"})");
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.body,
            R"({"error":"A record with the same code already exists","error_key":"error.conflict.duplicate",)"
            R"("error_params":{"fields":"code"}})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), 4);
}

TEST_F(AnalysisTest, ACodeOrNameOfWhiteSpaceOnlyIsRefused) {
  const std::string dim = dimension("PRJ");
  struct Case {
    std::string_view path;
    std::string body;
    std::string_view key;
  };
  const Case cases[] = {
      {"/dimensions", R"({"code":" \t ","name":"Naam"})", "error.analysis.dimension.code_or_name_empty"},
      {"/dimensions", R"({"code":"X","name":"\u3000"})", "error.analysis.dimension.code_or_name_empty"},
      {"/values", fmt::format(R"({{"dimension_id":"{}","code":"","name":"n"}})", dim),
       "error.analysis.value.code_or_name_empty"},
      {"/values", fmt::format(R"({{"dimension_id":"{}","code":"c","name":"  "}})", dim),
       "error.analysis.value.code_or_name_empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = post(c.path, c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, fmt::format(R"({{"error":"{}","error_key":"{}","error_params":{{}}}})", c.key, c.key));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values"), 0);
}

TEST_F(AnalysisTest, AnUpdateKeepsAnAbsentFieldClearsANullOneAndStampsRfc3339) {
  const std::string id = dimension("KP", R"(,"description":"d","icon":"i","sort_order":3)");
  const std::string value_id = value(id, "P1");
  ASSERT_EQ(
      post("/values/update", fmt::format(R"({{"id":"{}","description":"d","parent_id":"p","start_date":"2024-01-01",)"
                                         R"("end_date":"2024-12-31","lead_user_id":"u","budget_amount":"1000.50"}})",
                                         value_id))
          .status,
      200);
  auto dim_row = [&] {
    auto row = pool().fetch_one(
        "SELECT code || '|' || name || '|' || COALESCE(description, '~') || '|' || COALESCE(icon, '~') || '|' || "
        "sort_order || '|' || active AS r FROM analysis_dimensions WHERE id = ?1",
        {id});
    return row ? *row->lenient_text("r") : std::string("?");
  };
  auto value_row = [&] {
    auto row = pool().fetch_one(
        "SELECT code || '|' || name || '|' || COALESCE(description, '~') || '|' || COALESCE(parent_id, '~') || '|' || "
        "status || '|' || COALESCE(start_date, '~') || '|' || COALESCE(end_date, '~') || '|' || "
        "COALESCE(lead_user_id, '~') || '|' || COALESCE(budget_amount, '~') AS r FROM analysis_values WHERE id = ?1",
        {value_id});
    return row ? *row->lenient_text("r") : std::string("?");
  };
  struct Case {
    std::string_view path;
    std::string body;
    std::function<std::string()> row;
    std::string_view after;
  };
  const Case cases[] = {
      {"/dimensions/update", R"({"id":"@D"})", dim_row, "KP|KP|d|i|3|1"},
      {"/dimensions/update", R"({"id":"@D","description":null,"sort_order":null,"active":null,"code":null})", dim_row,
       "KP|KP|~|i|3|1"},
      {"/dimensions/update", R"({"id":"@D","icon":null,"active":false,"code":"","name":" N "})", dim_row,
       "| N |~|~|3|0"},
      {"/dimensions/update", R"(["@D",null,"KP",null,"weer","⭐",7,true])", dim_row, "KP| N |weer|⭐|7|1"},
      {"/values/update", R"({"id":"@V","dimension_id":"elders"})", value_row,
       "P1|P1|d|p|active|2024-01-01|2024-12-31|u|1000.50"},
      {"/values/update", R"({"id":"@V","description":null,"parent_id":null,"start_date":null,"code":" P 2 "})",
       value_row, " P 2 |P1|~|~|active|~|2024-12-31|u|1000.50"},
      {"/values/update", R"({"id":"@V","end_date":null,"lead_user_id":null,"budget_amount":null,"status":"archived"})",
       value_row, " P 2 |P1|~|~|archived|~|~|~|~"},
      {"/values/update", R"(["@V",null,"P1",null,null,null,"active",null,null,null,"geen getal"])", value_row,
       "P1|P1|~|~|active|~|~|~|geen getal"},
  };
  for (const Case& c : cases) {
    std::string body = std::regex_replace(std::regex_replace(c.body, std::regex("@D"), id), std::regex("@V"), value_id);
    SCOPED_TRACE(body);
    auto answer = post(c.path, body);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"status":"updated"})");
    EXPECT_EQ(c.row(), c.after);
  }
  // An update stamps the form the create's default wrote: one form a field.
  for (std::string_view table : {"analysis_dimensions", "analysis_values"}) {
    auto row = pool().fetch_one(fmt::format("SELECT created_at, updated_at FROM {}", table));
    ASSERT_TRUE(row);
    EXPECT_TRUE(std::regex_match(*row->lenient_text("updated_at"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << *row->lenient_text("updated_at");
    EXPECT_TRUE(std::regex_match(*row->lenient_text("created_at"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  }
  // An unknown id, or one of another company, is not found and changes nothing; a status the
  // table does not know is refused by the database, in the system's words.
  EXPECT_EQ(post("/dimensions/update", R"({"id":"dim_none","name":"x"})").body,
            R"({"error":"AnalysisDimension 'dim_none' not found","error_key":"error.not_found",)"
            R"("error_params":{"entity":"AnalysisDimension","id":"dim_none"}})");
  EXPECT_EQ(post("/values/update", fmt::format(R"({{"id":"{}","name":"x"}})", value_id), "?company_id=acme").status,
            404);
  auto bad_status = post("/values/update", fmt::format(R"({{"id":"{}","status":"weg"}})", value_id));
  EXPECT_EQ(bad_status.status, 400);
  EXPECT_EQ(error_key(bad_status), "error.validation");
  EXPECT_EQ(value_row(), "P1|P1|~|~|active|~|~|~|geen getal");
}

TEST_F(AnalysisTest, ValuesAreListedByCodeActiveOnlyUnlessArchivedOnesAreAsked) {
  const std::string projects = dimension("PRJ");
  const std::string places = dimension("LOC");
  EXPECT_EQ(get("/values").body, R"({"items":[]})");
  auto b1 = created(post("/values", fmt::format(R"({{"dimension_id":"{}","code":" B1 ","name":" Bouw ",)"
                                                R"("budget_amount":"1234.500","parent_id":"av_nergens"}})",
                                                projects)),
                    "av_");
  auto a2 = value(places, "A2");
  auto c3 = value(projects, "C3");
  ASSERT_EQ(post("/values/update", fmt::format(R"({{"id":"{}","status":"archived"}})", c3)).status, 200);

  auto codes = [&](std::string_view query) {
    std::vector<std::string> out;
    for (const auto& item : items("/values" + std::string(query))) {
      out.push_back(item.find("code")->as_string());
    }
    return out;
  };
  using Codes = std::vector<std::string>;
  EXPECT_EQ(codes(""), (Codes{"A2", "B1"}));
  EXPECT_EQ(codes("?dimension_id="), (Codes{"A2", "B1"}));
  EXPECT_EQ(codes("?include_archived=false"), (Codes{"A2", "B1"}));
  EXPECT_EQ(codes("?include_archived=true"), (Codes{"A2", "B1", "C3"}));
  EXPECT_EQ(codes("?include_archived=true&dimension_id=" + projects), (Codes{"B1", "C3"}));
  EXPECT_EQ(codes("?company_id=acme"), Codes{});

  auto listed = items("/values?dimension_id=" + places);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(
      json::to_string(listed[0]),
      fmt::format(R"({{"id":"{}","dimension_id":"{}","code":"A2","name":"A2","description":null,"parent_id":null,)"
                  R"("status":"active","start_date":null,"end_date":null,"lead_user_id":null,"budget_amount":null,)"
                  R"("created_at":{},"updated_at":{}}})",
                  a2, places, item_field(listed[0], "created_at"), item_field(listed[0], "created_at")));
  auto bouw = items("/values?dimension_id=" + projects).at(0);
  EXPECT_EQ(item_field(bouw, "id"), "\"" + b1 + "\"");
  EXPECT_EQ(item_field(bouw, "name"), R"("Bouw")");
  EXPECT_EQ(item_field(bouw, "budget_amount"), R"("1234.500")");
  EXPECT_EQ(item_field(bouw, "parent_id"), R"("av_nergens")");

  // A code is unique per dimension, not per company; a dimension of another company is unknown.
  EXPECT_EQ(post("/values", fmt::format(R"({{"dimension_id":"{}","code":"A2","name":"x"}})", places)).status, 409);
  value(projects, "A2");
  const std::string theirs = dimension("X", "", "acme");
  EXPECT_EQ(post("/values", fmt::format(R"({{"dimension_id":"{}","code":"Q","name":"x"}})", theirs)).status, 409);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values"), 4);
}

TEST_F(AnalysisTest, TagsAreWrittenReplacedListedCountedAndGuardTheValue) {
  booking(1, 3);
  booking(2, 2);
  const std::string projects = dimension("PRJ", R"(,"sort_order":2)");
  const std::string places = dimension("LOC", R"(,"sort_order":1,"icon":"📍")");
  const std::string p1 = value(projects, "P1");
  const std::string p2 = value(projects, "P2");
  const std::string amsterdam = value(places, "AMS");

  for (auto [transaction, line] : {std::pair{1, 1}, {1, 3}, {2, 2}}) {
    auto answer = tag(transaction, line, projects, p1);
    EXPECT_EQ(answer.body, R"({"status":"tagged"})");
  }
  EXPECT_EQ(get("/usage?value_id=" + p1).body, R"({"transactions":2,"lines":3})");
  EXPECT_EQ(get("/usage?value_id=av_unknown").body, R"({"transactions":0,"lines":0})");
  EXPECT_EQ(get("/usage?value_id=" + p1 + "&company_id=acme").body, R"({"transactions":0,"lines":0})");

  // A second value in the same dimension replaces the first; another dimension adds a tag.
  ASSERT_EQ(tag(1, 3, projects, p2).status, 200);
  ASSERT_EQ(tag(1, 3, projects, p2).status, 200);
  ASSERT_EQ(tag(1, 3, places, amsterdam).status, 200);
  ASSERT_EQ(tag(1, 1, places, amsterdam).status, 200);
  EXPECT_EQ(get("/usage?value_id=" + p1).body, R"({"transactions":2,"lines":2})");

  // The tags of a line by the dimensions' sort order; of a booking by line first.
  EXPECT_EQ(
      get("/lines?transaction_id=1&line_nr=3").body,
      fmt::format(R"({{"items":[{{"dimension_id":"{}","dimension_code":"LOC","dimension_name":"LOC","value_id":"{}",)"
                  R"("value_code":"AMS","value_name":"AMS"}},{{"dimension_id":"{}","dimension_code":"PRJ",)"
                  R"("dimension_name":"PRJ","value_id":"{}","value_code":"P2","value_name":"P2"}}]}})",
                  places, amsterdam, projects, p2));
  EXPECT_EQ(get("/lines?transaction_id=1&line_nr=2").body, R"({"items":[]})");
  EXPECT_EQ(get("/lines?transaction_id=1&line_nr=3&company_id=acme").body, R"({"items":[]})");
  std::vector<std::string> booking_tags;
  for (const auto& item : items("/lines/by-transaction?transaction_id=1")) {
    booking_tags.push_back(fmt::format("{} {} {}", item_field(item, "line_nr"),
                                       item.find("dimension_code")->as_string(), item_field(item, "dimension_icon")));
  }
  EXPECT_EQ(booking_tags, (std::vector<std::string>{"1 LOC \"📍\"", "1 PRJ null", "3 LOC \"📍\"", "3 PRJ null"}));

  // A value in use cannot go; once untagged it can, once.
  EXPECT_EQ(post("/values/delete", fmt::format(R"({{"id":"{}"}})", p2)).body,
            R"({"error":"error.analysis.value.in_use","error_key":"error.analysis.value.in_use","error_params":{}})");
  EXPECT_EQ(untag(1, 3, projects).body, R"({"status":"untagged","removed":true})");
  EXPECT_EQ(untag(1, 3, projects).body, R"({"status":"untagged","removed":false})");  // no tag left
  EXPECT_EQ(post("/values/delete", fmt::format(R"({{"id":"{}"}})", p2)).body, R"({"status":"deleted"})");
  auto again = post("/values/delete", fmt::format(R"({{"id":"{}"}})", p2));
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(json::to_string(*body_json(again).find("error_params")),
            fmt::format(R"({{"entity":"AnalysisValue","id":"{}"}})", p2));

  // Deleting a booking takes its tags with it.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id = 2"));
  EXPECT_EQ(get("/usage?value_id=" + p1).body, R"({"transactions":1,"lines":1})");
}

TEST_F(AnalysisTest, ATagTheBooksCannotHoldIsRefusedAndWritesNothing) {
  booking(1, 2);
  booking(7, 1, "acme");
  const std::string projects = dimension("PRJ");
  const std::string places = dimension("LOC");
  const std::string p1 = value(projects, "P1");
  const std::string amsterdam = value(places, "AMS");
  struct Case {
    std::int64_t transaction;
    std::string dimension_id;
    std::string value_id;
    int status;
    std::string_view key;
  };
  const Case cases[] = {
      {1, projects, amsterdam, 400, "error.analysis.tag.value_of_another_dimension"},
      {999999, projects, p1, 404, "error.not_found"},  // no such booking
      {7, projects, p1, 404, "error.not_found"},       // a booking of another company
      {1, "dim_none", p1, 400, "error.analysis.tag.value_of_another_dimension"},
      {1, projects, "av_none", 404, "error.not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.transaction, c.dimension_id, c.value_id));
    auto answer = tag(c.transaction, 1, c.dimension_id, c.value_id);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(error_key(answer), c.key);
  }
  // A line number the booking lacks is stored: the tag names the booking, not the line.
  EXPECT_EQ(tag(1, 9, projects, p1).status, 200);
}

TEST_F(AnalysisTest, ABatchStoresAllItsTagsOrNone) {
  for (int id = 1; id <= 4; ++id) booking(id, 1);
  const std::string projects = dimension("PRJ");
  const std::string places = dimension("LOC");
  const std::string p1 = value(projects, "P1");
  const std::string p2 = value(projects, "P2");
  const std::string amsterdam = value(places, "AMS");
  auto item = [](std::int64_t transaction, std::string_view dimension_id, std::string_view value_id) {
    return fmt::format(R"({{"transaction_id":{},"line_nr":1,"dimension_id":"{}","value_id":"{}"}})", transaction,
                       dimension_id, value_id);
  };
  auto batch = [&](std::vector<std::string> items, std::string_view company = "") {
    std::string joined;
    for (const auto& i : items) joined += (joined.empty() ? "" : ",") + i;
    return post("/lines/tag-batch", fmt::format(R"({{{}"tags":[{}]}})", company, joined));
  };

  auto refused = batch({item(1, projects, p1), item(2, projects, p1), item(999999, projects, p1), item(3, projects, p1),
                        item(4, projects, p1)});
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(error_key(refused), "error.not_found");
  auto mixed = batch({item(1, projects, p1), item(2, projects, amsterdam)});
  EXPECT_EQ(mixed.status, 400);
  EXPECT_EQ(error_key(mixed), "error.analysis.tag.value_of_another_dimension");

  EXPECT_EQ(post("/lines/tag-batch", R"({"tags":[]})").body, R"({"status":"tagged","count":0})");
  // A later item of the same line and dimension wins; the count is the request's.
  auto stored =
      batch({item(1, projects, p1), item(1, projects, p2), item(1, places, amsterdam), item(2, projects, p1)});
  EXPECT_EQ(stored.body, R"({"status":"tagged","count":4})");
  // The body's company holds for every item: booking 1 does not exist in acme.
  EXPECT_EQ(batch({item(1, projects, p1)}, R"("company_id":"acme",)").status, 404);
}

TEST_F(AnalysisTest, ADimensionGoesWithItsValuesOnlyWhileNoLineIsTaggedWithIt) {
  booking(1, 1);
  const std::string projects = dimension("PRJ");
  const std::string p1 = value(projects, "P1");
  value(projects, "P2");
  const std::string empty = dimension("LEEG");
  ASSERT_EQ(tag(1, 1, projects, p1).status, 200);

  auto refused = post("/dimensions/delete", fmt::format(R"({{"id":"{}"}})", projects));
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body, R"({"error":"The change refers to a record that does not exist, or removes one that other )"
                          R"(records still use","error_key":"error.conflict.reference","error_params":{}})");

  ASSERT_EQ(untag(1, 1, projects).status, 200);
  EXPECT_EQ(post("/dimensions/delete", fmt::format(R"({{"id":"{}"}})", projects)).body, R"({"status":"deleted"})");
  for (const std::string& id : {projects, std::string("dim_none")}) {
    auto again = post("/dimensions/delete", fmt::format(R"({{"id":"{}"}})", id));
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(json::to_string(*body_json(again).find("error_params")),
              fmt::format(R"({{"entity":"AnalysisDimension","id":"{}"}})", id));
  }
  // Another company's dimension is not found from this one, and stays.
  EXPECT_EQ(post("/dimensions/delete", fmt::format(R"({{"id":"{}"}})", empty), "?company_id=acme").status, 404);
}

TEST_F(AnalysisTest, AWriteActsOnTheBodysCompanyElseTheQuerysElseDefaultAfterCheckingIt) {
  auto company_of = [&](std::string_view body, std::string_view query) {
    auto answer = post("/dimensions", std::string(body), query);
    EXPECT_EQ(answer.status, 200) << answer.body;
    auto row = pool().fetch_one("SELECT company_id FROM analysis_dimensions WHERE id = ?1",
                                {body_json(answer).find("id")->as_string()});
    return row ? *row->lenient_text("company_id") : std::string("?");
  };
  EXPECT_EQ(company_of(R"({"company_id":"acme","code":"A","name":"n"})", "?company_id=beta"), "acme");
  EXPECT_EQ(company_of(R"({"company_id":null,"code":"B","name":"n"})", "?company_id=beta"), "beta");
  EXPECT_EQ(company_of(R"({"code":"C","name":"n"})", ""), "default");

  // A bookkeeper of acme alone, whose query names acme, writes nothing into a company named only
  // in the body.
  auto jan = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme"})));
  const std::string_view writes[] = {"/dimensions", "/values", "/lines/tag", "/lines/untag", "/dimensions/delete"};
  for (std::string_view path : writes) {
    SCOPED_TRACE(path);
    auto answer = call_json("POST", fmt::format("{}{}?company_id=acme", kBase, path), {jan},
                            R"({"company_id":"default","id":"x","code":"J","name":"n","dimension_id":"d",)"
                            R"("transaction_id":1,"line_nr":1,"value_id":"v"})");
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(error_key(answer), "error.access_denied");
  }
  auto own =
      call_json("POST", fmt::format("{}/dimensions?company_id=acme", kBase), {jan}, R"({"code":"J","name":"n"})");
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions WHERE company_id = 'default'"), 1);
  // The name of a company that does not exist, as sent, is not found before anything is written.
  auto nowhere = post("/dimensions", R"({"company_id":"","code":"E","name":"n"})");
  EXPECT_EQ(nowhere.status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), 4);
}

TEST_F(AnalysisTest, BadInputIsRefusedByTheReadersAndWritesNothing) {
  booking(1, 1);
  const std::string projects = dimension("PRJ");
  const std::string p1 = value(projects, "P1");
  struct Case {
    std::string_view method;
    std::string target;
    std::string body;
    int status;
    std::string begins;  // the refusal's plain text begins so; where a field is named, it is there
  };
  const std::string body_refusal = "Failed to deserialize the JSON body into the target type: ";
  const std::string query_refusal = "Failed to deserialize query string: ";
  const Case cases[] = {
      {"POST", "/values",
       fmt::format(R"({{"dimension_id":"{}","code":"X","name":"x","budget_amount":12.5}})", projects), 422,
       body_refusal + "budget_amount: invalid type: floating point `12.5`, expected a string"},
      {"POST", "/values/update", fmt::format(R"({{"id":"{}","budget_amount":100}})", p1), 422, body_refusal},
      {"POST", "/dimensions", R"({"code":"X","name":"x","sort_order":2.5})", 422,
       body_refusal + "sort_order: invalid type: floating point `2.5`, expected i64"},
      {"POST", "/dimensions", R"({"code":"X","name":"x","active":null})", 422,
       body_refusal + "active: invalid type: null, expected a boolean"},
      {"POST", "/dimensions", R"({"code":"X","name":"x","active":"true"})", 422,
       body_refusal + "active: invalid type: string \"true\", expected a boolean"},
      {"POST", "/dimensions", R"({"code":"X","code":"Y","name":"x"})", 422, body_refusal + "duplicate field `code`"},
      {"POST", "/dimensions", R"(["default","X","x",null,null,0,true,"te veel"])", 400,
       "Failed to parse the request body as JSON: trailing characters"},
      {"POST", "/dimensions", R"({"name":"x"})", 422, body_refusal + "missing field `code`"},
      {"POST", "/dimensions/update", R"({"name":"x"})", 422, body_refusal + "missing field `id`"},
      {"POST", "/lines/tag-batch", R"({"company_id":"default"})", 422, body_refusal + "missing field `tags`"},
      {"POST", "/lines/tag-batch",
       fmt::format(R"({{"tags":[{{"transaction_id":1,"line_nr":1,"dimension_id":"{}","value_id":"{}"}},)"
                   R"({{"transaction_id":1,"line_nr":1.5,"dimension_id":"{}","value_id":"{}"}}]}})",
                   projects, p1, projects, p1),
       422, body_refusal + "tags[1].line_nr: invalid type: floating point `1.5`, expected i64"},
      {"POST", "/lines/tag",
       fmt::format(R"({{"transaction_id":"1","line_nr":1,"dimension_id":"{}","value_id":"{}"}})", projects, p1), 422,
       body_refusal + "transaction_id: invalid type: string \"1\", expected i64"},
      {"POST", "/lines/untag", R"({"transaction_id":1,"line_nr":1})", 422,
       body_refusal + "missing field `dimension_id`"},
      {"POST", "/dimensions?company_id=a&company_id=b", R"({"code":"X","name":"x"})", 400, query_refusal},
      {"POST", "/dimensions", "{", 400, "Failed to parse the request body as JSON"},
      {"GET", "/values?include_archived=yes", "", 400, query_refusal},
      {"GET", "/values?include_archived=TRUE", "", 400, query_refusal},
      {"GET", "/lines?transaction_id=1", "", 400, query_refusal},
      {"GET", "/lines/by-transaction?transaction_id=x", "", 400, query_refusal},
      {"GET", "/usage", "", 400, query_refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.body);
    const std::string target = fmt::format("{}{}", kBase, c.target);
    auto answer = c.body.empty() ? call(c.method, target, {admin_}) : call_json(c.method, target, {admin_}, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.body.starts_with(c.begins)) << answer.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values WHERE budget_amount IS NULL AND code = 'P1'"), 1);
  EXPECT_EQ(tags(), 0);
}

TEST_F(AnalysisTest, TheArrayFormsReadLikeTheObjects) {
  auto answer = post("/dimensions", R"(["default","KP","Kostenplaats"])");
  const std::string dim = created(answer, "dim_");
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions WHERE sort_order = 0 AND active = 1 AND icon IS NULL"), 1);
  const std::string v = created(post("/values", fmt::format(R"([null,"{}","P1","Een"])", dim)), "av_");
  booking(1, 1);
  EXPECT_EQ(post("/lines/tag-batch", fmt::format(R"([null,[[1,1,"{}","{}"]]])", dim, v)).body,
            R"({"status":"tagged","count":1})");
  EXPECT_EQ(post("/lines/untag", fmt::format(R"([null,1,1,"{}"])", dim)).body,
            R"({"status":"untagged","removed":true})");
  EXPECT_EQ(tags(), 0);
}

// A user who reaches the company without the key reads everything and changes nothing.
TEST_F(AnalysisTest, WithoutTheKeyEverythingIsReadAndNothingChanged) {
  booking(1, 1);
  const std::string dim = dimension("PRJ");
  const std::string v = value(dim, "P1");
  ASSERT_EQ(tag(1, 1, dim, v).status, 200);
  auto klant = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
  for (const std::string& target :
       std::vector<std::string>{"/dimensions", "/values", "/lines?transaction_id=1&line_nr=1",
                                "/lines/by-transaction?transaction_id=1", "/usage?value_id=" + v}) {
    auto answer = call("GET", fmt::format("{}{}", kBase, target), {klant});
    EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
    EXPECT_NE(answer.body, R"({"items":[]})") << target;
  }
  auto refused = call_json("POST", fmt::format("{}/lines/untag", kBase), {klant},
                           fmt::format(R"({{"transaction_id":1,"line_nr":1,"dimension_id":"{}"}})", dim));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.permission_denied");
  EXPECT_EQ(tags(), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
