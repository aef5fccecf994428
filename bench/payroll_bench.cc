// The Nmbrs journal answer reader against a bare libxml2 pull pass over the same bytes.
//
// A generated SOAP answer of N journal entries (each with the seven amounts and a count), read by
// read_nmbrs_answer, and by a bare xmlTextReader loop that only visits every node. The default of
// 27,000 entries (about 8 MiB) is the provider client's answer cap. One run each, in the same
// process.
//
//   build/bench/payroll_bench [entries=27000]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "bare_xml_pass.h"
#include "core/log.h"
#include "integrations/payroll/nmbrs_soap.h"

using namespace mendavor;
namespace {

std::string journal_answer(int n) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
      "envelope/\"><soap:Body><Journal_GetByYearMonthResponse xmlns=\"https://api.nmbrs.nl\">"
      "<Journal_GetByYearMonthResult>\n";
  for (int i = 0; i < n; ++i) {
    text += fmt::format(
        "<JournalEntry><GrossWages>{0}.{1:02}</GrossWages><EmployerSocSec>{2}.00</EmployerSocSec><EmployerPension>"
        "{3}.50</EmployerPension><HolidayAllowance>{4}.10</HolidayAllowance><WageTax>{5}.00</WageTax><PensionTotal>"
        "{6}.00</PensionTotal><NetWages>{7}.{1:02}</NetWages><EmployeeCount>{8}</EmployeeCount></JournalEntry>\n",
        3000 + i % 900, i % 100, 600 + i % 50, 150 + i % 20, 240 + i % 30, 800 + i % 70, 300 + i % 40, 2000 + i % 800,
        1 + i % 40);
  }
  return text + "</Journal_GetByYearMonthResult></Journal_GetByYearMonthResponse></soap:Body></soap:Envelope>\n";
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int n = argc > 1 ? std::atoi(argv[1]) : 27'000;
  const std::string text = journal_answer(n);
  std::printf("%d entries: Nmbrs answer %.1f MiB; one run each\n", n, text.size() / 1048576.0);

  return time_against_bare_pass("nmbrs", text, [&]() -> std::string {
    auto answer = integrations::read_nmbrs_answer(text);
    if (!answer) return answer.error().text();
    return answer->available && !answer->totals.gross_salary.is_zero() ? "" : "no totals";
  });
}
