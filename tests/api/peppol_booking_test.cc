// The purchase proposal of POST /api/v1/peppol/upload booked as proposed through POST
// /api/v1/journals/book, in a company made from the general chart template with its input-VAT
// codes. The invoices are written for these tests in the layout of the standard (EN 16931 in UBL,
// Peppol BIS Billing 3.0): document-level allowances and charges, prepaid and rounding amounts,
// negative lines and totals, a credit note, two VAT rates, a foreign currency, a corrective
// invoice with its billing reference.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "support/fixture_file.h"

namespace mendavor::api::testing {
namespace {

struct Line {
  std::string_view name;
  std::string_view net;
  std::string_view percent = "21";
  std::string_view category = "S";
};
struct AllowanceCharge {
  bool charge;
  std::string_view amount;
  std::string_view reason;
  std::string_view percent = "21";
};
struct Subtotal {
  std::string_view taxable;
  std::string_view tax;
  std::string_view percent = "21";
  std::string_view category = "S";
};
struct Totals {
  std::string_view lines, exclusive, inclusive, payable;
  std::string_view prepaid = "";
  std::string_view rounding = "";
};

struct Document {
  std::string_view element = "Invoice";  // or "CreditNote"
  std::string_view id;
  std::string_view issue_date = "2024-05-01";
  std::string_view type_code = "380";
  std::string_view currency = "EUR";
  std::string_view billing_reference = "";  // "ID DATE" of the invoice corrected
  std::vector<Line> lines;
  std::vector<AllowanceCharge> charges;
  std::vector<Subtotal> breakdown;
  std::string_view tax_total;
  Totals totals;
};

std::string amount(std::string_view element, std::string_view currency, std::string_view value) {
  return fmt::format("<cbc:{0} currencyID=\"{1}\">{2}</cbc:{0}>", element, currency, value);
}

std::string category(std::string_view element, std::string_view id, std::string_view percent) {
  return fmt::format(
      "<cac:{0}><cbc:ID>{1}</cbc:ID><cbc:Percent>{2}</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
      "</cac:TaxScheme></cac:{0}>",
      element, id, percent);
}

// The document in the order of the UBL schema.
std::string ubl(const Document& d) {
  const bool credit = d.element == "CreditNote";
  const std::string_view c = d.currency;
  std::string x = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<{0} xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:{0}-2\" "
      "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
      "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"
      "</cbc:CustomizationID><cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>"
      "<cbc:ID>{1}</cbc:ID><cbc:IssueDate>{2}</cbc:IssueDate>{3}<cbc:{4}TypeCode>{5}</cbc:{4}TypeCode>"
      "<cbc:DocumentCurrencyCode>{6}</cbc:DocumentCurrencyCode><cbc:BuyerReference>PO-1</cbc:BuyerReference>",
      d.element, d.id, d.issue_date, credit ? "" : "<cbc:DueDate>2024-05-31</cbc:DueDate>", d.element, d.type_code, c);
  if (!d.billing_reference.empty()) {
    std::string_view ref = d.billing_reference;
    x += fmt::format(
        "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>{}</cbc:ID><cbc:IssueDate>{}</cbc:IssueDate>"
        "</cac:InvoiceDocumentReference></cac:BillingReference>",
        ref.substr(0, ref.find(' ')), ref.substr(ref.find(' ') + 1));
  }
  x += "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Leverancier BV</cbc:Name></cac:PartyName>"
       "<cac:PostalAddress><cac:Country><cbc:IdentificationCode>NL</cbc:IdentificationCode></cac:Country>"
       "</cac:PostalAddress><cac:PartyTaxScheme><cbc:CompanyID>NL001234567B01</cbc:CompanyID><cac:TaxScheme>"
       "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity><cbc:RegistrationName>"
       "Leverancier BV</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>"
       "<cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>Koper BV</cbc:Name></cac:PartyName>"
       "<cac:PartyLegalEntity><cbc:RegistrationName>Koper BV</cbc:RegistrationName></cac:PartyLegalEntity>"
       "</cac:Party></cac:AccountingCustomerParty>";
  for (const AllowanceCharge& a : d.charges) {
    x += fmt::format(
        "<cac:AllowanceCharge><cbc:ChargeIndicator>{}</cbc:ChargeIndicator><cbc:AllowanceChargeReason>{}"
        "</cbc:AllowanceChargeReason>{}{}</cac:AllowanceCharge>",
        a.charge ? "true" : "false", a.reason, amount("Amount", c, a.amount), category("TaxCategory", "S", a.percent));
  }
  x += "<cac:TaxTotal>" + amount("TaxAmount", c, d.tax_total);
  for (const Subtotal& s : d.breakdown) {
    x += "<cac:TaxSubtotal>" + amount("TaxableAmount", c, s.taxable) + amount("TaxAmount", c, s.tax) +
         category("TaxCategory", s.category, s.percent) + "</cac:TaxSubtotal>";
  }
  x += "</cac:TaxTotal><cac:LegalMonetaryTotal>" + amount("LineExtensionAmount", c, d.totals.lines) +
       amount("TaxExclusiveAmount", c, d.totals.exclusive) + amount("TaxInclusiveAmount", c, d.totals.inclusive);
  if (!d.totals.prepaid.empty()) x += amount("PrepaidAmount", c, d.totals.prepaid);
  if (!d.totals.rounding.empty()) x += amount("PayableRoundingAmount", c, d.totals.rounding);
  x += amount("PayableAmount", c, d.totals.payable) + "</cac:LegalMonetaryTotal>";
  int nr = 0;
  for (const Line& l : d.lines) {
    x += fmt::format(
        "<cac:{0}Line><cbc:ID>{1}</cbc:ID><cbc:{2}Quantity unitCode=\"C62\">1</cbc:{2}Quantity>{3}"
        "<cac:Item><cbc:Name>{4}</cbc:Name>{5}</cac:Item><cac:Price>{6}</cac:Price></cac:{0}Line>",
        d.element, ++nr, credit ? "Credited" : "Invoiced", amount("LineExtensionAmount", c, l.net), l.name,
        category("ClassifiedTaxCategory", l.category, l.percent), amount("PriceAmount", c, l.net));
  }
  return x + fmt::format("</{}>", d.element);
}

class PeppolBookingTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('tpl', 'Uit sjabloon')"));
    admin_ = session_header(add_session(add_user("beheer", {{"default", "Admin"}})));
    auto applied =
        call_json("POST", "/api/v1/coa-templates/apply", {admin_}, R"({"company_id":"tpl","template_id":"algemeen"})");
    ASSERT_EQ(applied.status, 200) << applied.body;
    // The template brings its codes 21in and 21uit; the low input rate, which none of its accounts
    // names, is added on its low-rate input-VAT account.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) VALUES "
        "('tpl', '9in', 'BTW laag inkoop', '9', NULL, '15220')"));
    ASSERT_TRUE(
        pool().execute("INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES ('SEK', 'EUR', "
                       "'0.0870', '2024-04-30')"));
  }

  json::Value upload(const std::string& xml) {
    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.xml\"\r\n\r\n" + xml + "\r\n--B--\r\n";
    auto answer = call("POST", "/api/v1/peppol/upload?company_id=tpl",
                       {admin_, {"content-type", "multipart/form-data; boundary=B"}}, body);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return body_json(answer);
  }

  // The draft as POST /journals/book takes it.
  static std::string booking_of(const json::Value& draft) {
    const std::string date = draft.find("date")->as_string();
    json::Value lines = json::Value::array();
    for (const json::Value& line : draft.find("lines")->as_array()) {
      json::Value booked = json::Value::object();
      for (std::string_view key :
           {"line_nr", "account_id", "description", "amount", "debit_credit", "relation_id", "invoice_ref"}) {
        if (const json::Value* value = line.find(key); value && !value->is_null()) booked.set(std::string(key), *value);
      }
      booked.set("effective_date", json::Value(date));
      lines.push_back(std::move(booked));
    }
    json::Value booking = json::Value::object();
    booking.set("company_id", json::Value("tpl"));
    booking.set("id", json::Value(std::int64_t{0}));
    booking.set("journal_id", *draft.find("journal_id_suggestion"));
    booking.set("description", *draft.find("description"));
    booking.set("period_number", json::Value(std::int64_t{std::stoi(date.substr(5, 2))}));
    booking.set("fiscal_year", json::Value(std::int64_t{std::stoi(date.substr(0, 4))}));
    booking.set("date", json::Value(date));
    booking.set("lines", std::move(lines));
    booking.set("currency", *draft.find("currency"));
    if (!draft.find("exchange_rate")->is_null()) booking.set("exchange_rate", *draft.find("exchange_rate"));
    return json::to_string(booking);
  }

  // The draft's lines as "account amount side [percent];", then its notes.
  static std::string figures(const json::Value& draft) {
    std::string out;
    for (const json::Value& line : draft.find("lines")->as_array()) {
      out += line.find("account_id")->as_string() + " " + line.find("amount")->as_string() + " " +
             line.find("debit_credit")->as_string();
      if (const json::Value* percent = line.find("vat_percent"); percent && percent->is_string()) {
        out += " " + percent->as_string() + "%";
      }
      out += ";";
    }
    for (const json::Value& note : draft.find("notes")->as_array()) out += " " + note.as_string();
    return out;
  }

  std::pair<std::string, std::string> admin_;
};

