// The annual report's data set as the JSON of GET /api/v1/annual-report/generate.
#pragma once

#include <string>

#include "annual_report/report_data.h"

namespace mendavor::api::annual_report {

// The data set as its JSON object, keys in the documented order, amounts as amount texts.
std::string annual_report_data_json(const mendavor::annual_report::AnnualReportData& data);

}  // namespace mendavor::api::annual_report
