// The JSON answers of the annual report's proposal and multi-year routes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "annual_report/multi_year_figures.h"
#include "annual_report/proposals.h"

namespace mendavor::api::annual_report {

// GET /suggest-mappings: one member per account id, with the section, confidence and reason.
std::string section_suggestions_json(std::span<const mendavor::annual_report::SectionSuggestion> suggestions);

// GET /reclassify-suggestions: the year, the count and the items in their order.
std::string reclassifications_json(std::int32_t fiscal_year,
                                   std::span<const mendavor::annual_report::Reclassification> items);

// POST /auto-assign-mappings: status "ok" and the three counts.
std::string assignment_counts_json(const mendavor::annual_report::AssignmentCounts& counts);

// GET /multi-year: the window's years and each group's sections and totals, amounts with at most
// two decimals (half to even), an amount with fewer kept as it is.
std::string multi_year_json(std::span<const std::int32_t> years,
                            const mendavor::annual_report::MultiYearFigures& figures);

}  // namespace mendavor::api::annual_report