struct Case {
  std::string_view name;
  Document document;
  std::string_view figures;
};

TEST_F(PeppolBookingTest, EveryProposalBalancesAndBooksAsProposed) {
  const Case cases[] = {
      {"a charge on the whole invoice",
       {.id = "A-1",
        .lines = {{"Onderdelen", "1300.00"}},
        .charges = {{true, "25.00", "Vracht"}},
        .breakdown = {{"1325.00", "278.25"}},
        .tax_total = "278.25",
        .totals = {"1300.00", "1325.00", "1603.25", "1603.25"}},
       "47990 1325.00 Debit 21%;15200 278.25 Debit 21%;16000 1603.25 Credit;"},
      {"an allowance and a charge",
       {.id = "A-2",
        .lines = {{"Stoelen", "4900.00"}, {"Tafels", "2000.00"}},
        .charges = {{false, "100.00", "Korting"}, {true, "200.00", "Montage"}},
        .breakdown = {{"7000.00", "1470.00"}},
        .tax_total = "1470.00",
        .totals = {"6900.00", "7000.00", "8470.00", "8470.00"}},
       "47990 7000.00 Debit 21%;15200 1470.00 Debit 21%;16000 8470.00 Credit;"},
      {"a prepaid part: the creditor is the whole invoice, the prepaid amount a note",
       {.id = "A-3",
        .lines = {{"Aanbetaalde opdracht", "5000.00"}},
        .breakdown = {{"5000.00", "1050.00"}},
        .tax_total = "1050.00",
        .totals = {"5000.00", "5000.00", "6050.00", "5050.00", "1000.00"}},
       "47990 5000.00 Debit 21%;15200 1050.00 Debit 21%;16000 6050.00 Credit; warning.peppol.prepaid|amount=1000.00"},
      {"a rounding amount",
       {.id = "A-4",
        .lines = {{"Advies", "100.37"}},
        .breakdown = {{"100.37", "21.08"}},
        .tax_total = "21.08",
        .totals = {"100.37", "100.37", "121.45", "121.50", "", "0.05"}},
       "47990 100.37 Debit 21%;47990 0.05 Debit;15200 21.08 Debit 21%;16000 121.50 Credit;"},
      {"a negative line",
       {.id = "A-5",
        .lines = {{"Levering", "3000.00"}, {"Retour", "-1500.00"}},
        .breakdown = {{"1500.00", "315.00"}},
        .tax_total = "315.00",
        .totals = {"1500.00", "1500.00", "1815.00", "1815.00"}},
       "47990 1500.00 Debit 21%;15200 315.00 Debit 21%;16000 1815.00 Credit;"},
      {"a negative invoice: every amount on the other side",
       {.id = "A-6",
        .type_code = "384",
        .lines = {{"Correctie", "-1300.00"}},
        .charges = {{true, "-25.00", "Vracht"}},
        .breakdown = {{"-1325.00", "-278.25"}},
        .tax_total = "-278.25",
        .totals = {"-1300.00", "-1325.00", "-1603.25", "-1603.25"}},
       "47990 1325.00 Credit 21%;15200 278.25 Credit 21%;16000 1603.25 Debit;"},
      {"a credit note: the sides of an invoice swapped",
       {.element = "CreditNote",
        .id = "C-1",
        .type_code = "381",
        .billing_reference = "A-2 2024-04-01",
        .lines = {{"Teruggestuurd", "200.00"}},
        .breakdown = {{"200.00", "42.00"}},
        .tax_total = "42.00",
        .totals = {"200.00", "200.00", "242.00", "242.00"}},
       "47990 200.00 Credit 21%;15200 42.00 Credit 21%;16000 242.00 Debit;"},
      {"two VAT rates",
       {.id = "A-7",
        .lines = {{"Apparaat", "100.00"}, {"Boek", "50.00", "9"}},
        .breakdown = {{"100.00", "21.00"}, {"50.00", "4.50", "9"}},
        .tax_total = "25.50",
        .totals = {"150.00", "150.00", "175.50", "175.50"}},
       "47990 100.00 Debit 21%;47990 50.00 Debit 9%;15200 21.00 Debit 21%;15220 4.50 Debit 9%;16000 175.50 Credit;"},
      {"a foreign currency at the company's rate of the issue date",
       {.id = "S-1",
        .currency = "SEK",
        .lines = {{"Licentie", "1000.00", "0", "K"}},
        .breakdown = {{"1000.00", "0.00", "0", "K"}},
        .tax_total = "0.00",
        .totals = {"1000.00", "1000.00", "1000.00", "1000.00"}},
       "47990 1000.00 Debit 0%;16000 1000.00 Credit;"},
      {"a corrective invoice keeps its own date",
       {.id = "A-8",
        .issue_date = "2024-04-10",
        .type_code = "384",
        .billing_reference = "A-7 2024-03-10",
        .lines = {{"Nacalculatie", "50.00"}},
        .breakdown = {{"50.00", "10.50"}},
        .tax_total = "10.50",
        .totals = {"50.00", "50.00", "60.50", "60.50"}},
       "47990 50.00 Debit 21%;15200 10.50 Debit 21%;16000 60.50 Credit;"},
  };
  for (const Case& c : cases) {
    json::Value answer = upload(ubl(c.document));
    ASSERT_TRUE(answer.is_object()) << c.name;
    const json::Value& draft = *answer.find("draft");
    EXPECT_EQ(figures(draft), c.figures) << c.name;
    EXPECT_EQ(draft.find("journal_id_suggestion")->as_string(), "INKOOP") << c.name;
    EXPECT_EQ(draft.find("date")->as_string(), c.document.issue_date) << c.name;
    EXPECT_EQ(draft.find("currency")->as_string(), c.document.currency) << c.name;
    auto booked = call_json("POST", "/api/v1/journals/book?force=true", {admin_}, booking_of(draft));
    EXPECT_EQ(booked.status, 200) << c.name << ": " << booked.body;
    EXPECT_EQ(body_json(booked).find("status")->as_string(), "created") << c.name << ": " << booked.body;
  }
  auto foreign = pool().fetch_optional(
      "SELECT t.currency, t.exchange_rate, l.base_amount FROM transactions t JOIN transaction_lines l ON "
      "l.company_id = t.company_id AND l.transaction_id = t.id WHERE t.company_id = 'tpl' AND t.currency = 'SEK' "
      "AND l.debit_credit = 'Credit'");
  ASSERT_TRUE(foreign && *foreign);
  EXPECT_EQ((*foreign)->lenient_text("exchange_rate").value_or(""), "0.0870");
  EXPECT_EQ((*foreign)->lenient_text("base_amount").value_or(""), "87.00");
}

