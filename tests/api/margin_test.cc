// The margin scheme's routes: registering goods with and without their purchase booking, the sale
// with its booking and the write-off, the report and the monthly totals, their refusals, and a
// sale racing another sale or a write-off of the same good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <latch>
#include <thread>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

class MarginTest : public FiscalApiTest {
 protected:
  // The purchase's default accounts, the relations and the cash journal the goods name.
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"11000", "Balance"}, {"30000", "Balance"}, {"31000", "Balance"}, {"10000", "Balance"}});
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO relations (company_id, id, name) VALUES ('default', 'K1', 'Koper'), ('default', 'L7', "
        "'Leverancier');"
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'KAS', 'Kas', "
        "'Cash');"));
  }
  http::Response create(std::string_view body) {
    return call_json("POST", "/api/v1/margin/goods", {admin_}, std::string(body));
  }
  http::Response sell(std::string_view body) {
    return call_json("POST", "/api/v1/margin/goods/sell", {admin_}, std::string(body));
  }
  http::Response write_off(std::string_view body) {
    return call_json("POST", "/api/v1/margin/goods/write-off", {admin_}, std::string(body));
  }

  // A good bought on `date` for `price` (no booking); its id.
  std::string bought(std::string_view date, std::string_view price, std::string_view extra = "") {
    auto created = create(
        fmt::format(R"({{"description":"Stoel","purchase_date":"{}","purchase_price":"{}"{}}})", date, price, extra));
    EXPECT_EQ(created.status, 200) << created.body;
    return body_json(created).find("id")->as_string();
  }
  http::Response sell_good(const std::string& id, std::string_view date, std::string_view price) {
    return sell(fmt::format(R"({{"good_id":"{}","sale_date":"{}","sale_price":"{}"}})", id, date, price));
  }

  // The five accounts a sale books on, by their defaults.
  void add_sale_accounts() {
    add_accounts({{"13000", "Balance"},
                  {"80000", "ProfitLoss"},
                  {"15030", "Balance"},
                  {"30000", "Balance"},
                  {"30100", "ProfitLoss"}});
  }

  static std::string field(const http::Response& response, std::string_view key) {
    const json::Value body = body_json(response);
    const json::Value* value = body.find(key);
    return value ? json::to_string(*value) : "(absent)";
  }

  // A booking's header as "journal year/period date description", then its lines with their
  // relations.
  std::vector<std::string> booking(std::int64_t id) {
    auto header = pool().fetch_one(
        "SELECT journal_id, fiscal_year, period_number, date, description FROM transactions "
        "WHERE company_id = 'default' AND id = ?1",
        {id});
    if (!header) return {"no booking"};
    std::vector<std::string> shown = {fmt::format(
        "{} {}/{} {} {}", *header->lenient_text("journal_id"), *header->lenient_int64("fiscal_year"),
        *header->lenient_int64("period_number"), *header->lenient_text("date"), *header->lenient_text("description"))};
    for (std::string& line : lines_of(id, true)) shown.push_back(std::move(line));
    return shown;
  }

  // What a refused change must leave as it was.
  std::string written() {
    return fmt::format("{} goods ({} in stock), {} bookings, {} lines, number {}",
                       count("SELECT COUNT(*) FROM margin_goods"),
                       count("SELECT COUNT(*) FROM margin_goods WHERE status = 'in_stock'"),
                       count("SELECT COUNT(*) FROM transactions"), count("SELECT COUNT(*) FROM transaction_lines"),
                       count("SELECT COALESCE(MAX(value), 0) FROM sequences WHERE name = 'transaction_id'"));
  }
};

