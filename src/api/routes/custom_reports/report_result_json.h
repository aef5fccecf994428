// The JSON form of a computed custom report, as run, preview and the dashboard items send it:
// {"columns":[...],"rows":[{"code","label","cells"}],"totals":[...],"insights":[{...}]}, every
// decimal a string in plain notation with the digits it carries, an absent percentage null.
#pragma once

#include "custom_reports/report_result.h"

namespace mendavor::json {
class Writer;
}

namespace mendavor::api {

void write_report_result(json::Writer& w, const custom_reports::ReportResult& result);

}  // namespace mendavor::api