// The public example files of the standard read and book as they are: an invoice in a foreign
// currency with two rates, and a credit note of an exempt line.
TEST_F(PeppolBookingTest, ThePublicExampleFilesBookAsProposed) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) VALUES "
      "('tpl', '25in', 'BTW 25% inkoop', '25', NULL, '15200'), ('tpl', '12in', 'BTW 12% inkoop', '12', NULL, "
      "'15220')"));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES ('DKK', 'EUR', '0.1341', "
      "'2013-04-01')"));
  const struct {
    std::string_view file;
    std::string_view figures;
  } files[] = {
      {"ubl/en16931/ubl-tc434-example4.xml",
       "47990 1500.00 Debit 25%;47990 2500.00 Debit 12%;15200 375.00 Debit 25%;15220 300.00 Debit 12%;"
       "16000 4675.00 Credit;"},
      {"ubl/en16931/ubl-tc434-creditnote1.xml", "47990 100.11 Credit 0.00%;16000 100.11 Debit;"},
  };
  for (const auto& f : files) {
    json::Value answer = upload(mendavor::testing::read_fixture(f.file));
    ASSERT_TRUE(answer.is_object()) << f.file;
    const json::Value& draft = *answer.find("draft");
    EXPECT_EQ(figures(draft), f.figures) << f.file;
    auto booked = call_json("POST", "/api/v1/journals/book?force=true", {admin_}, booking_of(draft));
    EXPECT_EQ(booked.status, 200) << f.file << ": " << booked.body;
  }
}

