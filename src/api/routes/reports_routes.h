// The financial reports under /api/v1/reports: trial balance, balance sheet, profit and loss,
// debtors, creditors, annual accounts, year comparison and the dashboard figures.
#pragma once

namespace mendavor::api {

class Router;

void mount_reports(Router& router);

}  // namespace mendavor::api
