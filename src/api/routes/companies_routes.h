// The company administration under /api/v1/companies: the list and creation of companies, the
// multi-company dashboard, the workflow status of one company, the purge of a company, and the
// download of the whole database as a file or as an SQL dump.
#pragma once

namespace mendavor::api {

class Router;

void mount_companies(Router& router);

}  // namespace mendavor::api
