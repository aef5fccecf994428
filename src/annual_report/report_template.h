// The built-in default layout of an annual report: 23 sections under six root keys, the same for
// every company, and seven narrative texts, four of which follow the company's legal form. Nine
// Dutch legal forms are known by short codes. The layout is built in memory on each use; applying
// it to a company is the store's work.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::annual_report {

// The legal-form codes, in the order error messages list them. Compared byte for byte.
inline constexpr std::array<std::string_view, 9> LEGAL_FORM_CODES = {
    "eenmanszaak", "vof", "maatschap", "cv", "bv", "nv", "stichting", "vereniging", "cooperatie",
};

// True for exactly the nine codes (no case folding, no trimming).
bool is_valid_legal_form(std::string_view code);

struct ReportTemplateSection {
  std::string_view parent;  // a root key of sections.h
  std::string_view label;
  bool show_detail = false;
  bool calculated = false;
  std::optional<std::string_view> calculated_formula;
};

struct ReportTemplateText {
  std::string_view key;
  std::string_view value;
};

struct AnnualReportTemplate {
  std::vector<ReportTemplateSection> sections;  // 23, in the order they are written
  std::vector<ReportTemplateText> texts;        // 7: legal_form, business_activity, ..., continuity_statement
};

// The layout for one legal form. REQUIRES: is_valid_legal_form(code). Reads nothing, cannot fail;
// the views point at static text.
AnnualReportTemplate build_default_report_template(std::string_view code);

}  // namespace mendavor::annual_report