TEST_F(MarginTest, AGoodIsRegisteredSoldOnceAndReported) {
  auto created = create(R"({"description":"Stoel","purchase_date":"2024-03-01","purchase_price":"100"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_EQ(created.body, fmt::format(R"({{"status":"created","id":"{}","transaction_id":null}})", id));
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(std::ranges::none_of(id, [](char ch) { return std::isupper(static_cast<unsigned char>(ch)); })) << id;

  auto read = get("/api/v1/margin/goods/get?id=" + id);
  ASSERT_EQ(read.status, 200) << read.body;
  const std::string created_at = body_json(read).find("created_at")->as_string();
  EXPECT_EQ(read.body, fmt::format(R"({{"id":"{}","company_id":"default","description":"Stoel",)"
                                   R"("purchase_date":"2024-03-01","purchase_price":"100","purchase_relation_id":null,)"
                                   R"("purchase_transaction_id":null,"sale_date":null,"sale_price":null,)"
                                   R"("sale_relation_id":null,"sale_transaction_id":null,"status":"in_stock",)"
                                   R"("category":"general","created_at":"{}","margin":null,"vat_on_margin":null}})",
                                   id, created_at));

  // Every account but the payment account: the sale is refused and the good stays in stock.
  add_accounts({{"80000", "ProfitLoss"}, {"15030", "Balance"}, {"30000", "Balance"}, {"30100", "ProfitLoss"}});
  const std::string before = written();
  auto refused = sell_good(id, "2024-03-15", "221");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.margin.accounts_missing");
  EXPECT_EQ(field(refused, "error_params"), R"({"accounts":"payment_account=13000"})");
  EXPECT_EQ(written(), before);

  add_accounts({{"13000", "Balance"}});
  auto sold = sell(
      fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"221","sale_relation_id":"K1"}})", id));
  ASSERT_EQ(sold.status, 200) << sold.body;
  const std::int64_t number = body_json(sold).find("transaction_id")->as_i64().value_or(0);
  EXPECT_EQ(sold.body,
            fmt::format(R"({{"status":"sold","id":"{}","transaction_id":{},"margin":"121","vat_on_margin":"21"}})", id,
                        number));
  EXPECT_EQ(booking(number), (std::vector<std::string>{
                                 "VERKAE 2024/3 2024-03-15 Verkoop margegoed: Stoel",
                                 "13000 Debit 221 Verkoop margegoed: Stoel K1",
                                 "80000 Credit 200 Verkoop margegoed: Stoel K1",
                                 "15030 Credit 21 BTW marge: Stoel -",
                                 "30000 Credit 100 Uitboeken voorraad: Stoel -",
                                 "30100 Debit 100 Kostprijs margegoed: Stoel -",
                             }));
  auto after = body_json(get("/api/v1/margin/goods/get?id=" + id));
  EXPECT_EQ(json::to_string(*after.find("status")), R"("sold")");
  EXPECT_EQ(after.find("sale_transaction_id")->as_i64(), number);
  EXPECT_EQ(json::to_string(*after.find("sale_relation_id")), R"("K1")");
  EXPECT_EQ(json::to_string(*after.find("margin")), R"("121")");

  auto again = sell_good(id, "2024-03-16", "300");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(field(again, "error"), R"x("Good is not in stock (status: sold)")x");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);

  auto report = body_json(get("/api/v1/margin/report?fiscal_year=2024&quarter=1"));
  EXPECT_EQ(json::to_string(*report.find("period")), R"("Q1 2024")");
  EXPECT_EQ(report.find("goods_sold")->as_i64(), 1);
  EXPECT_EQ(json::to_string(*report.find("total_margin")), R"("121")");
  EXPECT_EQ(json::to_string(*report.find("total_vat")), R"("21")");

  auto totals = get("/api/v1/margin/period-totals?fiscal_year=2024");
  ASSERT_EQ(totals.status, 200);
  const auto rows = body_json(totals).as_array();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(json::to_string(rows[2]), R"({"fiscal_year":2024,"period_number":3,"total_purchases":"100",)"
                                      R"("total_sales":"221","margin":"121","vat_on_margin":"21"})");
  EXPECT_EQ(json::to_string(rows[0]), R"({"fiscal_year":2024,"period_number":1,"total_purchases":"0",)"
                                      R"("total_sales":"0","margin":"0","vat_on_margin":"0"})");
}

