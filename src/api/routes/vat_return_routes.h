// The handlers of the VAT module that serve the return: the ICP listing as JSON and as its CSV
// file, the register of filed returns and the mapping of the return boxes to accounts. Mounted by
// rows of the route table in vat_routes.cc.
#pragma once

#include "api/reply.h"

namespace mendavor::api {

class RequestContext;

// GET /api/v1/vat/icp?company_id=&year=&quarter=: the listing as JSON.
Reply get_icp_listing(RequestContext& ctx);
// GET /api/v1/vat/icp/csv?company_id=&year=&quarter=: the listing as icp-<year>-Q<quarter>.csv;
// errors as JSON, never a file.
Reply export_icp_csv(RequestContext& ctx);
// GET /api/v1/vat/return-status?company_id=&fiscal_year=: {"fiscal_year":..,"filed":[...]}.
Reply list_return_status(RequestContext& ctx);
// POST /api/v1/vat/return-status: {"status":"filed"}.
Reply mark_return_filed(RequestContext& ctx);
// DELETE /api/v1/vat/return-status?company_id=&fiscal_year=&period_type=&period_number=:
// {"status":"unmarked"}, also when the period was not filed.
Reply unmark_return_filed(RequestContext& ctx);
// GET /api/v1/vat/ob-mapping?company_id=: {"items":[{"rubriek","account_ids","description"}]}.
Reply list_ob_mapping(RequestContext& ctx);
// POST /api/v1/vat/ob-mapping: {"status":"saved","rubriek":..,"accounts":n}.
Reply save_ob_mapping(RequestContext& ctx);

}  // namespace mendavor::api
