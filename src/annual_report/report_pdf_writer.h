// The page layout state of the annual report's PDF: A4 pages laid out top-down in millimetres from
// the lower-left corner, Helvetica and Helvetica-Bold (as the PDF writer draws them), a header and
// a page number on every page, and a flow that begins a new page on its own when the next line
// would fall below the bottom limit. The pages are kept as lists of drawing operations until finish_pdf() hands them to
// the PDF writer, so a layout can be checked operation by operation.
//
//   auto doc = TRY(pdf::PdfDocument::create("Jaarrekening 2024 — Acme"));
//   ReportPdfWriter writer("Acme — Jaarrekening 2024", measure_in(doc));
//   writer.draw_heading("Algemene toelichting");
//   writer.draw_paragraphs("Handel in ...");
//   auto bytes = TRY(finish_pdf(doc, writer.finish_document()));
//
// Texts of the user's (names, labels, headings, paragraph lines) carry the width of their place;
// the PDF writer cuts them to it with an ellipsis. Amounts and the report's own texts are not cut.
//
// Single-threaded: one writer belongs to one rendering.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "annual_report/report_data.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::pdf {
class PdfDocument;
}

namespace mendavor::annual_report {

// `value` as the report prints it: "-" for zero (any scale or sign); otherwise the absolute value
// cut (not rounded) to two decimals, the integer digits grouped by three with ".", the decimals
// after ","; a negative value in parentheses: 1234567.8 -> "1.234.567,80", -1234.5 ->
// "(1.234,50)", -0.004 -> "(0,00)".
std::string format_report_amount(const Decimal& value);
// A data-set figure as printed: the figure the data set shows (shown_amount: rounded half to even
// to two decimals), then format_report_amount.
std::string printed_amount(const Decimal& amount);

// One text at (x, y) mm, its baseline at y, starting at x.
struct ReportText {
  std::string text;  // UTF-8
  float size = 9;    // points
  float x = 0;
  float y = 0;
  bool bold = false;
  float width = 0;  // mm it may fill from x, cut with an ellipsis beyond; 0: not cut
  friend bool operator==(const ReportText&, const ReportText&) = default;
};
// A horizontal rule from x 20 mm to x 190 mm at y mm.
struct ReportRule {
  float y = 0;
  friend bool operator==(const ReportRule&, const ReportRule&) = default;
};
using ReportOperation = std::variant<ReportText, ReportRule>;
using ReportPage = std::vector<ReportOperation>;  // an A4 page, in drawing order

inline constexpr float kLeftMargin = 20;     // captions, labels, paragraph lines
inline constexpr float kAccountColumn = 24;  // account lines of the notes
inline constexpr float kCurrentColumn = 145;
inline constexpr float kPreviousColumn = 175;
inline constexpr float kTopLine = 280;                        // the first content line of every page
inline constexpr float kBottomLimit = 25;                     // a line below this goes to the next page
inline constexpr float kRightEnd = 190;                       // every rule ends here
inline constexpr float kColumnGap = 2;                        // kept free before the next column
inline constexpr float kLineWidth = kRightEnd - kLeftMargin;  // a heading, name or paragraph line

// The width in mm of a text in the report's font (Helvetica, or Helvetica-Bold when `bold`) at
// `size` points.
using TextMeasure = std::function<float(std::string_view text, float size, bool bold)>;
// Measures in the fonts of `doc`, which must outlive the measure.
TextMeasure measure_in(pdf::PdfDocument& doc);

class ReportPdfWriter {
 public:
  // Begins page 1 with its frame (header text, rule, "Pagina 1"); y is 280. Paragraphs are wrapped
  // by `measure` as well as by bytes when it is given.
  explicit ReportPdfWriter(std::string page_header, TextMeasure measure = {});

  float y() const { return y_; }
  std::int32_t page_number() const { return page_number_; }
  const ReportPage& current_page() const { return current_; }
  const std::vector<ReportPage>& finished_pages() const { return finished_; }

  // The vertical flow. lower_y_by: y -= d, and a new page at once when y falls below 25 (the step
  // is not carried over). make_room_for: a new page when y - h falls below 25. Exactly 25 stays.
  void lower_y_by(float d);
  void make_room_for(float h);

  // One text in Helvetica (Bold when `bold`), cut to `width` mm when not 0; y is not changed. An
  // empty text draws nothing.
  void draw_text(std::string_view text, float size, float x, float y, bool bold, float width = 0);
  void draw_rule(float y);
  // The page header at (20, 287) in 8 pt, its rule at 285, "Pagina N" at (175, 15); y = 280.
  void start_page_frame();
  // Closes the page in progress and begins the next one with its frame.
  void new_page();
  // A chapter heading in bold 13 pt with a rule under it.
  void draw_heading(std::string_view text);
  // Label at 20, fiscal-year text at 145, previous-year text at 175, all 9 pt; then down 5.
  void draw_amount_row(std::string_view label, std::string_view current, std::string_view previous, bool bold);
  // The column heads `year` and `year - 1` in bold 9 pt, a rule under them.
  void draw_year_columns(std::int32_t year);
  // Every section of `block` as an amount row (bold when calculated), a rule, and the block's
  // total as a bold row labelled `caption`.
  void draw_block(const SectionBlock& block, std::string_view caption);
  // One account line of the notes: "account  description" at 24 in 9 pt, cut before the amount
  // column, and its two printed amounts; then down 5.
  void draw_account_line(std::string_view account_id, std::string_view description, const Decimal& current,
                         const Decimal& previous);
  // The account lines of every section with show_detail, not calculated and with accounts: its
  // label, one line per account ("account  description" at 24), a rule and "Totaal {label}".
  void draw_block_details(const SectionBlock& block);
  // A free text: each line-feed piece on its own; a blank piece lowers y by 3, the others are
  // set in lines of at most 95 bytes of words joined by one space, and, with a measure, at most
  // the 170 mm from the left margin to the rule's end (a longer word stands alone, cut to the line).
  void draw_paragraphs(std::string_view text);
  // Closes the page in progress (drawn on or not) and gives all pages in order.
  std::vector<ReportPage> finish_document() &&;

 private:
  // True when `line` keeps to the paragraph line's bytes and, with a measure, its width.
  bool fits_line(const std::string& line) const;

  std::vector<ReportPage> finished_;
  ReportPage current_;
  std::string page_header_;
  TextMeasure measure_;
  float y_ = kTopLine;
  std::int32_t page_number_ = 1;
};

// `pages` written into `doc` (made with the document title, without pages) as A4 pages, and the
// document's bytes: every text in Helvetica or Helvetica-Bold (drawn in the writer's Unicode
// fonts), cut to its width, positions converted at 2.834646 points per millimetre.
// Failure: Internal only when the PDF library fails (out of memory); never for a layout.
Result<std::string> finish_pdf(pdf::PdfDocument& doc, const std::vector<ReportPage>& pages);

}  // namespace mendavor::annual_report