TEST_F(MarginTest, ABookedPurchaseIsOneCommitWithItsGood) {
  auto created = create(R"({"description":"Kast","purchase_date":"2024-12-31","purchase_price":"80.50",)"
                        R"("purchase_relation_id":"L7","category":"antique","auto_book":true})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::int64_t first = body_json(created).find("transaction_id")->as_i64().value_or(0);
  EXPECT_EQ(booking(first), (std::vector<std::string>{
                                "INKOOP 2024/12 2024-12-31 Inkoop margegoed: Kast",
                                "30000 Debit 80.50 Inkoop margegoed: Kast L7",
                                "11000 Credit 80.50 Inkoop margegoed: Kast L7",
                            }));
  auto good = body_json(get("/api/v1/margin/goods/get?id=" + body_json(created).find("id")->as_string()));
  EXPECT_EQ(good.find("purchase_transaction_id")->as_i64(), first);
  EXPECT_EQ(json::to_string(*good.find("category")), R"("antique")");

  // The company's own stock account and the body's payment account and journal; the next number.
  set_setting("default", "margin_stock_account", "31000");
  auto second = create(R"({"description":"Klok","purchase_date":"2025-01-01","purchase_price":"10","auto_book":true,)"
                       R"("payment_account":"10000","journal_id":"KAS"})");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(body_json(second).find("transaction_id")->as_i64(), first + 1);
  EXPECT_EQ(booking(first + 1), (std::vector<std::string>{
                                    "KAS 2025/1 2025-01-01 Inkoop margegoed: Klok",
                                    "31000 Debit 10 Inkoop margegoed: Klok -",
                                    "10000 Credit 10 Inkoop margegoed: Klok -",
                                }));
  // The body may be the array of its nine values.
  EXPECT_EQ(create(R"([null,"Vaas","2024-05-01","5",null,"art",false,null,null])").status, 200);
  // auto_book false or null books nothing.
  for (std::string_view flag : {"false", "null"}) {
    auto plain = create(fmt::format(R"({{"description":"Vaas","purchase_date":"2024-05-01","purchase_price":"5",)"
                                    R"("auto_book":{}}})",
                                    flag));
    EXPECT_EQ(field(plain, "transaction_id"), "null");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

// Bookings land in the company's fiscal period of their date, and never in a closed one.
TEST_F(MarginTest, BookingsFollowTheFiscalPeriodsAndStayOutOfClosedOnes) {
  add_sale_accounts();
  set_setting("default", "fiscal_year_start_month", "4");
  ASSERT_EQ(post("/api/v1/periods?year=2023").status, 200);  // April 2023 to March 2024

  auto bought = create(R"({"description":"Lamp","purchase_date":"2024-02-10","purchase_price":"40","auto_book":true})");
  ASSERT_EQ(bought.status, 200) << bought.body;
  EXPECT_EQ(booking(body_json(bought).find("transaction_id")->as_i64().value_or(0)).front(),
            "INKOOP 2023/11 2024-02-10 Inkoop margegoed: Lamp");
  const std::string id = body_json(bought).find("id")->as_string();
  auto sold = sell_good(id, "2024-03-15", "100");
  ASSERT_EQ(sold.status, 200) << sold.body;
  EXPECT_EQ(booking(body_json(sold).find("transaction_id")->as_i64().value_or(0)).front(),
            "VERKAE 2023/12 2024-03-15 Verkoop margegoed: Lamp");
  // The monthly totals stay calendar months.
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_period_totals WHERE fiscal_year = 2024 AND period_number = 3 "
                  "AND total_sales = '100'"),
            1);
  // A date outside the company's stored periods books in the period its start month gives.
  auto later = create(R"({"description":"Bank","purchase_date":"2024-06-01","purchase_price":"1","auto_book":true})");
  EXPECT_EQ(booking(body_json(later).find("transaction_id")->as_i64().value_or(0)).front(),
            "INKOOP 2024/3 2024-06-01 Inkoop margegoed: Bank");

  ASSERT_EQ(post("/api/v1/periods/close?year=2023&period=11").status, 200);  // February 2024
  const std::string unsold = this->bought("2024-01-05", "10");
  const std::string before = written();
  auto refused_purchase =
      create(R"({"description":"Tafel","purchase_date":"2024-02-20","purchase_price":"70","auto_book":true})");
  EXPECT_EQ(refused_purchase.status, 403);
  EXPECT_EQ(error_key(refused_purchase), "error.period_closed");
  auto refused_sale = sell_good(unsold, "2024-02-21", "50");
  EXPECT_EQ(refused_sale.status, 403);
  EXPECT_EQ(error_key(refused_sale), "error.period_closed");
  EXPECT_EQ(written(), before);  // no good without its booking, the good still in stock
  // Without a booking the register takes any date.
  EXPECT_EQ(create(R"({"description":"Tafel","purchase_date":"2024-02-20","purchase_price":"70"})").status, 200);
}

TEST_F(MarginTest, BadInputIsRefusedAndNothingIsStored) {
  const ExpectedAnswer cases[] = {
      {"POST", R"({"description":"S","purchase_date":"2024-03-01","purchase_price":"12,50"})", 400,
       R"({"error":"Invalid purchase_price","error_key":"error.validation","error_params":{}})"},
      {"POST", R"({"description":"S","purchase_date":"2024-03-01","purchase_price":"1000000000000000000"})", 400,
       R"({"error":"Invalid purchase_price","error_key":"error.validation","error_params":{}})"},
      {"POST", R"({"description":"S","purchase_date":"2024-03-01","purchase_price":"79228162514264337593543950336"})",
       400, R"({"error":"Invalid purchase_price","error_key":"error.validation","error_params":{}})"},
      {"POST", R"({"description":"S","purchase_date":"2024-02-30","purchase_price":"1"})", 400,
       R"({"error":"error.margin.invalid_date","error_key":"error.margin.invalid_date","error_params":{}})"},
      {"POST", R"({"description":"S","purchase_date":"31-12-2024","purchase_price":"1"})", 400,
       R"({"error":"error.margin.invalid_date","error_key":"error.margin.invalid_date","error_params":{}})"},
      // The table's own check refuses the category, in the system's words.
      {"POST", R"({"description":"S","purchase_date":"2024-03-01","purchase_price":"1","category":"furniture"})", 400,
       R"({"error":"A value is not one the field allows","error_key":"error.validation","error_params":{}})"},
      {"POST", R"({"description":"S","purchase_date":"2024-03-01","purchase_price":"1","company_id":"nope"})", 404,
       R"({"error":"Company 'nope' not found","error_key":"error.not_found",)"
       R"("error_params":{"entity":"Company","id":"nope"}})"},
  };
  for (const ExpectedAnswer& c : cases) {
    SCOPED_TRACE(c.target);
    auto answer = create(c.target);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  // A price sent as a JSON number never reaches the handler.
  auto number = create(R"({"description":"S","purchase_date":"2024-03-01","purchase_price":12.5})");
  EXPECT_EQ(number.status, 422);
  EXPECT_TRUE(number.body.starts_with("Failed to deserialize the JSON body into the target type: purchase_price"))
      << number.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_goods"), 0);
  for (std::string_view category : {"art", "antique", "collectors"}) {
    EXPECT_EQ(create(fmt::format(R"({{"description":"S","purchase_date":"2024-03-01","purchase_price":"0",)"
                                 R"("category":"{}"}})",
                                 category))
                  .status,
              200);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_goods WHERE purchase_price = '0'"), 3);
}

TEST_F(MarginTest, RefusedSalesLeaveTheGoodInStock) {
  const std::string id = bought("2024-03-01", "100");
  add_accounts({{"13000", "Balance"}, {"15030", "Balance"}, {"30000", "Balance"}}, "default");
  add_accounts({{"80000", "ProfitLoss"}, {"15030", "Balance"}, {"30000", "Balance"}, {"30100", "ProfitLoss"}}, "acme");
  const std::string acme_good = bought("2024-03-01", "100", R"(,"company_id":"acme")");
  const std::string before = written();
  struct Case {
    std::string body;
    int status;
    std::string_view key;
    std::string error_params;
  };
  const Case cases[] = {
      {fmt::format(R"({{"good_id":"{}","sale_date":"2024-3-15x","sale_price":"1"}})", id), 400,
       "error.margin.invalid_date", "{}"},
      {fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"1.2.3"}})", id), 400, "error.validation",
       "{}"},
      {R"({"good_id":"nope","sale_date":"2024-03-15","sale_price":"1"})", 404, "error.not_found",
       R"({"entity":"MarginGood","id":"nope"})"},
      // The good of another company is not found under this one.
      {fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"1"}})", acme_good), 404,
       "error.not_found", fmt::format(R"({{"entity":"MarginGood","id":"{}"}})", acme_good)},
      // Two accounts missing, in booking order.
      {fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"1"}})", id), 400,
       "error.margin.accounts_missing", R"({"accounts":"margin_sales_account=80000,margin_purchase_account=30100"})"},
      {fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"1","company_id":"acme",)"
                   R"("payment_account":"1100"}})",
                   acme_good),
       400, "error.margin.accounts_missing", R"({"accounts":"payment_account=1100"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = sell(c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(error_key(answer), c.key);
    EXPECT_EQ(field(answer, "error_params"), c.error_params);
  }
  EXPECT_EQ(
      field(sell(fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"1.2.3"}})", id)), "error"),
      R"("Invalid sale_price")");
  EXPECT_EQ(written(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_period_totals"), 0);
}

TEST_F(MarginTest, AWriteOffKeepsNoReasonAndEndsTheGood) {
  add_sale_accounts();
  const std::string id = bought("2024-03-01", "100");
  auto written_off = write_off(fmt::format(R"({{"good_id":"{}","reason":"Kapot gevallen"}})", id));
  ASSERT_EQ(written_off.status, 200);
  EXPECT_EQ(written_off.body, fmt::format(R"({{"status":"written_off","id":"{}"}})", id));
  EXPECT_EQ(field(get("/api/v1/margin/goods/get?id=" + id), "status"), R"("written_off")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  if (state_.audit_writer) state_.audit_writer->flush();
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE COALESCE(details, '') LIKE '%Kapot%'"), 0);

  std::vector<http::Response> again;
  again.push_back(write_off(fmt::format(R"({{"good_id":"{}"}})", id)));
  again.push_back(sell_good(id, "2024-03-15", "150"));
  for (const auto& answer : again) {
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(field(answer, "error"), R"x("Good is not in stock (status: written_off)")x");
  }
  auto missing = write_off(R"({"good_id":"nope"})");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(field(missing, "error_params"), R"({"entity":"MarginGood","id":"nope"})");
}

TEST_F(MarginTest, TheListFiltersInItsOrderAndNewestPurchaseComesFirst) {
  const std::string jan = bought("2024-01-01", "10", R"(,"category":"art")");
  const std::string end_jan = bought("2024-01-31", "20");
  const std::string feb = bought("2024-02-01", "30", R"(,"category":"art")");
  add_sale_accounts();
  ASSERT_EQ(sell_good(feb, "2024-02-10", "90").status, 200);
  const std::string other = bought("2024-01-15", "40", R"(,"company_id":"acme")");

  auto ids = [&](std::string_view query) {
    auto listed = get(fmt::format("/api/v1/margin/goods{}", query));
    EXPECT_EQ(listed.status, 200) << listed.body;
    std::vector<std::string> found;
    const json::Value body = body_json(listed);
    for (const auto& good : body.as_array()) found.push_back(good.find("id")->as_string());
    return found;
  };
  EXPECT_EQ(ids(""), (std::vector<std::string>{feb, end_jan, jan}));
  EXPECT_EQ(ids("?date_from=2024-01-01&date_to=2024-01-31"), (std::vector<std::string>{end_jan, jan}));
  EXPECT_EQ(ids("?date_to=2024-01-01"), (std::vector<std::string>{jan}));
  EXPECT_EQ(ids("?status=sold&category=art"), (std::vector<std::string>{feb}));
  EXPECT_EQ(ids("?status=in_stock&category=art"), (std::vector<std::string>{jan}));
  EXPECT_EQ(ids("?status=written_off"), std::vector<std::string>{});
  // A status or day the register does not know is refused, not read as an empty list or no filter.
  for (std::string_view bad : {"?status=", "?status=lost", "?date_from=", "?date_to=2024-02-30"}) {
    EXPECT_EQ(error_key(get(fmt::format("/api/v1/margin/goods{}", bad))), "error.query_value") << bad;
  }
  EXPECT_EQ(ids("?company_id=acme"), (std::vector<std::string>{other}));

  // The derived fields of every good: null unsold, the margin and its VAT sold.
  auto sold = body_json(get("/api/v1/margin/goods?status=sold")).as_array();
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(json::to_string(*sold[0].find("margin")), R"("60")");
  EXPECT_EQ(json::to_string(*sold[0].find("vat_on_margin")), R"("10.41")");
  EXPECT_EQ(get("/api/v1/margin/goods/get?id=" + other).status, 404);  // not under company default
}

TEST_F(MarginTest, TheReportSumsArticleByArticleAndTheMonthsSumTheMonth) {
  add_sale_accounts();
  const std::string gain = bought("2024-05-02", "100");
  const std::string loss = bought("2024-05-03", "150");
  const std::string early = bought("2024-01-10", "40");
  const std::string gone = bought("2024-05-04", "7");
  ASSERT_EQ(sell_good(gain, "2024-05-20", "221").status, 200);
  ASSERT_EQ(sell_good(loss, "2024-05-21", "100").status, 200);
  ASSERT_EQ(sell_good(early, "2024-07-01", "40").status, 200);
  ASSERT_EQ(write_off(fmt::format(R"({{"good_id":"{}"}})", gone)).status, 200);
  bought("2023-11-11", "5");  // in stock, another year

  auto report = get("/api/v1/margin/report?fiscal_year=2024&quarter=2");
  ASSERT_EQ(report.status, 200) << report.body;
  auto body = body_json(report);
  EXPECT_EQ(json::to_string(*body.find("period")), R"("Q2 2024")");
  EXPECT_EQ(json::to_string(*body.find("method")), R"("per_article")");
  EXPECT_EQ(json::to_string(*body.find("total_purchases")), R"("250")");
  EXPECT_EQ(json::to_string(*body.find("total_sales")), R"("321")");
  EXPECT_EQ(json::to_string(*body.find("total_margin")), R"("71")");
  EXPECT_EQ(json::to_string(*body.find("total_vat")), R"("21")");  // the loss sets nothing off
  EXPECT_EQ(body.find("goods_in_stock")->as_i64(), 1);
  EXPECT_EQ(body.find("goods_sold")->as_i64(), 2);
  const auto& items = body.find("items")->as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].find("id")->as_string(), gain);
  EXPECT_EQ(json::to_string(*items[1].find("margin")), R"("-50")");
  EXPECT_EQ(json::to_string(*items[1].find("vat_on_margin")), R"("0")");

  set_setting("default", "margin_scheme_method", "globalization");
  auto year = body_json(get("/api/v1/margin/report?fiscal_year=2024"));
  EXPECT_EQ(json::to_string(*year.find("period")), R"("2024")");
  EXPECT_EQ(json::to_string(*year.find("method")), R"("globalization")");
  EXPECT_EQ(year.find("goods_sold")->as_i64(), 3);
  // A quarter that is none is refused rather than answered as a period it does not name.
  EXPECT_EQ(error_key(get("/api/v1/margin/report?fiscal_year=2024&quarter=7")), "error.query_value");
  auto empty = body_json(get("/api/v1/margin/report?fiscal_year=2022"));
  EXPECT_EQ(json::to_string(*empty.find("total_vat")), R"("0")");
  EXPECT_EQ(json::to_string(*empty.find("items")), "[]");
  EXPECT_EQ(empty.find("goods_in_stock")->as_i64(), 1);

  // May: bought 100 + 150 + 7 (the written-off good too), sold 221 + 100; a margin of 64.
  auto months = body_json(get("/api/v1/margin/period-totals?fiscal_year=2024")).as_array();
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(json::to_string(months[4]), R"({"fiscal_year":2024,"period_number":5,"total_purchases":"257",)"
                                        R"("total_sales":"321","margin":"64","vat_on_margin":"11.11"})");
  // Bought in January, sold in July: each month sees its own half; January's margin is a loss.
  EXPECT_EQ(json::to_string(months[0]), R"({"fiscal_year":2024,"period_number":1,"total_purchases":"40",)"
                                        R"("total_sales":"0","margin":"-40","vat_on_margin":"0"})");
  EXPECT_EQ(json::to_string(*months[6].find("total_sales")), R"("40")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_period_totals WHERE company_id = 'default' AND fiscal_year = 2024"), 12);
}

