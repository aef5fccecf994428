// Laying out the booking print on fixed coordinates (millimetres from the lower-left corner).
#include "bookings/booking_pdf.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "core/clock.h"
#include "core/dates.h"
#include "pdf/pdf_document.h"

namespace mendavor::bookings {
namespace {

using pdf::Font;

// Amounts print with two decimals; a rare third decimal is rounded half to even.
std::string two_decimals(const Decimal& amount) {
  try {
    return amount.rescaled(2).to_string();
  } catch (const DecimalOverflow&) {
    return amount.to_string();
  }
}

constexpr double kRightEnd = 190;  // the rules end here
constexpr double kColumnGap = 2;   // kept free before the next column

class Page {
 public:
  explicit Page(pdf::PdfDocument& doc) : doc_(doc) {}
  void text(double x_mm, double y_mm, std::string_view text, Font font, double size) {
    doc_.text(pdf::mm(x_mm), pdf::mm(y_mm), text, font, size);
  }
  // A text of the user's, cut with an ellipsis to the room from x to `end_mm`.
  void text_up_to(double end_mm, double x_mm, double y_mm, std::string_view text, Font font, double size) {
    this->text(x_mm, y_mm, doc_.fit_to_width(text, font, size, pdf::mm(end_mm - x_mm)), font, size);
  }
  void rule(double y_mm) { doc_.line(pdf::mm(20), pdf::mm(y_mm), pdf::mm(190), pdf::mm(y_mm)); }

 private:
  pdf::PdfDocument& doc_;
};

// Now in the process's local time zone, "%Y-%m-%d %H:%M".
std::string local_minute() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock::now()));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

}  // namespace

Result<std::string> render_booking_pdf(std::string_view company_name, const Transaction& booking,
                                       std::string_view generated_at) {
  auto doc = TRY(pdf::PdfDocument::create(fmt::format("Boeking {}", booking.id)));
  doc.add_page(pdf::kA4);
  Page page(doc);

  page.text_up_to(kRightEnd, 20, 277, company_name, Font::HelveticaBold, 16);
  page.rule(267);
  page.text(20, 259, fmt::format("Boeking #{}", booking.id), Font::HelveticaBold, 14);
  page.text(20, 251, "Datum: " + format_date(booking.date), Font::Helvetica, 10);
  page.text_up_to(kRightEnd, 100, 251, "Dagboek: " + booking.journal_id, Font::Helvetica, 10);
  page.text(20, 246, fmt::format("Periode: {} / Boekjaar: {}", booking.period_number, booking.fiscal_year),
            Font::Helvetica, 10);
  page.text_up_to(kRightEnd, 20, 241, "Omschrijving: " + booking.description, Font::Helvetica, 10);

  constexpr double kColumns[] = {20, 30, 65, 140, 165};
  constexpr std::string_view kHeads[] = {"#", "Rekening", "Omschrijving", "Debet", "Credit"};
  for (int i = 0; i < 5; ++i) page.text(kColumns[i], 231, kHeads[i], Font::HelveticaBold, 9);
  page.rule(228);

  Decimal debit_total;
  Decimal credit_total;
  double y = 223;
  int rows = 0;
  for (const TransactionLine& line : booking.lines) {
    if (rows == kMaxPdfLineRows) break;
    const bool debit = line.debit_credit == DebitCredit::Debit;
    Decimal& total = debit ? debit_total : credit_total;
    if (auto sum = total.checked_add(line.amount)) total = *sum;
    page.text(20, y, fmt::format("{}", line.line_nr), Font::Helvetica, 9);
    page.text_up_to(kColumns[2] - kColumnGap, kColumns[1], y, line.account_id, Font::Helvetica, 9);
    page.text_up_to(kColumns[3] - kColumnGap, kColumns[2], y, line.description, Font::Helvetica, 9);
    if (!line.amount.is_zero()) page.text(debit ? 140 : 165, y, two_decimals(line.amount), Font::Helvetica, 9);
    ++rows;
    y -= 5;
  }
  const double y_end = 223 - 5.0 * rows;
  page.rule(y_end - 2);
  page.text(65, y_end - 7, "Totaal", Font::HelveticaBold, 9);
  page.text(140, y_end - 7, two_decimals(debit_total), Font::HelveticaBold, 9);
  page.text(165, y_end - 7, two_decimals(credit_total), Font::HelveticaBold, 9);
  page.text(20, 10, fmt::format("Gegenereerd op {}", generated_at), Font::Helvetica, 7);
  return doc.save();
}

Result<std::string> render_booking_pdf(std::string_view company_name, const Transaction& booking) {
  return render_booking_pdf(company_name, booking, local_minute());
}

std::string booking_pdf_filename(std::int64_t id) {
  return fmt::format("boeking-{}.pdf", id);
}

}  // namespace mendavor::bookings
