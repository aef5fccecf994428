// POST /api/v1/peppol/upload: a UBL purchase invoice in, what it says and a proposed purchase
// booking out, nothing stored; in-process, on company acme.
#include <gtest/gtest.h>

#include "api/routes/peppol_routes.h"
#include "api_fixture.h"
#include "support/fixture_file.h"

namespace mendavor::api::testing {
namespace {

// One form part named `name` (none when empty) with an optional file name.
std::string part(std::string_view name, std::string_view content, std::string_view filename = "") {
  std::string head = "Content-Disposition: form-data";
  if (!name.empty()) head += "; name=\"" + std::string(name) + "\"";
  if (!filename.empty()) head += "; filename=\"" + std::string(filename) + "\"";
  return "--B\r\n" + head + "\r\n\r\n" + std::string(content) + "\r\n";
}
std::string form(std::initializer_list<std::string> parts) {
  std::string body;
  for (const std::string& p : parts) body += p;
  return body + "--B--\r\n";
}

// A small invoice: ID, supplier (with `supplier_extra` inside its party), `body` after it.
std::string invoice(std::string_view supplier, std::string_view body, std::string_view supplier_extra = "") {
  return "<Invoice><ID>F7</ID><IssueDate>2024-05-01</IssueDate><AccountingSupplierParty><Party><PartyName><Name>" +
         std::string(supplier) + "</Name></PartyName>" + std::string(supplier_extra) +
         "</Party></AccountingSupplierParty>" + std::string(body) + "</Invoice>";
}

class PeppolTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    user_id_ = add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"});
    clerk_ = session_header(add_session(user_id_));
  }

  http::Response upload(const std::string& body, std::pair<std::string, std::string> who = {},
                        std::string_view content_type = "multipart/form-data; boundary=B") {
    if (who.first.empty()) who = clerk_;
    return call("POST", "/api/v1/peppol/upload?company_id=acme", {who, {"content-type", std::string(content_type)}},
                body);
  }
  // The whole state of the books that an upload could touch.
  std::int64_t rows() {
    return count(
        "SELECT (SELECT COUNT(*) FROM transactions) + (SELECT COUNT(*) FROM documents) + "
        "(SELECT COUNT(*) FROM relations) + (SELECT COUNT(*) FROM mailbox_messages)");
  }
  // The draft's lines as "nr account description amount side [vat_percent|relation_id invoice_ref];".
  static std::string draft_lines(const json::Value& body) {
    std::string out;
    for (const json::Value& line : body.find("draft")->find("lines")->as_array()) {
      for (const auto& [key, value] : line.as_object()) {
        out += value.is_null() ? "null" : value.is_string() ? value.as_string() : json::to_string(value);
        out += key == line.as_object().back().first ? ";" : " ";
      }
    }
    return out;
  }

  std::string user_id_;
  std::pair<std::string, std::string> clerk_;
};

