// GET /api/v1/ubl and /ubl/preview: the sales invoice of one booking, in-process on seeded books
// of company acme (a Sales journal VK, a Purchase journal IK, debtors 1300, revenue 8000, VAT
// payable 1500 of code V21, another balance account 1400).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "support/books.h"
#include "ubl/ubl_reader.h"

namespace mendavor::api::testing {
namespace {

using Line = mendavor::testing::BookLine;

class UblTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
    const std::string_view setup[] = {
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'VK', 'Verkoop', "
        "'Sales'), "
        "('acme', 'IK', 'Inkoop', 'Purchase')",
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('acme', '1300', 'Debiteuren', 'Balance'), ('acme', '1400', 'Overig', 'Balance'), "
        "('acme', '1500', 'Af te dragen btw', 'Balance'), ('acme', '8000', 'Omzet', 'ProfitLoss')",
        "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) "
        "VALUES ('acme', 'V21', 'Hoog', '21', '1500')",
    };
    for (std::string_view sql : setup) ASSERT_TRUE(pool().execute(sql)) << sql;
  }

  // Booking `id` of acme in `journal` (2024-03-05, fiscal year 2024) with `lines`.
  void book(std::int64_t id, std::string_view journal, const std::vector<Line>& lines,
            std::string_view description = "", std::optional<std::int64_t> reverses = std::nullopt) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date, reverses_id) VALUES ('acme', ?1, ?2, ?3, 3, 2024, '2024-03-05', ?4)",
                       {id, journal, description, reverses}));
    std::int64_t nr = 0;
    for (const Line& line : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, relation_id, invoice_ref) "
          "VALUES ('acme', ?1, ?2, ?3, '2024-03-05', '', ?4, ?5, ?6, ?7)",
          {id, ++nr, line.account, line.amount, line.side, line.relation, line.invoice_ref}));
    }
  }
  void sale(std::int64_t id, std::optional<std::string> relation = std::nullopt,
            std::optional<std::string> invoice_ref = std::nullopt, std::string_view description = "") {
    book(id, "VK",
         {{"1300", "121.00", "Debit", relation, std::nullopt, invoice_ref},
          {"8000", "100.00", "Credit"},
          {"1500", "21.00", "Credit"}},
         description);
  }
  void set(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }

  http::Response get(std::string_view query, std::string_view path = "/api/v1/ubl") {
    return call("GET", fmt::format("{}?{}", path, query), {clerk_});
  }
  // The document of booking `id` of acme; fails the test unless it is answered.
  std::string document(std::int64_t id) {
    auto answer = get(fmt::format("company_id=acme&id={}", id));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }
  static bool holds(const std::string& xml, std::string_view line) { return xml.find(line) != std::string::npos; }

  std::pair<std::string, std::string> clerk_;
};

TEST_F(UblTest, DownloadsTheInvoiceOfASale) {
  sale(42);
  auto answer = get("company_id=acme&id=42");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-type"), "application/xml; charset=utf-8");
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"invoice-INV-2024-000042.xml\"");
  const std::string& xml = answer.body;
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice "));
  EXPECT_TRUE(holds(xml, "  <cbc:ID>INV-2024-000042</cbc:ID>\n"));
  EXPECT_TRUE(holds(xml, "  <cbc:IssueDate>2024-03-05</cbc:IssueDate>\n  <cbc:DueDate>2024-04-04</cbc:DueDate>\n"));
  EXPECT_TRUE(holds(xml, "    <cbc:TaxAmount currencyID=\"EUR\">21.00</cbc:TaxAmount>\n"));
  EXPECT_TRUE(holds(xml, "      <cbc:TaxableAmount currencyID=\"EUR\">100.00</cbc:TaxableAmount>\n"));
  EXPECT_TRUE(holds(xml, "        <cbc:ID>S</cbc:ID>\n        <cbc:Percent>21.00</cbc:Percent>\n"));
  EXPECT_TRUE(holds(xml, "<cbc:TaxInclusiveAmount currencyID=\"EUR\">121.00</cbc:TaxInclusiveAmount>"));
  EXPECT_TRUE(holds(xml, "<cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>"));
  EXPECT_TRUE(holds(xml, "<cac:PartyName><cbc:Name>Onbekende afnemer</cbc:Name></cac:PartyName>"));
  EXPECT_TRUE(holds(xml, "<cbc:Name>Diensten/goederen volgens factuur</cbc:Name>"));
  EXPECT_FALSE(holds(xml, "<cbc:Note>"));
  EXPECT_FALSE(holds(xml, "PaymentMeans"));
  EXPECT_TRUE(xml.ends_with("</Invoice>\n"));
  auto read = ubl::parse_ubl_invoice(xml);  // well-formed
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->supplier_name, "Acme");  // the company's name
}