TEST_F(MarginTest, UnreadableStoredPricesCountAsZeroAndYearsOutsideTheCalendarAreRefused) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, sale_date, sale_price, "
      "status) VALUES ('g1', 'default', 'Oud', '2024-04-01', 'abc', '2024-04-02', ' 50', 'sold')"));
  auto good = body_json(get("/api/v1/margin/goods/get?id=g1"));
  EXPECT_EQ(json::to_string(*good.find("purchase_price")), R"("abc")");
  EXPECT_EQ(json::to_string(*good.find("margin")), R"("0")");  // ' 50' is not read untrimmed
  auto report = body_json(get("/api/v1/margin/report?fiscal_year=2024"));
  EXPECT_EQ(json::to_string(*report.find("total_purchases")), R"("0")");
  // The monthly sums trim before reading.
  auto april = body_json(get("/api/v1/margin/period-totals?fiscal_year=2024")).as_array()[3];
  EXPECT_EQ(json::to_string(*april.find("total_sales")), R"("50")");
  EXPECT_EQ(json::to_string(*april.find("vat_on_margin")), R"("8.68")");

  const ExpectedAnswer cases[] = {
      {"GET", "/api/v1/margin/report?fiscal_year=40000&quarter=3", 400,
       R"({"error":"error.query_value|field=fiscal_year&value=40000&allowed=1..9999","error_key":"error.query_value",)"
       R"("error_params":{"field":"fiscal_year","value":"40000","allowed":"1..9999"}})"},
      {"GET", "/api/v1/margin/period-totals?fiscal_year=-40000", 400,
       R"({"error":"error.query_value|field=fiscal_year&value=-40000&allowed=1..9999","error_key":"error.query_value",)"
       R"("error_params":{"field":"fiscal_year","value":"-40000","allowed":"1..9999"}})"},
      {"GET", "/api/v1/margin/report", 400, "Failed to deserialize query string: missing field `fiscal_year`"},
      {"GET", "/api/v1/margin/report?fiscal_year=2024&quarter=256", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
      {"GET", "/api/v1/margin/goods/get", 400, "Failed to deserialize query string: missing field `id`"},
  };
  expect_answers(cases);
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_period_totals WHERE fiscal_year = -40000"), 0);
}

