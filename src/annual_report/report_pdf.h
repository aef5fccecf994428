// The annual report (jaarrekening) of one company and fiscal year as an A4 PDF in Dutch, laid out
// from its data set: the cover, a page of what does not agree with the books (only when the data
// set's checks find something: no structure, accounts placed nowhere, a difference of the result
// or of the two sides), the balance sheet (with the year's result on a line of its own while it
// stands apart from equity), the profit-and-loss account, the general notes,
// the notes to the balance sheet, the fixed-asset movements and the capital mutations (when there
// are any), the off-balance obligations (when written), the notes to the profit-and-loss account
// and the other information (when there is any to print). Every statement amount stands beside
// the year before's.
//
//   auto pdf = TRY(annual_report_pdf(data, clock::today_local()));
//   // pdf.file_name == "jaarrekening-2024-acme.pdf"
//
// Pure: reads only its arguments; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "annual_report/report_data.h"
#include "annual_report/report_pdf_writer.h"
#include "core/dates.h"
#include "core/result.h"

namespace mendavor::annual_report {

// A finished rendering: the file name to offer and the PDF file.
struct AnnualReportPdf {
  std::string file_name;  // "jaarrekening-{fiscal year}-{company id}.pdf", the id unchanged
  std::string bytes;
};

// The document's pages and title. `today` is the generation date on the cover ("%d-%m-%Y").
// Texts missing from the data set print as "—" (general notes) or leave their chapter out.
struct AnnualReportLayout {
  std::string title;  // "Jaarrekening {year} — {name}"
  std::vector<ReportPage> pages;
};
// Paragraphs are wrapped by `measure` as well when it is given.
AnnualReportLayout lay_out_annual_report(const AnnualReportData& data, const Date& today, TextMeasure measure = {});

// The layout written as a PDF. Failure: Internal only when the PDF library fails.
Result<AnnualReportPdf> annual_report_pdf(const AnnualReportData& data, const Date& today);

}  // namespace mendavor::annual_report
