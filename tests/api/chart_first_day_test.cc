// A company's first day on a built-in chart: the VAT codes the chart brings, quick bookings with
// VAT on them, and bank suggestions that name accounts of the chart and book as suggested.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <optional>

#include "bank_fixture.h"
#include "storage/settings.h"

namespace mendavor::api::testing {
namespace {

// The README's first statement: a software subscription paid, an invoice payment received.
constexpr std::string_view kReadmeStatement =
    ":20:ACME-2025-01\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C250101EUR0,00\n"
    ":61:2501100110D49,00NTRFNONREF\n:86:Software subscription January\n"
    ":61:2501150115C1210,00NTRFNONREF\n:86:Klant BV invoice 2025-001\n:62F:C250115EUR1161,00\n";

class ChartFirstDayTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    // The folder of local templates sits beside the database; this one has none.
    if (const char* saved = std::getenv("DATABASE_URL")) saved_url_ = saved;
    ::setenv("DATABASE_URL", ("sqlite:" + database_path().string()).c_str(), 1);
  }
  void TearDown() override {
    if (saved_url_) {
      ::setenv("DATABASE_URL", saved_url_->c_str(), 1);
    } else {
      ::unsetenv("DATABASE_URL");
    }
    BankTest::TearDown();
  }

  // A fresh company with the twelve periods of 2025 and the chart of `template_id`.
  void new_company(std::string_view id, std::string_view template_id) {
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {id}));
    ASSERT_EQ(call("POST", fmt::format("/api/v1/periods?company_id={}&year=2025", id), {root_}).status, 200);
    auto applied = call_json("POST", "/api/v1/coa-templates/apply", {root_},
                             fmt::format(R"({{"company_id":"{}","template_id":"{}"}})", id, template_id));
    ASSERT_EQ(applied.status, 200) << applied.body;
  }
  // The company's VAT codes in id order as "id rate to_pay to_claim", "-" for no account.
  std::string vat_codes(std::string_view company) {
    auto rows = pool().fetch_all(
        "SELECT id, rate, COALESCE(to_pay_account_id, '-') AS pay, COALESCE(to_claim_account_id, '-') AS claim "
        "FROM vat_codes WHERE company_id = ?1 ORDER BY id",
        {company});
    std::string out;
    for (const auto& row : rows.value()) {
      if (!out.empty()) out += ", ";
      out += fmt::format("{} {} {} {}", *row.lenient_text("id"), *row.lenient_text("rate"), *row.lenient_text("pay"),
                         *row.lenient_text("claim"));
    }
    return out;
  }
  bool has_account(std::string_view company, std::string_view account) {
    return count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company, account}) == 1;
  }
  http::Response quick_book(std::string_view company, std::string_view kind, int rate) {
    return call_json("POST", fmt::format("/api/v1/transactions/quick-book?company_id={}", company), {root_},
                     fmt::format(R"({{"company_id":"{}","kind":"{}","amount_inc_vat":"121.00","vat_rate":{},)"
                                 R"("date":"2025-03-15","category_account_id":"{}","payment_account_id":"11000"}})",
                                 company, kind, rate, kind == "income" ? "80000" : "47100"));
  }

  std::optional<std::string> saved_url_;
};

TEST_F(ChartFirstDayTest, EveryBuiltInTemplateBringsItsVatCodesAndBookableFallbacks) {
  struct Case {
    std::string_view template_id;
    std::string_view codes;  // made by the apply
    std::string_view debit_fallback;
  };
  const Case cases[] = {
      {"algemeen", "0uit 0 - -, 21in 21 - 15200, 21uit 21 15010 -, 9uit 9 15020 -", "47990"},
      {"bouw", "21in 21 - 15200, 21uit 21 15010 -, 9uit 9 15020 -, verlegd 0 15620 15620", "47990"},
      {"creatief", "0uit 0 - -, 21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15220, 9uit 9 15020 -", "47990"},
      {"detailhandel", "21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15220, 9uit 9 15020 -", "47990"},
      {"groothandel",
       "0in 0 - -, 0uit 0 - -, 21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15220, 9uit 9 15020 -, "
       "verlegd 0 15620 15620",
       "47990"},
      {"horeca", "21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15220, 9uit 9 15020 -", "12000"},
      // One claim account for every rate; a 9% sale would need a low-rate account to pay on.
      {"transport", "0uit 0 - -, 21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15200", "47990"},
      {"verhuur", "21in 21 - 15200, 21uit 21 15010 -", "47990"},
      {"zorg", "", "47990"},  // no VAT accounts at all: VAT-exempt care
      {"zzp-dienst", "0uit 0 - -, 21in 21 - 15200, 21uit 21 15010 -, 9in 9 - 15200", "47990"},
  };
  for (const Case& c : cases) {
    const std::string company = fmt::format("c-{}", c.template_id);
    new_company(company, c.template_id);
    EXPECT_EQ(vat_codes(company), c.codes) << c.template_id;
    EXPECT_EQ(count("SELECT COUNT(*) FROM vat_codes c WHERE company_id = ?1 AND EXISTS (SELECT 1 FROM "
                    "(SELECT c.to_pay_account_id AS a UNION ALL SELECT c.to_claim_account_id) WHERE a IS NOT NULL "
                    "AND a NOT IN (SELECT id FROM ledger_accounts WHERE company_id = ?1))",
                    {company}),
              0)
        << c.template_id;
    EXPECT_EQ(storage::get_setting(pool(), company, "default_debit_account", ""), c.debit_fallback) << c.template_id;
    EXPECT_EQ(storage::get_setting(pool(), company, "default_credit_account", ""), "12000") << c.template_id;

    // The fallbacks are what the statement's lines get, and they are accounts of the chart.
    auto parsed = upload(form({kReadmeStatement}), "company_id=" + company, &root_);
    ASSERT_EQ(parsed.status, 200) << parsed.body;
    json::Value file = body_json(parsed);
    EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0", "matched_account_id"})),
              fmt::format(R"("{}")", c.debit_fallback))
        << c.template_id;
    EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "matched_account_id"})), R"("12000")") << c.template_id;
    EXPECT_TRUE(has_account(company, c.debit_fallback) && has_account(company, "12000")) << c.template_id;

    // A sale at 21% puts its VAT on the chart's account to pay; a chart without one refuses it.
    auto sale = quick_book(company, "income", 21);
    if (c.codes.empty()) {
      EXPECT_EQ(sale.status, 400) << c.template_id;
      EXPECT_EQ(error_key(sale), "error.quickbook.no_vat_code") << sale.body;
      EXPECT_EQ(dump(at(body_json(sale), {"error_params", "rate"})), R"("21")") << sale.body;
    } else {
      ASSERT_EQ(sale.status, 200) << c.template_id << sale.body;
      EXPECT_NE(sale.body.find(R"("vat_amount":"21.00","net_amount":"100.00","vat_account_used":"15010")"),
                std::string::npos)
          << c.template_id << sale.body;
    }
  }
}