TEST_F(UblTest, InvoiceReferenceCustomerAndCompanySettings) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO relations (company_id, id, name, email, tax_ident, street_address_street, street_address_city, "
      "street_address_country) VALUES ('acme', 'K1', 'Klant', '', 'BE0123', '', 'Gent', 'BE'), "
      "('acme', 'K2', 'Tweede', NULL, NULL, 'Straat 2', '', 'NL')"));
  book(5, "VK",
       {{"1300", "121.00", "Debit", std::nullopt, std::nullopt, "2024/001 A&B"},
        {"8000", "100.00", "Credit", "K1"},
        {"1500", "21.00", "Credit", "K2", std::nullopt, "later"}},
       "Tuin \xC3\xA9\x01n hek");
  set("acme", "company_iban", "NL91ABNA0417164300");
  set("acme", "company_kvk", "   ");
  set("default", "company_kvk", "99999999");  // another company's row is never used

  auto answer = get("company_id=acme&id=5");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"invoice-2024_001_A_B.xml\"");
  const std::string& xml = answer.body;
  EXPECT_TRUE(holds(xml, "  <cbc:ID>2024/001 A&amp;B</cbc:ID>\n"));
  EXPECT_TRUE(holds(xml, "    <cbc:PaymentID>2024/001 A&amp;B</cbc:PaymentID>\n"));
  EXPECT_TRUE(holds(xml, "      <cbc:ID>NL91ABNA0417164300</cbc:ID>\n"));
  EXPECT_FALSE(holds(xml, "schemeID=\"0106\""));  // the KvK setting is blank here and not taken from default
  // The first relation named in line order, with its empty e-mail and without its empty street.
  EXPECT_TRUE(holds(xml,
                    "      <cbc:EndpointID schemeID=\"EM\"></cbc:EndpointID>\n"
                    "      <cac:PartyName><cbc:Name>Klant</cbc:Name></cac:PartyName>\n"
                    "      <cac:PostalAddress>\n"
                    "        <cbc:CityName>Gent</cbc:CityName>\n"
                    "        <cac:Country><cbc:IdentificationCode>BE</cbc:IdentificationCode></cac:Country>\n"));
  EXPECT_TRUE(holds(xml, "<cbc:CompanyID>BE0123</cbc:CompanyID>"));
  // A control character of the description is left out, so the document still parses.
  EXPECT_TRUE(holds(xml, "  <cbc:Note>Tuin \xC3\xA9n hek</cbc:Note>\n"));
  EXPECT_FALSE(holds(xml, "\x01"));
  auto read = ubl::parse_ubl_invoice(xml);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->invoice_id, "2024/001 A&B");

  set("acme", "company_iban", " \t ");
  EXPECT_FALSE(holds(document(5), "PaymentMeans"));
}

TEST_F(UblTest, PreviewCountsBytes) {
  sale(7, std::nullopt, std::nullopt, "Caf\xC3\xA9");
  auto answer = get("company_id=acme&id=7", "/api/v1/ubl/preview");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::string xml = document(7);
  json::Value body = body_json(answer);
  ASSERT_TRUE(body.is_object());
  ASSERT_EQ(body.as_object().size(), 3u);
  EXPECT_EQ(body.as_object()[0].first, "filename");
  EXPECT_EQ(body.as_object()[1].first, "xml");
  EXPECT_EQ(body.as_object()[2].first, "size_bytes");
  EXPECT_EQ(body.find("filename")->as_string(), "invoice-INV-2024-000007.xml");
  EXPECT_EQ(body.find("xml")->as_string(), xml);
  EXPECT_TRUE(answer.body.ends_with(",\"size_bytes\":" + std::to_string(xml.size()) + "}")) << answer.body;
}