TEST_F(PeppolTest, ProposesAPurchaseBookingFromAnInvoice) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO relations (company_id, id, name, tax_ident) VALUES "
                     "('acme', 'R9', 'Smit Garages', 'NL001234567B01')"));
  const std::string xml = mendavor::testing::read_fixture("ubl/purchase_invoice.xml");
  const std::int64_t before = rows();
  auto answer = upload(form({part("file", xml, "factuur.xml")}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(rows(), before);  // nothing stored
  json::Value body = body_json(answer);
  std::vector<std::string> members;
  for (const auto& member : body.as_object()) members.push_back(member.first);
  EXPECT_EQ(members, (std::vector<std::string>{"filename", "extracted", "matched_relation", "draft", "raw_xml"}));
  EXPECT_EQ(body.find("filename")->as_string(), "factuur.xml");
  EXPECT_EQ(body.find("raw_xml")->as_string(), xml);
  EXPECT_NE(
      answer.body.find(
          R"("extracted":{"invoice_id":"F-2024-0117","issue_date":"2024-03-05","due_date":"2024-04-04",)"
          R"("currency":"EUR","supplier_name":"Garage Smit B.V.","supplier_vat_id":"NL001234567B01",)"
          R"("supplier_reg_number":"12345678","buyer_reference":"PO-88","payable_amount":"121.00",)"
          R"("tax_exclusive_amount":"100.00","tax_amount":"21.00","note":"Onderhoud & reparatie","lines":[)"
          R"({"line_id":"1","description":"Arbeid monteur","quantity":"2.5","net_amount":"75.00","vat_percent":"21",)"
          R"("vat_category":"S"},{"line_id":"2","description":"Olie <5W-30> ","quantity":"1","net_amount":"25.00",)"
          R"("vat_percent":"21.00","vat_category":"S"}],"document_type":"Invoice","type_code":"380",)"
          R"("billing_reference":null,"tax_inclusive_amount":"121.00","allowance_total_amount":"0",)"
          R"("charge_total_amount":"0","prepaid_amount":"0","payable_rounding_amount":"0","allowance_charges":[],)"
          R"("vat_breakdown":[{"taxable_amount":"100.00","tax_amount":"21.00","vat_percent":"21","vat_category":"S"}]},)"
          R"("matched_relation":{"id":"R9","name":"Smit Garages"},)"),
      std::string::npos)
      << answer.body;
  EXPECT_NE(answer.body.find(R"("draft":{"journal_id_suggestion":"INK","description":"Garage Smit B.V. )"
                             "\xE2\x80\x94"
                             R"( F-2024-0117","date":"2024-03-05","due_date":"2024-04-04","lines":[)"),
            std::string::npos)
      << answer.body;
  // One expense line per rate; acme has neither a VAT code for 21% nor the accounts, which the
  // notes say.
  EXPECT_EQ(draft_lines(body),
            "1 47990 Inkoop 21% 100.00 Debit 21;"
            "2  BTW voorbelasting 21% 21.00 Debit 21;"
            "3 16000 Crediteur: Garage Smit B.V. 121.00 Credit R9 F-2024-0117;");
  EXPECT_NE(answer.body.find(R"("currency":"EUR","exchange_rate":null,"notes":["warning.peppol.vat_account_missing|)"
                             R"(percent=21","warning.peppol.unknown_account|account=47990",)"
                             R"("warning.peppol.unknown_account|account=16000"]})"),
            std::string::npos)
      << answer.body;
}

TEST_F(PeppolTest, SupplierMatchingAndAccounts) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO relations (company_id, id, name, tax_ident) VALUES "
                     "('acme', 'R1', 'Bakker', 'NL1'), ('acme', 'R2', 'VAN DAM bv', NULL), "
                     "('beta', 'R3', 'Elders', 'NL3')"));
  const struct {
    std::string_view name;
    std::string document;
    std::string_view relation;  // the matched id, "null" for none
  } cases[] = {
      {"by VAT id, whatever the name",
       invoice("Anders", "", "<PartyTaxScheme><CompanyID>NL1</CompanyID></PartyTaxScheme>"), "R1"},
      {"by name in other letter case", invoice("van dam BV", ""), "R2"},
      {"an unknown VAT id falls back to the name",
       invoice("Van Dam bv", "", "<PartyTaxScheme><CompanyID>NL404</CompanyID></PartyTaxScheme>"), "R2"},
      {"no relation of that name", invoice("Bakkers", ""), "null"},
      {"another company's relation",
       invoice("Elders", "", "<PartyTaxScheme><CompanyID>NL3</CompanyID></PartyTaxScheme>"), "null"},
  };
  for (const auto& c : cases) {
    auto answer = upload(form({part("file", c.document)}));
    ASSERT_EQ(answer.status, 200) << c.name << ": " << answer.body;
    json::Value body = body_json(answer);
    const json::Value* matched = body.find("matched_relation");
    EXPECT_EQ(matched->is_null() ? "null" : matched->find("id")->as_string(), c.relation) << c.name;
    const json::Value& creditor = body.find("draft")->find("lines")->as_array().back();
    EXPECT_EQ(creditor.find("relation_id")->is_null() ? "null" : creditor.find("relation_id")->as_string(), c.relation)
        << c.name;
    EXPECT_TRUE(body.find("filename")->is_null());
  }

  // The company's own expense, creditor and fallback input-VAT accounts win; no tax, no VAT line.
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'default_debit_account', "
                     "'4400'), ('acme', 'default_creditor_account', '1600'), ('acme', 'default_vat_input_account', "
                     "'1520')"));
  const std::string line =
      "<InvoiceLine><ID>1</ID><LineExtensionAmount>10</LineExtensionAmount><Item><Name>Brood</Name>"
      "<ClassifiedTaxCategory><ID>S</ID><Percent>9</Percent></ClassifiedTaxCategory></Item></InvoiceLine>";
  auto answer = upload(form({part("file", invoice("Bakker",
                                                  "<TaxTotal><TaxAmount>0.90</TaxAmount></TaxTotal>"
                                                  "<LegalMonetaryTotal><TaxInclusiveAmount>10.90</TaxInclusiveAmount>"
                                                  "</LegalMonetaryTotal>" +
                                                      line))}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      draft_lines(body_json(answer)),
      "1 4400 Brood 10 Debit 9;2 1520 BTW voorbelasting 9% 0.90 Debit 9;3 1600 Crediteur: Bakker 10.90 Credit R1 F7;");
  auto untaxed = upload(form({part(
      "file", invoice("Bakker", "<LegalMonetaryTotal><TaxInclusiveAmount>10</TaxInclusiveAmount></LegalMonetaryTotal>" +
                                    line))}));
  EXPECT_EQ(draft_lines(body_json(untaxed)), "1 4400 Brood 10 Debit 9;2 1600 Crediteur: Bakker 10 Credit R1 F7;");
}