// Of sales and a write-off of one good sent at the same moment, exactly one succeeds, and the
// books hold exactly one sale booking.
TEST_F(MarginTest, OfConcurrentSalesAndAWriteOffOfOneGoodExactlyOneSucceeds) {
  add_sale_accounts();
  for (int round = 0; round < 5; ++round) {
    const std::string id = bought("2024-03-01", "100");
    constexpr int kCallers = 4;
    std::latch start(kCallers);
    std::vector<http::Response> answers(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[i] = i == kCallers - 1 ? write_off(fmt::format(R"({{"good_id":"{}"}})", id))
                                       : sell_good(id, "2024-03-15", fmt::format("{}", 200 + i));
      });
    }
    for (auto& caller : callers) caller.join();
    int succeeded = 0;
    for (const auto& answer : answers) {
      if (answer.status == 200) {
        ++succeeded;
      } else {
        EXPECT_EQ(answer.status, 400) << answer.body;
        EXPECT_TRUE(field(answer, "error").starts_with(R"x("Good is not in stock (status: )x")) << answer.body;
      }
    }
    EXPECT_EQ(succeeded, 1);
    const std::int64_t sales = count(
        "SELECT COUNT(*) FROM transactions t JOIN margin_goods g ON g.company_id = "
        "t.company_id AND g.sale_transaction_id = t.id WHERE g.id = ?1",
        {id});
    EXPECT_EQ(sales, field(get("/api/v1/margin/goods/get?id=" + id), "status") == R"("sold")" ? 1 : 0);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id NOT IN (SELECT sale_transaction_id FROM margin_goods "
                  "WHERE sale_transaction_id IS NOT NULL)"),
            0);
}

}  // namespace
}  // namespace mendavor::api::testing
