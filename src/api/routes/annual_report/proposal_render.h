// The JSON forms of the annual report's proposal and multi-year answers: the annual report room's
// records, amounts as decimal texts.
#pragma once

#include "annual_report/multi_year_figures.h"
#include "annual_report/proposals.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

// GET /suggest-mappings answers one member per account id holding this: the section, the
// confidence and the reason (the account id is the member's name).
MENDAVOR_JSON_RECORD(annual_report::SectionSuggestion);
// GET /reclassify-suggestions: the year, the count and the items; a current section null when none.
MENDAVOR_JSON_RECORD(annual_report::Reclassification);
MENDAVOR_JSON_RECORD(annual_report::Reclassifications);
// GET /multi-year: {"fiscal_years":[...],"parents":[{"parent","label","sections","totals_per_year"}]}.
MENDAVOR_JSON_RECORD(annual_report::MultiYearSection);
MENDAVOR_JSON_RECORD(annual_report::MultiYearGroup);
MENDAVOR_JSON_RECORD(annual_report::MultiYearFigures);

}  // namespace mendavor::json