TEST_F(PeppolTest, Refusals) {
  const struct {
    std::string_view name;
    std::string body;
    int status;
    std::string_view error;  // the whole `error`, or the start of it when it ends in ": "
    std::string_view content_type = "multipart/form-data; boundary=B";
  } cases[] = {
      {"only a part named x", form({part("x", invoice("A", ""))}), 400, "error.peppol.no_file"},
      {"a part without a name", form({part("", invoice("A", ""))}), 400, "error.peppol.no_file"},
      {"an empty file part", form({part("file", "")}), 400, "error.peppol.parse|Ontbrekend veld: ID"},
      {"a decimal comma",
       form({part("file",
                  invoice("A", "<LegalMonetaryTotal><PayableAmount>12,50</PayableAmount></LegalMonetaryTotal>"))}),
       400, "error.peppol.parse|Ongeldig getal: 12,50"},
      {"no supplier", form({part("file", "<Invoice><ID>1</ID></Invoice>")}), 400,
       "error.peppol.parse|Ontbrekend veld: AccountingSupplierParty/Party/PartyName"},
      {"malformed XML", form({part("file", "<Invoice><ID>1</Invoice>")}), 400, "error.peppol.parse|XML-parsefout: "},
      {"an entity declaration",
       form({part("file", "<!DOCTYPE Invoice [<!ENTITY e \"x\">]>" + invoice("A", "<Note>&e;</Note>"))}), 400,
       "error.peppol.parse|XML-parsefout: "},
      {"a body without boundaries", "garbage", 400, "multipart: "},
      {"a file part that breaks off", "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n<Invoice>", 400,
       "upload: "},
      {"another part that breaks off", "--B\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nabc", 400,
       "multipart: "},
  };
  for (const auto& c : cases) {
    auto answer = upload(c.body, {}, c.content_type);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    json::Value body = body_json(answer);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << answer.body;
    const std::string& error = body.find("error")->as_string();
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
  auto parse = body_json(upload(form({part("file", "")})));
  EXPECT_EQ(parse.find("error_key")->as_string(), "error.peppol.parse");
  auto import = body_json(upload("garbage"));
  EXPECT_EQ(import.find("error_key")->as_string(), "error.import");

  auto plain = upload(form({part("file", invoice("A", ""))}), {}, "application/xml");
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.body, "Error parsing `multipart/form-data` request");
}

