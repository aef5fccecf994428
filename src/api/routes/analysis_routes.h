// The analysis routes under /api/v1/analysis: dimensions (list, create, update, delete), their
// values (list, create, update, delete), the tags of booking lines (of one line, of a booking,
// tag one, tag a batch, untag) and the usage count of a value. Every write needs
// `analysis.manage` in the company it acts on.
#pragma once

namespace mendavor::api {

class Router;

void mount_analysis(Router& router);

}  // namespace mendavor::api