TEST_F(UblTest, Amounts) {
  const struct {
    std::string_view name;
    std::vector<Line> lines;
    std::vector<std::string_view> expected;
  } cases[] = {
      {"no VAT line",
       {{"1300", "100.00", "Debit"}, {"8000", "100.00", "Credit"}},
       {"<cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>", "<cbc:Percent>0.00</cbc:Percent>",
        "<cbc:ID>Z</cbc:ID>"}},
      {"a VAT too small to show",
       {{"8000", "100", "Credit"}, {"1500", "0.004", "Credit"}},
       {"<cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>", "<cbc:ID>Z</cbc:ID>",
        "<cbc:PayableAmount currencyID=\"EUR\">100.00</cbc:PayableAmount>"}},
      {"debits beyond net plus VAT",
       {{"1300", "125.00", "Debit"},
        {"8000", "100.00", "Credit"},
        {"1500", "21.00", "Credit"},
        {"1400", "4.00", "Credit"}},
       {"<cbc:TaxInclusiveAmount currencyID=\"EUR\">121.00</cbc:TaxInclusiveAmount>",
        "<cbc:PayableAmount currencyID=\"EUR\">125.00</cbc:PayableAmount>"}},
      {"a debit on a profit-and-loss account",
       {{"8000", "50.00", "Debit"}, {"8000", "100.00", "Credit"}, {"1500", "21.00", "Credit"}},
       {"<cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>"}},
      {"half to even",
       {{"8000", "10.025", "Credit"}},
       {"<cbc:TaxableAmount currencyID=\"EUR\">10.02</cbc:TaxableAmount>"}},
      {"negative revenue",
       {{"8000", "-4", "Credit"}},
       {"<cbc:LineExtensionAmount currencyID=\"EUR\">-4.00</cbc:LineExtensionAmount>"}},
      {"a third of a percent",
       {{"8000", "3", "Credit"}, {"1500", "0.01", "Credit"}},
       {"<cbc:Percent>0.33</cbc:Percent>", "<cbc:ID>S</cbc:ID>"}},
  };
  std::int64_t id = 100;
  for (const auto& c : cases) {
    book(++id, "VK", c.lines);
    const std::string xml = document(id);
    for (std::string_view line : c.expected) EXPECT_TRUE(holds(xml, line)) << c.name << ": " << line << "\n" << xml;
  }
}

TEST_F(UblTest, Refusals) {
  sale(1, "GONE");
  book(2, "IK", {{"8000", "100.00", "Credit"}});
  book(3, "IK", {{"8000", "100.00", "Credit"}}, "", 2);
  book(4, "VK", {{"8000", "100.00", "Credit"}}, "", 2);
  book(5, "VK", {{"1300", "100.00", "Debit"}, {"1400", "100.00", "Credit"}, {"9999", "5.00", "Credit"}});
  book(6, "WEG", {{"8000", "100.00", "Credit"}});
  const struct {
    std::string_view query;
    int status;
    std::string_view key;  // the error_key, or the start of the plain text
  } cases[] = {
      {"company_id=acme", 400, "Failed to deserialize query string: "},
      {"company_id=acme&id=abc", 400, "Failed to deserialize query string: "},
      {"company_id=acme&id=1&id=2", 400, "Failed to deserialize query string: "},
      {"company_id=acme&id=99", 404, "error.not_found"},
      {"id=2", 403, ""},  // company default, which the clerk does not reach
      {"company_id=acme&id=2", 400, "error.ubl.not_sales_journal"},
      {"company_id=acme&id=3", 400, "error.ubl.not_sales_journal"},  // the journal is checked first
      {"company_id=acme&id=4", 400, "error.ubl.reversal_not_supported"},
      {"company_id=acme&id=5", 400, "error.ubl.no_revenue"},
      {"company_id=acme&id=6", 404, "error.not_found"},
      {"company_id=acme&id=1", 404, "error.not_found"},
      {"company_id=beta&id=1", 403, ""},
  };
  for (const auto& c : cases) {
    for (std::string_view path : {"/api/v1/ubl", "/api/v1/ubl/preview"}) {
      auto answer = get(c.query, path);
      EXPECT_EQ(answer.status, c.status) << path << "?" << c.query << ": " << answer.body;
      EXPECT_TRUE(error_key(answer).starts_with(c.key)) << path << "?" << c.query << ": " << answer.body;
    }
  }
  auto missing = body_json(get("company_id=acme&id=1"));
  EXPECT_EQ(missing.find("error_params")->find("entity")->as_string(), "Relation");
  EXPECT_EQ(missing.find("error_params")->find("id")->as_string(), "GONE");
  auto journal = body_json(get("company_id=acme&id=6"));
  EXPECT_EQ(journal.find("error_params")->find("entity")->as_string(), "Journal");
  auto booking = body_json(get("company_id=acme&id=99"));
  EXPECT_EQ(booking.find("error_params")->find("entity")->as_string(), "Transaction");
  EXPECT_EQ(booking.find("error_params")->find("id")->as_string(), "99");
}

TEST_F(UblTest, WithoutCompanyTheBookingOfDefault) {
  auto solo = session_header(add_session(add_user("solo", {{"default", "Boekhouder"}})));
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'VKD', 'V', "
      "'Sales');"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('default', '8001', 'O', "
      "'ProfitLoss');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('default', 9, 'VKD', '', 1, 2023, '2023-01-02');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) VALUES ('default', 9, 1, '8001', '2023-01-02', '', '50', 'Credit');"));
  auto answer = call("GET", "/api/v1/ubl?id=9&other=ignored", {solo});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"invoice-INV-2023-000009.xml\"");
  EXPECT_NE(answer.body.find("<cbc:PayableAmount currencyID=\"EUR\">50.00</cbc:PayableAmount>"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::api::testing