TEST_F(ChartFirstDayTest, ApplyingKeepsTheCompanysOwnCodesAndFallbacks) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('eigen', 'Eigen')"));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) "
      "VALUES ('eigen', '21in', 'Eigen hoog', '21', NULL, '15220')"));
  ASSERT_TRUE(storage::save_setting_value(pool(), "eigen", "default_credit_account", "80000", ""));
  auto applied =
      call_json("POST", "/api/v1/coa-templates/apply", {root_}, R"({"company_id":"eigen","template_id":"algemeen"})");
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_NE(applied.body.find(R"("vat_codes_created":3,"vat_codes_skipped_existing":1)"), std::string::npos)
      << applied.body;
  EXPECT_EQ(vat_codes("eigen"), "0uit 0 - -, 21in 21 - 15220, 21uit 21 15010 -, 9uit 9 15020 -");
  EXPECT_EQ(storage::get_setting(pool(), "eigen", "default_credit_account", ""), "80000");
  EXPECT_EQ(storage::get_setting(pool(), "eigen", "default_debit_account", ""), "47990");

  // A selection without the VAT accounts makes no code that would need them.
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('klein', 'Klein')"));
  auto small = call_json("POST", "/api/v1/coa-templates/apply", {root_},
                         R"({"company_id":"klein","template_id":"algemeen","selected_account_ids":["40000","80004"]})");
  ASSERT_EQ(small.status, 200) << small.body;
  EXPECT_EQ(vat_codes("klein"), "0uit 0 - -");
}

TEST_F(ChartFirstDayTest, TheReadmeSessionsSuggestionsBookAsSuggested) {
  new_company("acme2", "algemeen");
  ASSERT_EQ(upload(form({kReadmeStatement}, "january.sta"), "company_id=acme2", &root_).status, 200);
  json::Value staging = body_json(call("GET", "/api/v1/bank/staging?company_id=acme2", {root_}));
  const json::Value* items = at(staging, {"items"});
  ASSERT_TRUE(items && items->is_array() && items->as_array().size() == 2) << dump(&staging);
  std::string entries;
  for (const json::Value& line : items->as_array()) {
    const json::Value* suggested = line.find("suggested_account_id");
    ASSERT_TRUE(suggested && suggested->is_string()) << dump(&line);
    if (!entries.empty()) entries += ',';
    entries += fmt::format(R"({{"date":{},"amount":{},"credit_debit":{},"description":{},"counter_account_id":{}}})",
                           dump(line.find("date")), dump(line.find("amount")), dump(line.find("credit_debit")),
                           dump(line.find("description")), dump(suggested));
  }
  auto booked = call_json("POST", "/api/v1/bank/book?company_id=acme2", {root_},
                          R"({"company_id":"acme2","journal_id":"BANK","bank_account_id":"11000","fiscal_year":2025,)"
                          R"("entries":[)" +
                              entries + "]}");
  ASSERT_EQ(booked.status, 200) << booked.body << entries;
  EXPECT_EQ(booked.body, R"({"status":"booked","count":2})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme2' AND status = 'booked'"), 2);
}

TEST_F(ChartFirstDayTest, ASuggestionNamingAnAccountTheChartLacksIsNone) {
  new_company("rules", "horeca");
  // A rule on the subscription naming an account horeca does not have, and one on the payment
  // naming one it has.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_match_rules (id, company_id, name, priority, description_pattern, direction, "
      "target_account_id, enabled) VALUES ('r1', 'rules', 'Software', 10, '%subscription%', 'any', '45400', 1), "
      "('r2', 'rules', 'Klant', 20, '%invoice%', 'credit', '13000', 1)"));
  auto parsed = upload(form({kReadmeStatement}), "company_id=rules", &root_);
  ASSERT_EQ(parsed.status, 200) << parsed.body;
  json::Value file = body_json(parsed);
  const json::Value* missing = at(file, {"statements", "0", "entries", "0"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(dump(missing->find("matched_account_id")), "null");
  EXPECT_EQ(dump(missing->find("match_confidence")), "0.0");
  EXPECT_EQ(dump(missing->find("match_account_reason")),
            R"("Rekening 45400 bestaat niet in deze administratie: geen voorstel")");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "matched_account_id"})), R"("13000")");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "match_account_reason"})), "(missing)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'rules' AND "
                  "suggested_account_id IS NULL AND description = 'Software subscription January'"),
            1);
}

}  // namespace
}  // namespace mendavor::api::testing
