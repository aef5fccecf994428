// The Nmbrs SOAP envelope and answer reader.
#include "integrations/payroll/nmbrs_soap.h"

#include <fmt/format.h>

#include "integrations/json_amount.h"
#include "xml/escape.h"
#include "xml/reader.h"

namespace mendavor::integrations {
namespace {

std::string_view trim_xml_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The field an element's text fills; null for names that carry no total.
Decimal* amount_field(PayrollTotals& totals, std::string_view name) {
  if (name == "GrossWages") return &totals.gross_salary;
  if (name == "EmployerSocSec") return &totals.employer_social_contributions;
  if (name == "EmployerPension") return &totals.employer_pension_contribution;
  if (name == "HolidayAllowance") return &totals.holiday_allowance_accrual;
  if (name == "WageTax") return &totals.wage_tax;
  if (name == "PensionTotal") return &totals.total_pension_contribution;
  if (name == "NetWages") return &totals.net_salary;
  return nullptr;
}

void store_text(PayrollTotals& totals, std::string_view element, std::string_view text) {
  if (element == "EmployeeCount") {
    totals.employee_count = read_plain_unsigned(text).value_or(0);
  } else if (Decimal* field = amount_field(totals, element)) {
    *field = read_exact_decimal(text).value_or(Decimal());
  }
}

std::string describe(const xml::Fault& fault) {
  switch (fault.kind) {
    case xml::Fault::Kind::Doctype: return "a document type declaration is not allowed";
    case xml::Fault::Kind::Refused: return fault.refusal;
    case xml::Fault::Kind::Input: return "the input failed";
    case xml::Fault::Kind::Malformed: break;
  }
  return fault.message;  // says where
}

}  // namespace

std::string xml_escape(std::string_view text) {
  return xml::escape_xml_text(text);
}

std::string build_soap_envelope(std::string_view username, std::string_view token, std::string_view operation,
                                std::string_view inner_body) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <soap:Header>\n"
      "    <AuthHeader xmlns=\"{0}\">\n"
      "      <Username>{1}</Username>\n"
      "      <Token>{2}</Token>\n"
      "    </AuthHeader>\n"
      "  </soap:Header>\n"
      "  <soap:Body>\n"
      "    <{3} xmlns=\"{0}\">{4}</{3}>\n"
      "  </soap:Body>\n"
      "</soap:Envelope>",
      kNmbrsNamespace, xml_escape(username), xml_escape(token), operation, inner_body);
}

std::string soap_action(std::string_view operation) {
  return fmt::format("\"{}/{}\"", kNmbrsNamespace, operation);
}

std::string journal_request_body(std::string_view company_id, const PayrollPeriod& period) {
  return fmt::format("<CompanyId>{}</CompanyId><Year>{}</Year><Month>{}</Month>", xml_escape(company_id), period.year,
                     period.month);
}

IntegrationResult<NmbrsAnswer> read_nmbrs_answer(std::string_view body) {
  std::string fault_text;
  auto wording = [&fault_text](const xml::Fault& fault) {
    fault_text = describe(fault);
    return DomainError::import_error(fault_text);
  };
  auto parse_failure = [&fault_text] { return IntegrationError::provider("parse XML: " + fault_text); };

  xml::MemoryInput input(body);
  auto reader = xml::Reader::open(input, wording);
  if (!reader) return fail(parse_failure());
  NmbrsAnswer answer;
  std::string current;  // the element whose text is read; empty: none
  while (true) {
    auto more = reader->next();
    if (!more) return fail(parse_failure());
    if (!*more) break;
    if (reader->is_start()) {
      std::string_view name = reader->local_name();
      // An element whose prefix is not declared keeps it in its name ("ns1:WageTax").
      if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
      if (name == "Fault") answer.fault = true;
      if (reader->is_empty_element()) continue;
      current = std::string(name);
      if (name == "Journal" || name == "JournalEntry") answer.available = true;
    } else if (reader->is_end()) {
      current.clear();
    } else if (reader->is_text() && !reader->is_cdata() && !current.empty()) {
      const std::string_view text = trim_xml_space(reader->value());
      if (!text.empty()) store_text(answer.totals, current, text);
    }
  }
  return answer;
}

}  // namespace mendavor::integrations
