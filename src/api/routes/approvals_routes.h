// The approvals module under /api/v1/approvals: the company's approval rules (list, create,
// update, delete), the approver's pending requests (/pending, /pending-count), the request
// history of one booking (/for-transaction) and the decision (/decide). Writing a rule needs
// `approval.manage_rules`, a decision `booking.approve` (and membership of the request's group) in
// the company it acts on; every route checks that the caller reaches that company (body
// `company_id`, else the query's, else `default`).
#pragma once

namespace mendavor::api {

class Router;

void mount_approvals(Router& router);

}  // namespace mendavor::api
