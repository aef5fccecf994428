// The approvals module under /api/v1/approvals: the company's approval rules (list, create,
// update, delete). Writing a rule needs `approval.manage_rules` in the company it acts on; every
// route checks that the caller reaches that company (body `company_id`, else the query's, else
// `default`).
#pragma once

namespace mendavor::api {

class Router;

void mount_approvals(Router& router);

}  // namespace mendavor::api
