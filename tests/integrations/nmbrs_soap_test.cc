// The Nmbrs SOAP messages: the escaping of what goes into them, the exact twelve-line envelope,
// and the reading of a journal answer by local element names (last text wins, CDATA and empty
// elements ignored, faults and malformed documents told apart).
#include <gtest/gtest.h>

#include "integrations/payroll/nmbrs_soap.h"

namespace mendavor::integrations {
namespace {

TEST(NmbrsSoap, XmlEscapeWritesTheFiveEntitiesOnce) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&b", "a&amp;b"},
      {"<tok>", "&lt;tok&gt;"},
      {R"(say "hi")", "say &quot;hi&quot;"},
      {"it's", "it&apos;s"},
      {"&amp;", "&amp;amp;"},
      {"plain user@nmbrs.nl", "plain user@nmbrs.nl"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\x01"
       "b\tc",
       "ab\tc"},  // a control character XML cannot carry is left out
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(xml_escape(text), want) << text;
}

TEST(NmbrsSoap, TheEnvelopeIsTwelveLinesWithTheEscapedCredentials) {
  EXPECT_EQ(build_soap_envelope("a&b", "t<1", "Company_GetCurrent", ""),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
            "  <soap:Header>\n"
            "    <AuthHeader xmlns=\"https://api.nmbrs.nl\">\n"
            "      <Username>a&amp;b</Username>\n"
            "      <Token>t&lt;1</Token>\n"
            "    </AuthHeader>\n"
            "  </soap:Header>\n"
            "  <soap:Body>\n"
            "    <Company_GetCurrent xmlns=\"https://api.nmbrs.nl\"></Company_GetCurrent>\n"
            "  </soap:Body>\n"
            "</soap:Envelope>");
  EXPECT_EQ(soap_action("Journal_GetByYearMonth"), "\"https://api.nmbrs.nl/Journal_GetByYearMonth\"");
  EXPECT_EQ(journal_request_body("A&B", {2025, 3}), "<CompanyId>A&amp;B</CompanyId><Year>2025</Year><Month>3</Month>");
  EXPECT_EQ(journal_request_body("7", {2024, 12}), "<CompanyId>7</CompanyId><Year>2024</Year><Month>12</Month>");
}

// A SOAP answer around `journal`.
std::string answer_with(std::string_view journal) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<Journal_GetByYearMonthResponse xmlns=\"https://api.nmbrs.nl\"><Journal_GetByYearMonthResult>" +
         std::string(journal) +
         "</Journal_GetByYearMonthResult></Journal_GetByYearMonthResponse></soap:Body></soap:Envelope>";
}

TEST(NmbrsSoap, TheAnswerIsReadByLocalNameWithTheLastTextWinning) {
  const struct {
    std::string_view name;
    std::string journal;
    bool available;
    std::string_view gross;
    std::uint32_t employees;
  } cases[] = {
      {"plain", "<Journal><GrossWages>100.00</GrossWages><EmployeeCount>12</EmployeeCount></Journal>", true, "100.00",
       12},
      {"second wins", "<Journal><GrossWages>100.00</GrossWages><GrossWages>200.00</GrossWages></Journal>", true,
       "200.00", 0},
      {"prefixed", "<x:JournalEntry xmlns:x=\"urn:x\"><x:GrossWages> 12.5 </x:GrossWages></x:JournalEntry>", true,
       "12.5", 0},
      {"undeclared prefix", "<Journal><ns1:GrossWages>7</ns1:GrossWages></Journal>", true, "7", 0},
      {"comma", "<Journal><GrossWages>12,50</GrossWages><EmployeeCount>-1</EmployeeCount></Journal>", true, "0", 0},
      {"plus count", "<Journal><EmployeeCount>+3</EmployeeCount></Journal>", true, "0", 3},
      {"cdata", "<Journal><GrossWages><![CDATA[999.00]]></GrossWages></Journal>", true, "0", 0},
      {"entities", "<Journal><GrossWages>&#49;0.00</GrossWages></Journal>", true, "10.00", 0},
      {"comment", "<Journal><GrossWages>5<!-- 6 --></GrossWages></Journal>", true, "5", 0},
      {"no journal", "<GrossWages>100.00</GrossWages>", false, "100.00", 0},
      {"empty journal element", "<Journal/><GrossWages>1</GrossWages>", false, "1", 0},
      {"empty journal", "<JournalEntry></JournalEntry>", true, "0", 0},
      {"empty amount", "<Journal><GrossWages/></Journal>", true, "0", 0},
  };
  for (const auto& c : cases) {
    auto answer = read_nmbrs_answer(answer_with(c.journal));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().text();
    EXPECT_EQ(answer->available, c.available) << c.name;
    EXPECT_FALSE(answer->fault) << c.name;
    EXPECT_EQ(answer->totals.gross_salary.to_string(), c.gross) << c.name;
    EXPECT_EQ(answer->totals.employee_count, c.employees) << c.name;
  }
}

TEST(NmbrsSoap, EveryTotalFindsItsField) {
  auto answer = read_nmbrs_answer(answer_with(
      "<Journal><GrossWages>1</GrossWages><EmployerSocSec>2</EmployerSocSec><EmployerPension>3</EmployerPension>"
      "<HolidayAllowance>4</HolidayAllowance><WageTax>5</WageTax><PensionTotal>6</PensionTotal>"
      "<NetWages>7</NetWages><Other>8</Other></Journal>"));
  ASSERT_TRUE(answer);
  const PayrollTotals& t = answer->totals;
  EXPECT_EQ(t.gross_salary, Decimal(1));
  EXPECT_EQ(t.employer_social_contributions, Decimal(2));
  EXPECT_EQ(t.employer_pension_contribution, Decimal(3));
  EXPECT_EQ(t.holiday_allowance_accrual, Decimal(4));
  EXPECT_EQ(t.wage_tax, Decimal(5));
  EXPECT_EQ(t.total_pension_contribution, Decimal(6));
  EXPECT_EQ(t.net_salary, Decimal(7));
}

TEST(NmbrsSoap, AFaultAndAMalformedAnswerAreToldApart) {
  auto fault = read_nmbrs_answer(
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
      "<faultcode>soap:Server</faultcode><faultstring>Invalid token</faultstring></soap:Fault></soap:Body>"
      "</soap:Envelope>");
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->fault);
  EXPECT_FALSE(fault->available);

  for (std::string_view broken : {"", "not xml", "<Journal><GrossWages>1</Journal>", "<a>&unknown;</a>",
                                  "<!DOCTYPE a [<!ENTITY x \"1\">]><a>&x;</a>"}) {
    auto read = read_nmbrs_answer(broken);
    ASSERT_FALSE(read) << broken;
    EXPECT_EQ(read.error().kind(), IntegrationError::Kind::Provider);
    EXPECT_TRUE(read.error().text().starts_with("parse XML: ")) << read.error().text();
  }
  EXPECT_EQ(read_nmbrs_answer("<!DOCTYPE a><a/>").error().text(),
            "parse XML: a document type declaration is not allowed");
}

}  // namespace
}  // namespace mendavor::integrations
