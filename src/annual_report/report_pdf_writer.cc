// The annual report's page layout: the flow rules, the drawing operations and their hand-over to
// the PDF writer.
#include "annual_report/report_pdf_writer.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/validation.h"
#include "pdf/pdf_document.h"

namespace mendavor::annual_report {
namespace {

constexpr std::size_t kLineBytes = 95;  // a paragraph line holds at most this many bytes of UTF-8
constexpr float kLabelWidth = kCurrentColumn - kColumnGap - kLeftMargin;

pdf::Font report_font(bool bold) {
  return bold ? pdf::Font::HelveticaBold : pdf::Font::Helvetica;
}

}  // namespace

std::string printed_amount(const Decimal& amount) {
  return format_report_amount(shown_amount(amount));
}

std::string format_report_amount(const Decimal& value) {
  if (value.is_zero()) return "-";
  // "1234567.8" -> integer digits "1234567" and decimals "80".
  const std::string plain = value.abs().trunc_dp(2).to_string();
  const std::size_t point = plain.find('.');
  const std::string_view digits = std::string_view(plain).substr(0, point);
  std::string decimals = point == std::string::npos ? "" : plain.substr(point + 1);
  decimals.resize(2, '0');

  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back('.');
    text.push_back(digits[i]);
  }
  text += ',' + decimals;
  return value.is_negative() ? "(" + text + ")" : text;
}

TextMeasure measure_in(pdf::PdfDocument& doc) {
  return [&doc](std::string_view text, float size, bool bold) {
    return static_cast<float>(doc.text_width(text, report_font(bold), size) / pdf::kPointsPerMillimetre);
  };
}

ReportPdfWriter::ReportPdfWriter(std::string page_header, TextMeasure measure)
    : page_header_(std::move(page_header)), measure_(std::move(measure)) {
  start_page_frame();
}

void ReportPdfWriter::lower_y_by(float d) {
  y_ -= d;
  if (y_ < kBottomLimit) new_page();
}

void ReportPdfWriter::make_room_for(float h) {
  if (y_ - h < kBottomLimit) new_page();
}

void ReportPdfWriter::draw_text(std::string_view text, float size, float x, float y, bool bold, float width) {
  if (text.empty()) return;
  current_.push_back(ReportText{.text = std::string(text), .size = size, .x = x, .y = y, .bold = bold, .width = width});
}

void ReportPdfWriter::draw_rule(float y) {
  current_.push_back(ReportRule{.y = y});
}

void ReportPdfWriter::start_page_frame() {
  draw_text(page_header_, 8, kLeftMargin, 287, false, kLineWidth);
  draw_rule(285);
  draw_text(fmt::format("Pagina {}", page_number_), 8, kPreviousColumn, 15, false);
  y_ = kTopLine;
}

void ReportPdfWriter::new_page() {
  finished_.push_back(std::move(current_));
  current_.clear();
  ++page_number_;
  start_page_frame();
}

void ReportPdfWriter::draw_heading(std::string_view text) {
  make_room_for(12);
  lower_y_by(4);
  draw_text(text, 13, kLeftMargin, y_, true, kLineWidth);
  lower_y_by(1.5f);
  draw_rule(y_);
  lower_y_by(6);
}

void ReportPdfWriter::draw_amount_row(std::string_view label, std::string_view current, std::string_view previous,
                                      bool bold) {
  make_room_for(6);
  draw_text(label, 9, kLeftMargin, y_, bold, kLabelWidth);
  draw_text(current, 9, kCurrentColumn, y_, bold);
  draw_text(previous, 9, kPreviousColumn, y_, bold);
  lower_y_by(5);
}

void ReportPdfWriter::draw_year_columns(std::int32_t year) {
  draw_text(fmt::format("{}", year), 9, kCurrentColumn, y_, true);
  draw_text(fmt::format("{}", static_cast<std::int64_t>(year) - 1), 9, kPreviousColumn, y_, true);
  lower_y_by(5);
  draw_rule(y_);
  lower_y_by(4);
}

void ReportPdfWriter::draw_block(const SectionBlock& block, std::string_view caption) {
  for (const ReportSection& section : block.sections) {
    draw_amount_row(section.label, printed_amount(section.current_total), printed_amount(section.previous_total),
                    section.calculated);
  }
  lower_y_by(1);
  draw_rule(y_);
  lower_y_by(4);
  draw_amount_row(caption, printed_amount(block.total_current), printed_amount(block.total_previous), true);
  lower_y_by(2);
}

void ReportPdfWriter::draw_account_line(std::string_view account_id, std::string_view description,
                                        const Decimal& current, const Decimal& previous) {
  make_room_for(6);
  draw_text(fmt::format("{}  {}", account_id, description), 9, kAccountColumn, y_, false,
            kCurrentColumn - kColumnGap - kAccountColumn);
  draw_text(printed_amount(current), 9, kCurrentColumn, y_, false);
  draw_text(printed_amount(previous), 9, kPreviousColumn, y_, false);
  lower_y_by(5);
}

void ReportPdfWriter::draw_block_details(const SectionBlock& block) {
  for (const ReportSection& section : block.sections) {
    if (!section.show_detail || section.calculated || section.accounts.empty()) continue;
    make_room_for(10);
    lower_y_by(2);
    draw_text(section.label, 10, kLeftMargin, y_, true, kLineWidth);
    lower_y_by(5);
    for (const AccountLine& line : section.accounts) {
      draw_account_line(line.account_id, line.description, line.current, line.previous);
    }
    lower_y_by(1);
    draw_rule(y_);
    lower_y_by(4);
    draw_amount_row(fmt::format("Totaal {}", section.label), printed_amount(section.current_total),
                    printed_amount(section.previous_total), true);
    lower_y_by(3);
  }
}

bool ReportPdfWriter::fits_line(const std::string& line) const {
  return line.size() <= kLineBytes && (!measure_ || measure_(line, 9, false) <= kLineWidth);
}

void ReportPdfWriter::draw_paragraphs(std::string_view text) {
  auto write_line = [this](const std::string& line) {
    make_room_for(5);
    draw_text(line, 9, kLeftMargin, y_, false, kLineWidth);
    lower_y_by(4.5f);
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (is_blank(piece)) {
      lower_y_by(3);
      continue;
    }
    std::string line;
    for (std::string_view word : split_at_white_space(piece)) {
      if (!line.empty() && !fits_line(line + ' ' + std::string(word))) {
        write_line(line);
        line.clear();
      }
      if (!line.empty()) line.push_back(' ');
      line += word;
    }
    write_line(line);
  }
}

std::vector<ReportPage> ReportPdfWriter::finish_document() && {
  finished_.push_back(std::move(current_));
  current_.clear();
  return std::move(finished_);
}

Result<std::string> finish_pdf(pdf::PdfDocument& doc, const std::vector<ReportPage>& pages) {
  for (const ReportPage& page : pages) {
    doc.add_page(pdf::kA4);
    for (const ReportOperation& operation : page) {
      if (const auto* text = std::get_if<ReportText>(&operation)) {
        const pdf::Font font = report_font(text->bold);
        doc.text(pdf::mm(text->x), pdf::mm(text->y),
                 text->width > 0 ? doc.fit_to_width(text->text, font, text->size, pdf::mm(text->width)) : text->text,
                 font, text->size);
      } else {
        const float y = std::get<ReportRule>(operation).y;
        doc.line(pdf::mm(kLeftMargin), pdf::mm(y), pdf::mm(kRightEnd), pdf::mm(y));
      }
    }
  }
  return doc.save();
}

}  // namespace mendavor::annual_report
