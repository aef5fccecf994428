// The handlers of the annual report's proposals and multi-year figures, mounted by the route table
// in routes/annual_report_routes.cc. Only the automatic assignment writes.
#pragma once

#include "api/reply.h"

namespace mendavor::api {
class RequestContext;
}

namespace mendavor::api::annual_report {

// GET /suggest-mappings (suggestion_routes.cc): per account, the section its RGS code, its
// category or the suggestion rules propose.
Reply suggest_mappings(RequestContext& ctx);

// GET /reclassify-suggestions and POST /auto-assign-mappings (reclassify_routes.cc).
Reply suggest_reclassifications(RequestContext& ctx);
Reply auto_assign_sections(RequestContext& ctx);

// GET /multi-year (multi_year_routes.cc): section totals over a window of fiscal years.
Reply compute_multi_year_figures(RequestContext& ctx);

}  // namespace mendavor::api::annual_report
