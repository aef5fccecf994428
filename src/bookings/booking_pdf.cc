// Laying out the booking print on fixed coordinates (millimetres from the lower-left corner).
#include "bookings/booking_pdf.h"

#include <fmt/format.h>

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

class Page {
 public:
  explicit Page(pdf::PdfDocument& doc) : doc_(doc) {}
  void text(double x_mm, double y_mm, std::string_view text, Font font, double size) {
    doc_.text(pdf::mm(x_mm), pdf::mm(y_mm), text, font, size);
  }
  void rule(double y_mm) { doc_.line(pdf::mm(20), pdf::mm(y_mm), pdf::mm(190), pdf::mm(y_mm)); }

 private:
  pdf::PdfDocument& doc_;
};

}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back up over continuation bytes so the cut falls before the character they belong to.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Result<std::string> render_booking_pdf(std::string_view company_name, const Transaction& booking,
                                       std::string_view generated_at) {
  auto doc = TRY(pdf::PdfDocument::create(fmt::format("Boeking {}", booking.id)));
  doc.add_page(pdf::kA4);
  Page page(doc);

  page.text(20, 277, company_name, Font::HelveticaBold, 16);
  page.rule(267);
  page.text(20, 259, fmt::format("Boeking #{}", booking.id), Font::HelveticaBold, 14);
  page.text(20, 251, "Datum: " + format_date(booking.date), Font::Helvetica, 10);
  page.text(100, 251, "Dagboek: " + booking.journal_id, Font::Helvetica, 10);
  page.text(20, 246, fmt::format("Periode: {} / Boekjaar: {}", booking.period_number, booking.fiscal_year),
            Font::Helvetica, 10);
  page.text(20, 241, "Omschrijving: " + booking.description, Font::Helvetica, 10);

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
    page.text(30, y, line.account_id, Font::Helvetica, 9);
    page.text(65, y, cut_utf8(line.description, 40), Font::Helvetica, 9);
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

}  // namespace mendavor::bookings