// Without what the books need, the proposal still comes back, and its notes say what is missing:
// the input-VAT account of a rate no VAT code names, the exchange rate of the issue date.
TEST_F(PeppolBookingTest, WhatIsMissingIsNamed) {
  json::Value answer = upload(ubl({.id = "N-1",
                                   .currency = "NOK",
                                   .lines = {{"Reis", "100.00", "12"}},
                                   .breakdown = {{"100.00", "12.00", "12"}},
                                   .tax_total = "12.00",
                                   .totals = {"100.00", "100.00", "112.00", "112.00"}}));
  const json::Value& draft = *answer.find("draft");
  EXPECT_EQ(
      figures(draft),
      "47990 100.00 Debit 12%; 12.00 Debit 12%;16000 112.00 Credit; warning.peppol.vat_account_missing|percent=12 "
      "warning.peppol.exchange_rate_missing|currency=NOK&date=2024-05-01");
  EXPECT_TRUE(draft.find("exchange_rate")->is_null());

  // A company's own fallback input-VAT account is taken where no code names one.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO settings (company_id, key, value) VALUES ('tpl', 'default_vat_input_account', '15200')"));
  json::Value fallback = upload(ubl({.id = "N-2",
                                     .lines = {{"Reis", "100.00", "12"}},
                                     .breakdown = {{"100.00", "12.00", "12"}},
                                     .tax_total = "12.00",
                                     .totals = {"100.00", "100.00", "112.00", "112.00"}}));
  EXPECT_EQ(figures(*fallback.find("draft")), "47990 100.00 Debit 12%;15200 12.00 Debit 12%;16000 112.00 Credit;");
}

// Figures that do not add up (a document that breaks the standard's sums) still give a booking
// that balances: the difference is a line of its own and a note.
TEST_F(PeppolBookingTest, TotalsThatDisagreeShowTheirDifference) {
  json::Value answer = upload(ubl({.id = "D-1",
                                   .lines = {{"Werk", "100.00"}},
                                   .breakdown = {{"100.00", "21.00"}},
                                   .tax_total = "21.00",
                                   .totals = {"100.00", "100.00", "121.50", "121.50"}}));
  const json::Value& draft = *answer.find("draft");
  EXPECT_EQ(figures(draft),
            "47990 100.00 Debit 21%;15200 21.00 Debit 21%;47990 0.50 Debit;16000 121.50 Credit; "
            "warning.peppol.totals_differ|difference=0.50");
  auto booked = call_json("POST", "/api/v1/journals/book?force=true", {admin_}, booking_of(draft));
  EXPECT_EQ(booked.status, 200) << booked.body;
}

}  // namespace
}  // namespace mendavor::api::testing