TEST_F(PeppolTest, TheLastFilePartCountsAndBadBytesAreReplaced) {
  auto answer = upload(form({part("file", invoice("Eerste", ""), "a.xml"), part("x", "negeer"),
                             part("file",
                                  invoice("Tw\xFF"
                                          "ede",
                                          ""),
                                  "b.xml")}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  json::Value body = body_json(answer);
  EXPECT_EQ(body.find("filename")->as_string(), "b.xml");
  EXPECT_EQ(body.find("extracted")->find("supplier_name")->as_string(),
            "Tw\xEF\xBF\xBD"
            "ede");
  EXPECT_EQ(body.find("raw_xml")->as_string(), invoice("Tw\xEF\xBF\xBD"
                                                       "ede",
                                                       ""));
}

// The text in UTF-16, from UTF-8 that holds only one- and two-byte sequences.
std::string utf16(std::string_view utf8, bool little_endian, bool bom) {
  std::string out;
  if (bom) out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned unit = static_cast<unsigned char>(utf8[i]);
    if (unit >= 0xC0) unit = (unit & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// A UTF-16 invoice, with or without its byte-order mark, is read as its text; one that declares a
// document type, or holds an oversized start tag, is refused as the UTF-8 one is.
TEST_F(PeppolTest, Utf16DocumentsAreScannedAndReadLikeUtf8Ones) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  std::string attributes;
  for (int i = 0; i < 257; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  for (bool little_endian : {true, false}) {
    for (bool bom : {true, false}) {
      const std::string layout = fmt::format("little endian {}, BOM {}", little_endian, bom);
      auto read = upload(form({part("file", utf16(declaration + invoice("B\u00e4cker", ""), little_endian, bom))}));
      ASSERT_EQ(read.status, 200) << layout << ": " << read.body;
      EXPECT_EQ(body_json(read).find("extracted")->find("supplier_name")->as_string(), "B\u00e4cker") << layout;

      const std::pair<std::string, std::string_view> refusals[] = {
          {declaration + "<!DOCTYPE Invoice [<!ENTITY e \"x\">]>" + invoice("A", "<Note>&e;</Note>"),
           "error.peppol.parse|XML-parsefout: a document type declaration is not allowed"},
          {declaration + "<Invoice" + attributes + "/>",
           "error.peppol.parse|XML-parsefout: a start tag has more than 256 attributes"},
      };
      for (const auto& [document, error] : refusals) {
        auto answer = upload(form({part("file", utf16(document, little_endian, bom))}));
        EXPECT_EQ(answer.status, 400) << layout << ": " << answer.body;
        EXPECT_EQ(body_json(answer).find("error")->as_string(), error) << layout;
      }
    }
  }
}

TEST_F(PeppolTest, PermissionRateLimitAndBodyLimit) {
  const std::string body = form({part("file", "")});  // fails to parse, yet counts
  // A member of acme without "mailbox.read": refused before the limiter counts anything.
  auto outsider = session_header(add_session(add_user("lezer", {{"acme", "Api"}}, {"acme"})));
  auto refused = upload(body, outsider);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.permission_denied");
  EXPECT_EQ(state_.operation_limiter->tracked_keys(), 0u);
  auto elsewhere = call("POST", "/api/v1/peppol/upload?company_id=beta",
                        {clerk_, {"content-type", "multipart/form-data; boundary=B"}}, body);
  EXPECT_EQ(elsewhere.status, 403);

  for (int i = 0; i < 20; ++i) ASSERT_EQ(error_key(upload(body)), "error.peppol.parse") << i;
  auto limited = upload(form({part("file", invoice("A", ""))}));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body,
            R"({"error":"error.peppol.rate_limited","error_key":"error.rate_limited","error_params":{}})");

  http::Request head = make_request("POST", "/api/v1/peppol/upload?company_id=acme");
  http::BodyLimit limit = router_->body_limit(head);
  EXPECT_EQ(limit.max_bytes, 25u * 1024 * 1024 + 64 * 1024);
  EXPECT_EQ(limit.exceeded, http::BodyLimit::Exceeded::reject);
}

}  // namespace
}  // namespace mendavor::api::testing
